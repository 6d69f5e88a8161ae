#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Safe to run again: it only touches apt when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine64 wine32:i386 qemu-user-static xvfb imagemagick fonts-wqy-microhei
  qemu-system-x86 busybox-static cpio dpkg-dev lintian
  pkg-config libdbus-1-dev dbus-daemon dbus-bin python3-dbusmock
  locales gettext osslsigncode openssl softhsm2 libengine-pkcs11-openssl
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# The 32-bit Windows build runs under Debian's 32-bit Wine.
added_i386=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  added_i386=1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})) || ((added_i386)); then
  echo "bootstrap: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine takes its user-interface language from the Unix locale, and speaks English when
# that locale does not exist: the Windows tests run in Chinese, and one in Taiwan's.
for wanted in zh_CN zh_TW; do
  if ! locale -a 2>/dev/null | grep -qix "$wanted.utf8"; then
    echo "bootstrap: generating the $wanted.UTF-8 locale"
    grep -qx "$wanted.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null ||
      echo "$wanted.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    $sudo locale-gen >/dev/null
  fi
done

# Where the kernel runs no 32-bit code of its own, 32-bit Wine runs under user-mode
# emulation, registered with the kernel's binfmt_misc (gone at reboot, so checked each time).
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e "$binfmt/register" ] || $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
  if [ ! -e "$binfmt/qemu-i386" ]; then
    printf '%s' ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F' |
      $sudo tee "$binfmt/register" >/dev/null
  fi
  /usr/lib/wine/wine --version >/dev/null
fi
