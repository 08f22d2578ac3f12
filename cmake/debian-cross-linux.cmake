# The part that the Linux cross builds share: Debian's cross compiler for
# CROSS_TRIPLET, the target's libraries from Debian's multiarch packages
# (dpkg --add-architecture, then libmosquitto-dev:<arch> and the like, which
# install into /usr/lib/<triplet>), and qemu-user to run what was built.
# Included by cmake/aarch64-linux-gnu.cmake and cmake/arm-linux-gnueabihf.cmake,
# which set CROSS_TRIPLET, CROSS_DEBIAN_ARCH, CROSS_QEMU and the processor.
set(CMAKE_SYSTEM_NAME Linux)

find_program(CROSS_CXX NAMES ${CROSS_TRIPLET}-g++ REQUIRED)
find_program(CROSS_CC NAMES ${CROSS_TRIPLET}-gcc REQUIRED)
set(CMAKE_CXX_COMPILER ${CROSS_CXX})
set(CMAKE_C_COMPILER ${CROSS_CC})
# Libraries are looked for in /usr/lib/<triplet> first, as the target's
# own linker would; the build machine's /usr/lib/x86_64-linux-gnu is never
# searched.
set(CMAKE_LIBRARY_ARCHITECTURE ${CROSS_TRIPLET})

# pkg-config reads only the target's .pc files (Debian has no
# <triplet>-pkg-config without extra packages). The variables are set while
# CMake configures, which is when pkg_check_modules runs.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The Debian architecture the packages are made for (CPack's Architecture
# field, dpkg-shlibdeps' DEB_HOST_ARCH).
set(MODEMSWITCH_DEBIAN_ARCH ${CROSS_DEBIAN_ARCH} CACHE STRING "Debian architecture of this build" FORCE)

# Cross-built programs run under qemu-user, with the multiarch libraries of
# this machine (/lib/ld-linux-*.so and /usr/lib/<triplet>) as the target's
# root. binfmt_misc is not needed: the emulator is named on every call.
find_program(CROSS_EMULATOR NAMES ${CROSS_QEMU})
if(CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_EMULATOR} -L /)
endif()
