#!/usr/bin/env bash
# A private CUPS scheduler for tests: it touches nothing of the system's CUPS.
#
#   source cups-sandbox.sh
#   sandbox_start DIR SERVERBIN    # SERVERBIN holds filter/ and backend/
#   sandbox_stop                   # stops the scheduler (also on EXIT)
#
# Clients reach it through CUPS_SERVER (exported by sandbox_start).

sandbox_start() {
  SANDBOX_DIR=$1
  local serverbin=$2
  mkdir -p "$SANDBOX_DIR"/{conf,run,spool,cache,state,log}
  chmod 0755 "$SANDBOX_DIR" "$SANDBOX_DIR"/*
  chown lp:lp "$SANDBOX_DIR/spool" 2>/dev/null || true
  cat > "$SANDBOX_DIR/conf/cupsd.conf" <<CONF
Listen $SANDBOX_DIR/run/cups.sock
Browsing No
DefaultShared No
WebInterface No
DefaultAuthType None
ErrorPolicy abort-job
LogLevel debug
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
  cat > "$SANDBOX_DIR/conf/cups-files.conf" <<CONF
ServerRoot $SANDBOX_DIR/conf
ServerBin $serverbin
DataDir /usr/share/cups
RequestRoot $SANDBOX_DIR/spool
CacheDir $SANDBOX_DIR/cache
StateDir $SANDBOX_DIR/state
AccessLog $SANDBOX_DIR/log/access_log
ErrorLog $SANDBOX_DIR/log/error_log
PageLog $SANDBOX_DIR/log/page_log
Printcap $SANDBOX_DIR/state/printcap
User lp
Group lp
SystemGroup root
FileDevice Yes
CONF
  cupsd -f -c "$SANDBOX_DIR/conf/cupsd.conf" -s "$SANDBOX_DIR/conf/cups-files.conf" &
  SANDBOX_PID=$!
  export CUPS_SERVER=$SANDBOX_DIR/run/cups.sock
  trap sandbox_stop EXIT
  local i
  for i in $(seq 1 100); do
    # lpstat -r exits 0 either way: its answer is what tells.
    [ "$(LC_ALL=C lpstat -r 2>/dev/null)" = "scheduler is running" ] && return 0
    sleep 0.1
  done
  echo "ERROR: private scheduler did not start" >&2
  return 1
}

sandbox_stop() {
  if [ -n "${SANDBOX_PID:-}" ]; then
    kill "$SANDBOX_PID" 2>/dev/null || true
    wait "$SANDBOX_PID" 2>/dev/null || true
    SANDBOX_PID=
  fi
}

# sandbox_wait_job JOBID [SECONDS]: waits (up to SECONDS, a minute by
# default) until the job is stopped, canceled, aborted or completed, and
# prints its state ("completed", ...).
sandbox_wait_job() {
  local job=$1 limit=$(( ${2:-60} * 10 )) uri
  uri="ipp://$(printf '%s' "$CUPS_SERVER" | sed 's|/|%2F|g')/jobs/$job"
  cat > "$SANDBOX_DIR/wait.test" <<TEST
{
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri job-uri \$uri
  ATTR name requesting-user-name root
  STATUS successful-ok
  EXPECT job-state WITH-VALUE >5 REPEAT-NO-MATCH REPEAT-LIMIT $limit
  DELAY "0,0.1"
  DISPLAY job-state
}
TEST
  LC_ALL=C ipptool "$uri" "$SANDBOX_DIR/wait.test" 2>/dev/null | tail -1 | tr -d '[:space:]'
}

# sandbox_submit QUEUE FILE [lp options...]: prints the job id.
sandbox_submit() {
  local queue=$1 file=$2 out
  shift 2
  out=$(LC_ALL=C lp -d "$queue" "$@" "$file") || return 1
  out=${out#request id is "$queue"-}
  printf '%s\n' "${out%% *}"
}

# sandbox_add_emulated_printer QUEUE PRINTERDIR PPD [SCRIPT]: a queue whose
# device is the printer emulator back end, logging into PRINTERDIR.
sandbox_add_emulated_printer() {
  local queue=$1 dir=$2 ppd=$3 script=${4:-} uri
  mkdir -p "$dir"
  chmod 0777 "$dir"
  uri="vexaemu:$dir"
  [ -n "$script" ] && uri="$uri?script=$script"
  local out
  out=$(LC_ALL=C lpadmin -p "$queue" -E -v "$uri" -P "$ppd" 2>&1) && return 0
  echo "ERROR: lpadmin could not add the queue $queue: $out" >&2
  return 1
}

# sandbox_job_log JOBID: the scheduler's log lines of the job (filter and
# back end messages).
sandbox_job_log() {
  grep -F "[Job $1]" "$SANDBOX_DIR/log/error_log" || true
}
