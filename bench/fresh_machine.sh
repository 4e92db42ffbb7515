#!/usr/bin/env bash
# How long a newcomer's ./test.sh takes on a fresh Debian 12, packages
# included: makes a minimal Debian 12 tree with debootstrap, clones this
# repository (and the shared corpus beside it) into it, and runs ./test.sh
# there as root with CI=true, as CI does. Prints the wall time and the
# outcome; the log is left in FOLDER/test.log.
#
#   sudo bench/fresh_machine.sh [FOLDER]     (default: a new folder under /var/tmp)
#
# Needs root, debootstrap and the network to a Debian mirror. The tree is left
# in FOLDER for a look afterwards (remove it with rm -rf --one-file-system).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" = 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 2; }
command -v debootstrap >/dev/null || { echo "$0: apt-get install debootstrap" >&2; exit 2; }
root=${1:-$(mktemp -d /var/tmp/quillmere-fresh.XXXXXX)}
mkdir -p "$root"
root=$(cd "$root" && pwd)
if [ -n "$(ls -A "$root")" ]; then
  echo "$0: $root is not empty" >&2
  exit 2
fi

mounted=()
unmount() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -R "${mounted[i]}" 2>/dev/null || true; done
}
trap unmount EXIT

start=$SECONDS
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$root.debootstrap.log" 2>&1 ||
  { tail -n 20 "$root.debootstrap.log"; exit 1; }
echo "Debian 12 tree made in $((SECONDS - start)) s (not counted)"
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /dev "$root/dev" && mounted+=("$root/dev")
mount -t devpts devpts "$root/dev/pts" && mounted+=("$root/dev/pts")
mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys" && mounted+=("$root/sys") # slurmd wants cgroups
mount -t tmpfs tmpfs "$root/tmp" && mounted+=("$root/tmp")
cp /etc/resolv.conf /etc/hosts /etc/hostname "$root/etc/"
git clone -q "$source_dir" "$root/root/quillmere"
if [ -d "$source_dir/../shared/corpus" ]; then
  mkdir -p "$root/root/shared" && cp -r "$source_dir/../shared/corpus" "$root/root/shared/"
fi

start=$SECONDS
status=0
chroot "$root" bash -c 'cd /root/quillmere && CI=true ./test.sh' >"$root/test.log" 2>&1 || status=$?
seconds=$((SECONDS - start))
echo "./test.sh on a fresh Debian 12: $((seconds / 60)) min $((seconds % 60)) s, exit status $status"
grep -E "tests passed|tests failed" "$root/test.log" || tail -n 20 "$root/test.log"
exit "$status"
