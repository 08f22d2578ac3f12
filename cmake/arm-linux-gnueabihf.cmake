# Cross build for 32-bit ARM Linux with hardware floating point (armhf:
# 32-bit Raspberry Pi OS on a Raspberry Pi 2, 3, 4, 5 or Zero 2) with
# Debian's g++-arm-linux-gnueabihf. Debian's armhf is ARMv7: the first
# Raspberry Pi and the Pi Zero (ARMv6) cannot run it.
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake -DBUILD_TESTING=OFF
# scripts/package-build.sh makes the packaged build with it.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CROSS_TRIPLET arm-linux-gnueabihf)
set(CROSS_DEBIAN_ARCH armhf)
set(CROSS_QEMU qemu-arm-static qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake)
