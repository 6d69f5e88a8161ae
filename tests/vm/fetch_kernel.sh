#!/usr/bin/env bash
# Fetches the Debian kernel that linux-image-amd64 currently names, with the HID modules
# the tests load, and unpacks it (never installs it) into DEST:
#   DEST/vmlinuz and DEST/modules/{hid,hid-generic,uhid}.ko
# Kept between runs while the mirror's version stays the same.
#   usage: fetch_kernel.sh DEST
set -euo pipefail
dest=$(mkdir -p "$1" && cd "$1" && pwd)
# The metapackage holds no kernel: it depends on the versioned package, which the mirror
# keeps only in its current version.
package=$(apt-cache depends linux-image-amd64 2>/dev/null |
  sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -n 1)
if [ -z "$package" ]; then
  echo "fetch_kernel: apt knows no linux-image-amd64; run apt-get update first" >&2
  exit 1
fi
if [ "$(cat "$dest/package" 2>/dev/null)" = "$package" ] && [ -f "$dest/vmlinuz" ]; then
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && apt-get download -q "$package" >/dev/null 2>&1 || apt-get download "$package")
dpkg-deb -x "$work"/"$package"_*.deb "$work/root"
rm -rf "$dest/modules" && mkdir -p "$dest/modules"
cp "$work"/root/boot/vmlinuz-* "$dest/vmlinuz"
for module in hid hid-generic uhid; do
  found=$(find "$work/root/lib/modules" -name "$module.ko*" | head -n 1)
  [ -n "$found" ] || { echo "fetch_kernel: $package has no $module module" >&2; exit 1; }
  case "$found" in
    *.ko) cp "$found" "$dest/modules/$module.ko" ;;
    *.ko.xz) xz -dc "$found" >"$dest/modules/$module.ko" ;;
    *.ko.zst) zstd -dcq "$found" >"$dest/modules/$module.ko" ;;
  esac
done
echo "$package" >"$dest/package"
echo "fetch_kernel: $package unpacked into $dest"
