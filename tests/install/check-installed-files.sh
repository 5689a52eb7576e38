#!/usr/bin/env bash
# What `cmake --install` puts into the system, installed into a scratch folder
# (DESTDIR) and read with readelf:
#  - a deliverable carries a RUNPATH only when it needs one: $ORIGIN, because
#    it links a library of ours installed beside it outside the system's
#    library folders (/lib, /usr/lib); no program or library looks for the
#    system's libraries in our folders first;
#  - every library of ours that a deliverable links is found where it is
#    installed (in a system library folder, or beside it with $ORIGIN);
#  - the emulator's CUPS back end vexaemu is installed only when asked.
#
#   check-installed-files.sh BUILD_FOLDER INSTALL_EMULATOR(ON|OFF)
set -euo pipefail
build=$1
emulator=$2

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" >/dev/null

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
is_system_folder() { [ "$1" = /lib ] || [ "$1" = /usr/lib ]; }

elves=0
while IFS= read -r -d '' file; do
  readelf -h "$file" >/dev/null 2>&1 || continue
  elves=$((elves + 1))
  path=${file#"$dest"}
  dir=$(dirname "$path")
  dynamic=$(readelf -d "$file")
  runpath=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p' <<<"$dynamic")
  needs_origin=no
  while IFS= read -r needed; do
    [ -n "$needed" ] || continue
    # A library of ours is one the install holds.
    found=$(find "$dest" -name "$needed" -print -quit)
    [ -n "$found" ] || continue
    where=$(dirname "${found#"$dest"}")
    if is_system_folder "$where"; then
      continue
    elif [ "$where" = "$dir" ] && ! is_system_folder "$dir"; then
      needs_origin=yes
      [ "$runpath" = '$ORIGIN' ] || fail "$path links $needed beside it but has RUNPATH '$runpath', not \$ORIGIN"
    else
      fail "$path links $needed, installed in $where, where nothing finds it"
    fi
  done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' <<<"$dynamic")
  if [ -n "$runpath" ] && [ "$needs_origin" = no ]; then
    fail "$path carries RUNPATH '$runpath' it does not need"
  fi
  echo "${path}: RUNPATH '${runpath}'"
done < <(find "$dest" -type f -print0)

[ "$elves" -gt 0 ] || fail "the install holds no program or library"
[ -e "$dest/usr/lib/cups/filter/rastertovexa" ] || fail "the filter is not installed"
if [ "$emulator" = ON ]; then
  [ -e "$dest/usr/lib/cups/backend/vexaemu" ] || fail "vexaemu is not installed though VEXA_INSTALL_EMULATOR is ON"
else
  [ ! -e "$dest/usr/lib/cups/backend/vexaemu" ] || fail "vexaemu is installed though VEXA_INSTALL_EMULATOR is OFF"
fi

if [ "$failures" -ne 0 ]; then
  echo "installed files: $failures check(s) failed"
  exit 1
fi
echo "installed files: $elves programs and libraries checked"
