#!/usr/bin/env bash
# Boots the Debian kernel under QEMU with the HID core, hid-generic and uhid loaded, runs
# one statically linked test program as the whole of its user space, and exits with the
# program's own status as it printed it on the serial console. Every step is bounded.
#   usage: run_in_vm.sh PROGRAM WORK_DIR [PROGRAM_ARGS...]
# Further static programs the test runs go into /bin from ORVIK_VM_PROGRAMS (paths
# separated by blanks). Writes WORK_DIR/console.log.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program=$1
work=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
kernel="$work/kernel"
bash "$here/fetch_kernel.sh" "$kernel"

root="$work/initramfs"
rm -rf "$root" && mkdir -p "$root"/{bin,dev,proc,sys,run,tmp,modules}
cp /bin/busybox "$root/bin/busybox"
cp "$kernel"/modules/*.ko "$root/modules/"
cp "$program" "$root/bin/vm-tests"
for extra in ${ORVIK_VM_PROGRAMS:-}; do cp "$extra" "$root/bin/"; done
{
  echo '#!/bin/busybox sh'
  echo '/bin/busybox --install -s /bin'
  echo 'mount -t proc proc /proc; mount -t sysfs sysfs /sys; mount -t devtmpfs devtmpfs /dev'
  echo 'mount -t tmpfs tmpfs /run; mount -t tmpfs tmpfs /tmp'
  # /run/lock as systemd makes it on most distributions: root's alone.
  echo 'mkdir -p /run/lock; chmod 0755 /run/lock; chmod 1777 /tmp'
  echo 'for m in hid hid-generic uhid; do insmod /modules/$m.ko || echo "insmod $m failed"; done'
  printf '/bin/vm-tests'
  for arg in "$@"; do printf " '%s'" "$arg"; done
  echo
  echo 'echo "vm-tests exit status $?"'
  echo 'poweroff -f'
} >"$root/init"
chmod +x "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

# Software emulation: these machines offer no usable KVM. One processor, so that the
# device side behind uhid, which runs first whenever an event waits, takes each report
# before the program writes the next, as a USB endpoint makes a writer wait.
status=0
timeout 600 qemu-system-x86_64 -accel tcg -m 1024 -smp 1 -nographic -no-reboot \
  -kernel "$kernel/vmlinuz" -initrd "$work/initramfs.gz" \
  -append "console=ttyS0 panic=-1 quiet loglevel=${ORVIK_VM_LOGLEVEL:-3}" </dev/null >"$work/console.log" 2>&1 ||
  status=$?
tr -d '\r' <"$work/console.log" | sed -n '/^\[==========\]\|^\[  FAILED  \]\|^\[  PASSED  \]\|vm-tests exit status/p'
if [ "$status" -ne 0 ]; then
  echo "run_in_vm: qemu ended with status $status; see $work/console.log"
  exit 1
fi
result=$(tr -d '\r' <"$work/console.log" | sed -n 's/^vm-tests exit status \([0-9]*\)$/\1/p' | tail -n 1)
if [ -z "$result" ]; then
  echo "run_in_vm: the program reported no status; see $work/console.log"
  exit 1
fi
if [ "$result" -ne 0 ]; then
  # A crash prints no summary: the end of the console names the test and the cause.
  echo "run_in_vm: the end of $work/console.log:"
  tr -d '\r' <"$work/console.log" | grep -v '^\[       OK \]' | tail -n 40
fi
exit "$result"
