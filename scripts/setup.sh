#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages, when it
# is missing, and the German locale the tests use to prove that "." stays the
# decimal point. Quick when everything is there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev fonts-liberation
  xvfb xdotool x11-utils xclip imagemagick python3 python3-xlib dbus-daemon
  chromium
  mousepad
  clang libclang-rt-14-dev
  libcli11-dev help2man
  locales
  g++-mingw-w64-i686 wine wine32:i386 fonts-wine
  slurm-wlm munge
  librsvg2-bin icoutils nsis
  dpkg-dev file lintian desktop-file-utils appstream
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The Windows build runs its 32-bit programs under wine, whose 32-bit half
# comes from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  as_root localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
