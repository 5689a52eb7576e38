#!/usr/bin/env bash
# The driver inside a real CUPS: a private scheduler with a queue made from
# the driver's PPD, the installed filter and the printer emulator back end.
# Prints a PDF and a CUPS raster, cancels a job, and checks what the emulated
# printer received each time. Needs the driver installed in the system's paths
# with the emulator back end (tools/build-and-install --with-emulator) and
# root (the scheduler runs filters as lp).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=cups-sandbox.sh
source "$root/tests/cups/cups-sandbox.sh"

failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "  ok   $what"; else echo "  FAIL $what"; failures=$((failures + 1)); fi
}
field() {  # field LOG KEY: the value of "KEY value" in the emulator's report
  awk -v k="$2" '$1 == k { $1 = ""; sub(/^ /, ""); print; exit }' "$1"
}

for f in /usr/lib/cups/filter/rastertovexa /usr/lib/cups/backend/vexaemu /usr/share/ppd/vexa/vexa.ppd; do
  [ -e "$f" ] || { echo "ERROR: $f is not installed; run tools/build-and-install --with-emulator first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/vexa-cups-test.XXXXXX)
chmod 0755 "$work"
cleanup() { sandbox_stop; [ -n "${KEEP:-}" ] || rm -rf "$work"; }
# sandbox_start sets its own exit trap (stopping the scheduler); the test's
# cleanup, which also removes the work folder, replaces it once it returns.
if ! sandbox_start "$work/cups" /usr/lib/cups; then cleanup; exit 1; fi
trap cleanup EXIT
sandbox_add_emulated_printer vexa "$work/printer" /usr/share/ppd/vexa/vexa.ppd || exit 1

ps2pdf -sPAPERSIZE=letter "$root/tools/samples/sample.ps" "$work/sample.pdf"

echo "cupstestppd:"
check "the PPD passes cupstestppd" cupstestppd -q /usr/share/ppd/vexa/vexa.ppd

# The sample document's pages.
sample_pages=2

# A job that completes: the printer saw the whole sequence, with print data
# that decodes into the document's pages.
expect_printed() {  # expect_printed JOB
  local job=$1 log="$work/printer/vexaemu-$1.log" state
  state=$(sandbox_wait_job "$job")
  check "job $job completed (state: $state)" test "$state" = completed
  check "the printer logged job $job" test -f "$log"
  [ -f "$log" ] || return 0
  check "pre-print, job start, print data and job end in order" \
        grep -Eq '^view power test lock unlock info\? .*lock .*start-job data end-job .*unlock$' "$log"
  check "print data arrived ($(field "$log" print-bytes) bytes)" test "$(field "$log" print-bytes)" -gt 0
  check "no framing errors" test "$(field "$log" framing-errors)" = 0
  check "no cancel markers" test "$(field "$log" cancel-markers)" = 0
  check "the printer printed $sample_pages pages ($(field "$log" pages) started, $(field "$log" pages-ended) ended)" \
        test "$(field "$log" pages)" = "$sample_pages" -a "$(field "$log" pages-ended)" = "$sample_pages"
  check "the print data decodes ($(field "$log" decode-errors) errors)" test "$(field "$log" decode-errors)" = 0
  # The scheduler logs a filter's "ERROR:" line at its error level ("E"),
  # without the prefix.
  check "no ERROR line from the driver" bash -c "! grep -F '[Job $job]' '$SANDBOX_DIR/log/error_log' | grep -q '^E '"
}

echo "PDF job:"
expect_printed "$(sandbox_submit vexa "$work/sample.pdf")"

echo "CUPS raster job:"
cupsfilter -p /usr/share/ppd/vexa/vexa.ppd -m application/vnd.cups-raster -o Resolution=300dpi \
           "$work/sample.pdf" > "$work/sample.ras" 2>/dev/null
expect_printed "$(sandbox_submit vexa "$work/sample.ras")"

echo "Cancelled job:"
# A long document, cancelled while the filter prints its second page.
for i in $(seq 1 20); do cat "$root/tools/samples/sample.ps"; done > "$work/long.ps"
ps2pdf -sPAPERSIZE=letter "$work/long.ps" "$work/long.pdf"
job=$(sandbox_submit vexa "$work/long.pdf")
for _ in $(seq 1 600); do
  grep -qF "[Job $job] PAGE: 2 " "$SANDBOX_DIR/log/error_log" && break
  sleep 0.1
done
LC_ALL=C cancel "$job"
state=$(sandbox_wait_job "$job")
log="$work/printer/vexaemu-$job.log"
check "job $job cancelled (state: $state)" test "$state" = canceled
# The back end writes its report when the driver's output ends.
for _ in $(seq 1 300); do grep -q '^end ' "$log" 2>/dev/null && break; sleep 0.1; done
check "the printer logged job $job" test -f "$log"
if [ -f "$log" ]; then
  check "the back end got SIGTERM" test "$(field "$log" sigterm)" = yes
  check "the cancel blocks reached the printer ($(field "$log" cancel-markers))" \
        test "$(field "$log" cancel-markers)" -gt 0
  check "cancel blocks, job end, status and unlock, in that order" \
        grep -Eq '^view .* start-job data cancel-blocks [0-9]+ end-job dsa unlock$' "$log"
  # A page cut by the cancel is "not ended", not a decode error.
  check "the cut print data decodes ($(field "$log" decode-errors) errors)" test "$(field "$log" decode-errors)" = 0
fi

echo "Cut raster job:"
# The raster ends inside its first page: the filter prints what arrived,
# reports the short page and exits 1, so CUPS stops the job ("Job stopped
# due to filter errors") instead of recording it as completed.
head -c $(( $(stat -c %s "$work/sample.ras") / 4 )) "$work/sample.ras" > "$work/cut.ras"
job=$(sandbox_submit vexa "$work/cut.ras")
state=$(sandbox_wait_job "$job")
check "job $job stopped, not completed (state: $state)" test "$state" = processing-stopped
check "the short page is reported" grep -qF "[Job $job] The raster data of page 1 ended after" "$SANDBOX_DIR/log/error_log"

echo
if [ "$failures" -ne 0 ]; then
  echo "CUPS test: $failures check(s) failed; the scheduler's log follows" >&2
  tail -n 200 "$SANDBOX_DIR/log/error_log" >&2
  exit 1
fi
echo "CUPS test: all checks passed"
