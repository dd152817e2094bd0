#!/usr/bin/env bash
# with_cups.sh TEST [ARGS...]: runs TEST with a CUPS server of its own on 127.0.0.1 (a free port,
# its own configuration, spool and logs in a temporary folder), holding one queue, its default,
# on Debian's PDF printer (printer-driver-cups-pdf), which writes each job as a PDF file into
# the folder it gives TEST as KALVENA_CUPS_OUTPUT (the queue's name is KALVENA_CUPS_PRINTER).
# The PDF printer reads its settings from /etc/cups only, by the queue's name: the script gives
# its queue a name of its own and its own file there, cups-pdf-<queue>.conf, removed at the end. TEST reaches the server through CUPS_SERVER
# as any CUPS client does. The server stops with the script. Exits 77, which CTest counts as a
# skip, with the reason on stderr, where CUPS or the PDF printer is not installed, or where the
# script does not run as root (the PDF printer's backend runs as root only).
set -euo pipefail
skip() { echo "SKIP: $*" >&2; exit 77; }
command -v cupsd >/dev/null || skip "cupsd is not installed (Debian: cups)"
[ -e /usr/lib/cups/backend/cups-pdf ] || skip "the PDF printer is not installed (Debian: printer-driver-cups-pdf)"
[ "$(id -u)" -eq 0 ] || skip "the PDF printer's backend runs as root only, and this runs as $(id -un)"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -e "$ppd" ] || skip "no PPD for the PDF printer at $ppd"

work=$(mktemp -d)
queue=KalvenaPDF-$$-$RANDOM
queue_conf=/etc/cups/cups-pdf-$queue.conf
cleanup() {
  kill ${cupsd_pid:-} 2>/dev/null || true # gone already when the test stopped it
  wait 2>/dev/null || true
  rm -rf "$work" "$queue_conf" "/var/log/cups/cups-pdf-${queue}_log"
}
trap cleanup EXIT
trap "exit 143" TERM INT
mkdir -p "$work"/{etc,spool,pdfspool,tmp,cache,state,log,out,runtime}
chmod 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
chmod 755 "$work" "$work/etc"
chmod 1777 "$work/tmp" "$work/out"

cat >"$work/etc/cups-files.conf" <<CONF
ServerRoot $work/etc
RequestRoot $work/spool
TempDir $work/tmp
CacheDir $work/cache
StateDir $work/state
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
User lp
Group lp
SystemGroup root
FileDevice No
Printcap $work/printcap
CONF
[ -w /etc/cups ] || skip "/etc/cups, where the PDF printer reads its settings, is not writable"
cat >"$queue_conf" <<CONF
Out $work/out
AnonDirName $work/out
Label 0
Grp root
UserUMask 0022
Log $work/log
GSTmp $work/tmp
Spool $work/pdfspool
LogType 1
CONF

started=
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 20000))
  cat >"$work/etc/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
LogLevel ${KALVENA_CUPS_LOGLEVEL:-warn}
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cupsd -f -c "$work/etc/cupsd.conf" -s "$work/etc/cups-files.conf" &
  cupsd_pid=$!
  for _ in $(seq 50); do
    if lpstat -h "127.0.0.1:$port" -r 2>/dev/null | grep -q "is running"; then started=1; break; fi
    kill -0 "$cupsd_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$started" ] && break
  kill "$cupsd_pid" 2>/dev/null || true
  wait "$cupsd_pid" 2>/dev/null || true
  cupsd_pid=
done
[ -n "$started" ] || { echo "cupsd did not start:" >&2; cat "$work/log/error_log" >&2 2>/dev/null; exit 1; }

export CUPS_SERVER=127.0.0.1:$port
lpadmin -p "$queue" -E -v "cups-pdf:/$queue" -P "$ppd" 2>/dev/null
lpadmin -d "$queue"
# The PDF printer takes PostScript; made by poppler's pdftocairo, the text of the pages it writes
# reads back as text (Ghostscript's and pdftops' conversions keep the glyphs but not the text).
lpadmin -p "$queue" -o pdftops-renderer-default=pdftocairo
export KALVENA_CUPS_OUTPUT=$work/out KALVENA_CUPS_PRINTER=$queue
status=0
"$@" || status=$?
[ "$status" -eq 0 ] || { echo "--- cupsd's log" >&2; cat "$work/log/error_log" >&2 2>/dev/null || true; }
exit "$status"
