#!/usr/bin/env bash
# Builds orvik-ota's Debian package and installs the build under another prefix, and
# checks what each puts where: the program, the manual page, the udev rule where udev
# reads it, the copyright and changelog, the package's declared dependencies and its
# maintainer scripts; and that Debian's own checker, lintian, finds no error in it.
# Usage: debian_package_test.sh BUILD_DIR
set -euo pipefail

build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/packages" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack did not build the package"; }
package=$(find "$work/packages" -maxdepth 1 -name 'orvik-ota_*.deb' | head -1)
[ -n "$package" ] || fail "no orvik-ota_*.deb among $(ls "$work/packages")"

contents=$(dpkg-deb -c "$package" | awk '{print $NF}')
files=(./usr/bin/orvik-ota ./usr/share/man/man1/orvik-ota.1.gz
       ./usr/lib/udev/rules.d/70-orvik-ota.rules ./usr/share/doc/orvik-ota/copyright
       ./usr/share/doc/orvik-ota/changelog.gz)
for path in "${files[@]}"; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path: $contents"
done
if grep -v -e '/$' <<<"$contents" | grep -qvxF "$(printf '%s\n' "${files[@]}")"; then
  fail "the package holds more than its program, page, rule, copyright and changelog: $contents"
fi

[ "$(dpkg-deb -f "$package" Package)" = orvik-ota ] || fail "wrong package name"
depends=$(dpkg-deb -f "$package" Depends)
for library in libc6 libstdc++6 libgcc-s1; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# Its maintainer scripts apply the rule to the nodes present when it comes and goes.
dpkg-deb -e "$package" "$work/control"
for script in postinst postrm; do
  [ -x "$work/control/$script" ] || fail "the package has no executable $script"
  grep -q 'udevadm trigger --subsystem-match=hidraw' "$work/control/$script" ||
    fail "$script does not trigger the hidraw nodes"
  sh -n "$work/control/$script" || fail "$script is not a valid shell script"
done
dpkg-deb -x "$package" "$work/root"
cmp "$work/root/usr/lib/udev/rules.d/70-orvik-ota.rules" \
    "$(dirname "$0")/../../packaging/linux/70-orvik-ota.rules" || fail "the rule changed"

# Any other prefix: the rule goes where udev reads the administrator's rules.
DESTDIR="$work/staged" cmake --install "$build" --prefix /opt/orvik >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "cmake --install failed"; }
for path in opt/orvik/bin/orvik-ota opt/orvik/share/man/man1/orvik-ota.1.gz \
            etc/udev/rules.d/70-orvik-ota.rules; do
  [ -f "$work/staged/$path" ] || fail "cmake --install did not put $path"
done
echo "package $(basename "$package"): Depends: $depends"

# Debian's checker: no error, and today no warning either. A warning is shown but fails
# nothing; one that is accepted is listed here with why (none is, today).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/bootstrap.sh installs it)"
lintian --fail-on error --tag-display-limit 0 "$package" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log"; fail "lintian found errors"; }
grep -v -e '^running with root privileges' "$work/lintian.log" || true
