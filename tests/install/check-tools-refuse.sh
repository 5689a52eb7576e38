#!/usr/bin/env bash
# The tools that take a build (tools/swath-sweep, tools/load-check,
# tools/bench/vexa-bench) refuse, with one line and exit 2, a build whose
# driver would load another driver's files: its staged filter names the
# engine library under another root than the stage it sits in (an empty
# root: the installed driver). Stand-in builds hold only a staged filter, a
# file that names the engine library as a filter built with that root does.
# A build whose root is its stage passes the check (the tool goes on and
# stops later, at what the stand-in lacks), as does one whose filter is a
# link into such a build (the swath sweep's self-test builds), and BUILD.
#
#   check-tools-refuse.sh SOURCE_FOLDER BUILD_FOLDER
set -euo pipefail
src=$1
build=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# standin NAME ROOT: a build in $tmp/NAME whose staged filter has ROOT.
standin() {
    local filter=$tmp/$1/stage/usr/lib/cups/filter
    mkdir -p "$filter"
    printf '\0ERROR: cannot load\0%s/usr/lib/libvexahpec.so\0%s/usr/lib/libvexa\0' "$2" "$2" \
        >"$filter/rastertovexa"
}
standin empty ""
standin other "$tmp/own/stage"
standin own "$tmp/own/stage"
mkdir -p "$tmp/linked/stage/usr/lib/cups/filter"
ln -s "$tmp/own/stage/usr/lib/cups/filter/rastertovexa" "$tmp/linked/stage/usr/lib/cups/filter/rastertovexa"

refusal_of() {  # TOOL BUILD: the one line a refusal prints
    echo "^$1: $2's driver loads .*, not those of its own stage "
}

# The rule, on each stand-in: check-own-stage, which every tool runs first.
# Build, and whether it is refused.
cases=(
    "empty  refused"
    "other  refused"
    "own    passes"
    "linked passes"
)
for c in "${cases[@]}"; do
    read -r standin want <<<"$c"
    status=0
    err=$("$src/tools/check-own-stage" check "$tmp/$standin" 2>&1) || status=$?
    refusal=$(grep -c "$(refusal_of check "$tmp/$standin")" <<<"$err" || true)
    if [ "$want" = refused ]; then
        [ "$status" -eq 2 ] || fail "check-own-stage $standin: exit $status, not 2"
        [ "$refusal" -eq 1 ] && [ "$(wc -l <<<"$err")" -eq 1 ] ||
            fail "check-own-stage $standin: not the one line of the refusal: $err"
    else
        [ "$status" -eq 0 ] && [ -z "$err" ] || fail "check-own-stage $standin: exit $status: $err"
    fi
    echo "check-own-stage $standin: exit $status: $err"
done

# The tools, each given the build as its last argument: each refuses the
# installed driver's build with the rule's one line under its own name, and
# goes on with a build of its own stage (to stop later, at what the
# stand-in lacks). The rule's other builds are checked above: a tool runs
# two builds only (a Python tool takes a second or more of CPU to start,
# many seconds on a loaded machine).
tools=(
    "$src/tools/swath-sweep"
    "$src/tools/load-check -b 0"
    "$src/tools/bench/vexa-bench --no-build --build"
)
tool_cases=(
    "empty  refused"
    "own    passes"
)
for tool in "${tools[@]}"; do
    name=$(basename "${tool%% *}")
    for c in "${tool_cases[@]}"; do
        read -r standin want <<<"$c"
        status=0
        # shellcheck disable=SC2086  # the tool's words
        err=$($tool "$tmp/$standin" 2>&1 >/dev/null) || status=$?
        refusal=$(grep -c "$(refusal_of "$name" "$tmp/$standin")" <<<"$err" || true)
        if [ "$want" = refused ]; then
            [ "$status" -eq 2 ] || fail "$name $standin: exit $status, not 2"
            [ "$refusal" -eq 1 ] && [ "$(wc -l <<<"$err")" -eq 1 ] ||
                fail "$name $standin: not the one line of the refusal: $err"
        else
            [ "$refusal" -eq 0 ] || fail "$name $standin: refused: $err"
        fi
        echo "$name $standin: exit $status: $err"
    done
done

# A build folder whose name holds a letter outside ASCII: the root is read
# as the bytes it is, whole.
standin "own-é" "$tmp/own-é/stage"
standin "other-é" "$tmp/own-é/stage"
status=0
err=$("$src/tools/check-own-stage" test "$tmp/own-é" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "own-é: refused: $err"
status=0
err=$("$src/tools/check-own-stage" test "$tmp/other-é" 2>&1) || status=$?
[ "$status" -eq 2 ] && grep -qF "loads the files under $tmp/own-é/stage, not those of its own stage $tmp/other-é/stage " <<<"$err" ||
    fail "other-é: exit $status; want 2 and the root named whole: $err"

# The build itself: its driver runs from its stage.
[ -e "$build/stage/usr/lib/cups/filter/rastertovexa" ] || fail "$build has no staged filter"
status=0
err=$("$src/tools/check-own-stage" test "$build" 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "$build refused: $err"

if [ "$failures" -ne 0 ]; then
    echo "tools given a build: $failures check(s) failed"
    exit 1
fi
echo "tools given a build: the rule on ${#cases[@]} builds, ${#tools[@]} tools on ${#tool_cases[@]} each, and $build checked"
