#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the two
# programs needs, and only what is missing. Safe to run again.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config git
  # unit tests
  libgtest-dev libgmock-dev
  # the Linux programs: windows, fonts, serial port, restart over D-Bus
  libfltk1.3-dev libpng-dev fonts-liberation fonts-dejavu-core libsystemd-dev
  # end-to-end tests: a virtual display, a user's hands, screenshots,
  # a private bus with a mock login manager
  xvfb xauth x11-utils x11-apps xdotool imagemagick python3 python3-dbusmock dbus
  # end-to-end tests on a desktop: a reparenting window manager
  openbox
  # sanitizers and fuzzing
  clang libclang-rt-14-dev
  # the Windows programs and their tests
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine64 wine
  # the locales the Windows programs are checked under (made with localedef)
  locales
  # the release files and their checks: Debian packages (CPack, dpkg-shlibdeps),
  # lintian, the desktop entry and metainfo validators, manual pages, the zip
  dpkg-dev lintian desktop-file-utils appstream man-db file zip
  # the MQTT bridge and its tests: the client library, a real broker and its
  # command-line clients
  libmosquitto-dev mosquitto mosquitto-clients
  # the web page (modemswitch-web): its HTTP library with GnuTLS, libxcrypt
  # for the password's hash, and a real browser for its tests
  libmicrohttpd-dev libgnutls28-dev libcrypt-dev openssl chromium chromium-driver python3-selenium curl
  # drawing the resources and the docs' pictures from their SVG sources
  # (scripts/make-resources.sh, the wiring drawings of the Windows release):
  # rsvg-convert
  librsvg2-bin
  # the Windows setup (makensis) and its Wine test, which makes a folder
  # unwritable even for root (chattr)
  nsis e2fsprogs
  # the programs without a window for arm64 and armhf (a Raspberry Pi),
  # cross-built with Debian's cross compilers, and qemu-user to run them
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static
)
# The libraries those cross builds link and their packages depend on, from
# Debian's multiarch packages of the target architecture (installed beside
# this machine's own, in /usr/lib/<triplet>).
cross_arches=(arm64 armhf)
for arch in "${cross_arches[@]}"; do
  packages+=("libmosquitto-dev:$arch" "libstdc++6:$arch")
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: every package is installed"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# dpkg learns the target architectures first: apt's package lists for them
# come with the update that follows.
for arch in "${cross_arches[@]}"; do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "setup: adding the architecture $arch"
    $SUDO dpkg --add-architecture "$arch"
  fi
done
echo "setup: installing ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
