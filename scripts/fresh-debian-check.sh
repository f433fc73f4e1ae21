#!/usr/bin/env bash
# Proves the README's two commands on a truly fresh Debian 12: bootstraps a minimal bookworm
# root file system (once; later runs reuse it), copies it to a throw-away root, clones this
# repository into it and runs scripts/demo.sh and then scripts/test.sh there as root, timing
# each. Not run by CI: it needs root, a Debian mirror and about 3 GB of disk.
#
#   scripts/fresh-debian-check.sh FOLDER [REF]
#
# FOLDER/minbase holds the pristine bootstrap and is reused when present; FOLDER/root is the
# root that the commands run in, made anew from it on every run (kept afterwards to look at).
# REF is the commit to clone (default HEAD). KESTRIN_FRESH_COMMANDS picks the commands
# (default "scripts/demo.sh scripts/test.sh"); KESTRIN_TEST_STAGES is passed through.
# KESTRIN_DEBIAN_MIRROR overrides the mirror, which is otherwise the one this machine's apt uses.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
[ "$(id -u)" -eq 0 ] || { echo "Run as root: bootstrapping and chroot need it." >&2; exit 1; }

repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
ref=$(git -C "$repo" rev-parse --verify "${2:-HEAD}^{commit}")
folder=$(realpath -m "$1")
base="$folder/minbase"
root="$folder/root"
commands=${KESTRIN_FRESH_COMMANDS:-scripts/demo.sh scripts/test.sh}

# The first Debian mirror this machine's apt reads bookworm from, in either sources format.
host_mirror() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && awk '
      /^URIs:/ { uri = $2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") found = uri }
      /^$/ { uri = "" }
      END { if (found) print found }' "$f"
  done
}
mirror=${KESTRIN_DEBIAN_MIRROR:-$(host_mirror | head -n 1)}
[ -n "$mirror" ] || { echo "No bookworm mirror in /etc/apt; set KESTRIN_DEBIAN_MIRROR." >&2; exit 1; }

mounted=()
# shellcheck disable=SC2317 # called by the trap
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
}
trap cleanup EXIT
mount_in_root() {  # type-or-bind, source, path inside the root
  mkdir -p "$root$3"
  if [ "$1" = bind ]; then mount --bind "$2" "$root$3"; else mount -t "$1" "$2" "$root$3"; fi
  mounted+=("$root$3")
}

# A mount left over from a run that was killed would let rm -rf reach the host's /dev:
# refuse, and never let rm cross into another file system either.
if grep -qs " $root/" /proc/mounts; then
  echo "Something is still mounted under $root; unmount it first:" >&2
  grep " $root/" /proc/mounts >&2
  exit 1
fi

if [ ! -x "$base/usr/bin/apt-get" ]; then
  command -v debootstrap >/dev/null || {
    echo "debootstrap is missing: apt-get install debootstrap" >&2
    exit 1
  }
  echo "Bootstrapping Debian 12 (minbase) from $mirror into $base"
  mkdir -p "$folder"
  rm -rf --one-file-system "$base"
  start=$(date +%s)
  debootstrap --variant=minbase bookworm "$base" "$mirror" >"$folder/debootstrap.log" 2>&1 || {
    tail -n 20 "$folder/debootstrap.log" >&2
    exit 1
  }
  echo "Bootstrapped in $(($(date +%s) - start)) s"
else
  echo "Reusing the bootstrapped root in $base"
fi

echo "Making a fresh root in $root"
rm -rf --one-file-system "$root"
cp -a "$base" "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# A mirror that is a dated snapshot is read with its date checks off; that much of this
# machine's apt settings goes in, nothing else of the host.
apt-config dump | grep -E '^Acquire::Check-(Valid-Until|Date) ' \
  >"$root/etc/apt/apt.conf.d/99fresh-check-mirror" || true

git clone --quiet --no-local "$repo" "$root/root/kestrin"
git -C "$root/root/kestrin" checkout --quiet --detach "$ref"
echo "Cloned $(git -C "$repo" log -1 --format='%h %s' "$ref")"

mount_in_root proc proc /proc
mount_in_root sysfs sysfs /sys
mount_in_root bind /dev /dev
mount_in_root bind /dev/pts /dev/pts
mount_in_root tmpfs tmpfs /dev/shm

status=0
for command in $commands; do
  printf '\n##### %s in a fresh Debian 12 #####\n' "$command"
  start=$(date +%s)
  if chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${KESTRIN_TEST_STAGES:+KESTRIN_TEST_STAGES="$KESTRIN_TEST_STAGES"} \
    /bin/bash -c "cd /root/kestrin && $command"; then
    result=passed
  else
    result="FAILED (exit $?)"
    status=1
  fi
  printf '##### %s: %s in %d s #####\n' "$command" "$result" "$(($(date +%s) - start))"
  [ "$status" -eq 0 ] || break
done
exit "$status"
