#!/usr/bin/env bash
# What `cmake --install` puts into the system, installed into a scratch folder
# (DESTDIR) and read with readelf:
#  - a deliverable carries a RUNPATH only when it needs one: $ORIGIN, because
#    it links a library of ours installed beside it outside the system's
#    library folders (/lib, /usr/lib); no program or library looks for the
#    system's libraries in our folders first;
#  - every library of ours that a deliverable links is found where it is
#    installed (in a system library folder, or beside it with $ORIGIN);
#  - the emulator's CUPS back end vexaemu is installed only when asked;
#  - no installed file names the build folder but as the root the build's
#    paths carry (VEXA_SYSROOT, its stage): a build for installing has an
#    empty root, so its installed files name no build folder at all;
#  - this build, whose root is its stage, is installed only into the scratch
#    folder that VEXA_INSTALL_SCRATCH names as the DESTDIR: any other
#    `cmake --install` of it stops at its first rule with one ERROR line and
#    installs nothing.
#
#   check-installed-files.sh BUILD_FOLDER ROOT INSTALL_EMULATOR(ON|OFF) [RUNTIME_FOLDER]
#
# RUNTIME_FOLDER: the folder of a sanitizer's shared runtime that a clang
# sanitizer build links every file with; that entry of a RUNPATH is not ours
# and is left out of the checks.
set -euo pipefail
build=$1
root=$2
emulator=$3
runtime=${4:-}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dest=$scratch/dest
mkdir "$dest"

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Installs refused: no opt-in, and an opt-in that names another folder than
# the DESTDIR.
refusal="ERROR: this build's driver loads its files from $root, not from the system's folders"
for optin in "" "$scratch/elsewhere"; do
  refused=$scratch/refused
  mkdir "$refused"
  status=0
  out=$(VEXA_INSTALL_SCRATCH="$optin" DESTDIR="$refused" cmake --install "$build" 2>&1) || status=$?
  what="an install with VEXA_INSTALL_SCRATCH='$optin' into DESTDIR $refused"
  [ "$status" -ne 0 ] || fail "$what succeeded"
  grep -qF -- "$refusal" <<<"$out" || fail "$what did not print '$refusal': $out"
  [ -z "$(ls -A "$refused")" ] || fail "$what installed files: $(cd "$refused" && find . -type f | head -3)"
  rm -rf "$refused"
done

VEXA_INSTALL_SCRATCH="$dest" DESTDIR="$dest" cmake --install "$build" >/dev/null

is_system_folder() { [ "$1" = /lib ] || [ "$1" = /usr/lib ]; }

elves=0
while IFS= read -r -d '' file; do
  readelf -h "$file" >/dev/null 2>&1 || continue
  elves=$((elves + 1))
  path=${file#"$dest"}
  dir=$(dirname "$path")
  dynamic=$(readelf -d "$file")
  runpath=$(sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p' <<<"$dynamic")
  if [ -n "$runtime" ]; then
    runpath=$(tr ':' '\n' <<<"$runpath" | grep -vxF -- "$runtime" | paste -sd: -) || true
  fi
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

# The build folder, named anywhere but as the root: in the text of data
# files, and in what a program or library loads (its debug information,
# which only a test build has, is left out).
stripped=$scratch/stripped
while IFS= read -r -d '' file; do
  scan=$file
  if readelf -h "$file" >/dev/null 2>&1; then
    objcopy --strip-debug "$file" "$stripped"
    scan=$stripped
  fi
  named=$(LC_ALL=C grep -aoE '[^[:cntrl:]]{4,}' -- "$scan" | LC_ALL=C awk -v build="$build" -v root="$root/" '
    index($0, build) {
      s = $0
      while ((i = index(s, root)) > 0) s = substr(s, 1, i - 1) substr(s, i + length(root))
      if (index(s, build)) print
    }' | head -n 3)
  [ -z "$named" ] || fail "${file#"$dest"} names the build folder $build: $named"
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
