# A CUPS scheduler of a test's own, sourced by a test script: `scratch_cups_start DIR` starts
# cupsd in the foreground on a socket under DIR (exported as CUPS_SERVER, so lp and lpadmin
# talk to it and never to the machine's own) and adds the queue "scratch", whose backend
# writes each job as it came (a raw queue: the PDF unchanged) to DIR/printed/JOB.pdf;
# `scratch_cups_wait COUNT` waits until COUNT jobs are there; `scratch_cups_stop` ends the
# scheduler. scratch_cups_start returns 2 (with the reason) when cupsd is not installed, 1
# when it does not answer or takes no queue.
scratch_cups_start() {
    cups_dir=$1
    command -v cupsd >/dev/null 2>&1 || [ -x /usr/sbin/cupsd ] || {
        echo "no cupsd (package cups-daemon)"; return 2; }
    cupsd_bin=$(command -v cupsd 2>/dev/null || echo /usr/sbin/cupsd)
    rm -rf "$cups_dir"
    mkdir -p "$cups_dir/root" "$cups_dir/spool" "$cups_dir/cache" "$cups_dir/state" \
        "$cups_dir/log" "$cups_dir/bin/backend" "$cups_dir/printed"
    # The backend runs as root (mode 0700) and is the only one this scheduler knows.
    cat >"$cups_dir/bin/backend/testfile" <<'BACKEND'
#!/bin/sh
[ $# -eq 0 ] && exit 0
cat "${6:--}" >"${DEVICE_URI#testfile:}/$1.pdf" || exit 1
BACKEND
    chmod 0700 "$cups_dir/bin/backend/testfile"
    # The scheduler starts its backends through its own helpers (cups-exec).
    ln -s /usr/lib/cups/daemon "$cups_dir/bin/daemon"
    cat >"$cups_dir/root/cups-files.conf" <<CONF
ServerRoot $cups_dir/root
ServerBin $cups_dir/bin
RequestRoot $cups_dir/spool
CacheDir $cups_dir/cache
StateDir $cups_dir/state
TempDir $cups_dir/spool
ErrorLog $cups_dir/log/error_log
AccessLog $cups_dir/log/access_log
PageLog $cups_dir/log/page_log
CONF
    # A socket's path holds at most 107 bytes: the socket lives in a short folder of its own,
    # linked from DIR, whatever the depth of DIR.
    cups_sock_dir=$(mktemp -d "${TMPDIR:-/tmp}/cups.XXXXXX") || return 1
    ln -s "$cups_sock_dir/sock" "$cups_dir/sock"
    cat >"$cups_dir/root/cupsd.conf" <<CONF
Listen $cups_sock_dir/sock
Browsing No
LogLevel info
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
    "$cupsd_bin" -f -c "$cups_dir/root/cupsd.conf" -s "$cups_dir/root/cups-files.conf" \
        >"$cups_dir/log/stdout" 2>&1 &
    cups_pid=$!
    export CUPS_SERVER="$cups_sock_dir/sock"
    # lpstat -r exits 0 whether or not the scheduler runs: what it prints tells.
    i=0
    until [ "$(LC_ALL=C lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
        i=$((i + 1))
        [ $i -gt 300 ] && { echo "cupsd does not answer"; cat "$cups_dir/log/stdout"; return 1; }
        sleep 0.1
    done
    # A scheduler that has just begun to answer may still drop the first connection or two.
    i=0
    until lpadmin -p scratch -E -v "testfile:$cups_dir/printed" 2>"$cups_dir/log/lpadmin"; do
        i=$((i + 1))
        [ $i -gt 50 ] && { cat "$cups_dir/log/lpadmin"; echo "lpadmin failed"; return 1; }
        sleep 0.1
    done
}

scratch_cups_wait() {
    i=0
    while [ "$(find "$cups_dir/printed" -name '*.pdf' | wc -l)" -lt "$1" ] ||
        [ -n "$(lpstat -o scratch 2>/dev/null)" ]; do
        i=$((i + 1))
        [ $i -gt 300 ] && { echo "the jobs never came"; lpstat -o; return 1; }
        sleep 0.1
    done
}

scratch_cups_stop() {
    [ -n "${cups_pid:-}" ] && kill "$cups_pid" 2>/dev/null && wait "$cups_pid" 2>/dev/null
    cups_pid=""
    [ -n "${cups_sock_dir:-}" ] && rm -rf "$cups_sock_dir"
    cups_sock_dir=""
}
