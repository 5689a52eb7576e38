#!/usr/bin/env bash
# The root (VEXA_SYSROOT) a configure gives a build, in scratch folders: a
# build with tests has its own stage, given or not, and refuses any other
# root with one ERROR line; a build without tests defaults to the empty root
# of an install, and the same folder configured again with tests takes its
# stage.
#
#   check-configure-root.sh SOURCE_FOLDER
set -euo pipefail
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# Name, configure options (@BUILD@ is the scratch build folder), and the root
# that the cache then holds, or "refused". A name "FOLDER+..." configures the
# folder of an earlier case again.
cases=(
    "default  |                                     | @BUILD@/stage"
    "empty    | -DVEXA_SYSROOT=                     | refused"
    "another  | -DVEXA_SYSROOT=$tmp/default/stage   | refused"
    "install  | -DVEXA_BUILD_TESTS=OFF              | "
    "install+tests | -DVEXA_BUILD_TESTS=ON          | @BUILD@/stage"
)
for c in "${cases[@]}"; do
    IFS='|' read -r name options want <<<"$c"
    read -r name <<<"$name"
    read -r want <<<"$want" || true
    build=$tmp/${name%%+*}
    options=${options//@BUILD@/$build}
    want=${want//@BUILD@/$build}
    status=0
    # shellcheck disable=SC2086  # the options' words
    out=$(cmake -S "$src" -B "$build" -G Ninja $options 2>&1) || status=$?
    if [ "$want" = refused ]; then
        [ "$status" -ne 0 ] || fail "$name: configured"
        lines=$(grep -c "^ *ERROR: VEXA_SYSROOT is '.*', but a build with tests runs the driver of its own stage, $build/stage: " <<<"$out" || true)
        [ "$lines" -eq 1 ] || fail "$name: not the one ERROR line: $out"
        echo "$name: refused: $(grep 'ERROR:' <<<"$out")"
    else
        [ "$status" -eq 0 ] || { fail "$name: configure failed: $out"; continue; }
        root=$(sed -n 's/^VEXA_SYSROOT:PATH=//p' "$build/CMakeCache.txt")
        [ "$root" = "$want" ] || fail "$name: the root is '$root', not '$want'"
        echo "$name: root '$root'"
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "configured roots: $failures check(s) failed"
    exit 1
fi
echo "configured roots: ${#cases[@]} configures checked"
