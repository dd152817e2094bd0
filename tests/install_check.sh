#!/usr/bin/env bash
# install_check.sh BUILD_DIR HELP_LOOKUP: what a user and a packager get from this build.
#  1. Installed into a temporary prefix: every file in place, the desktop entry and the metainfo
#     valid, the icons at their sizes, the help found from the installed executable, the manual
#     page formatted without a warning and agreeing with --help.
#  2. The installed program with no display at all: --help and --version print and exit 0, an
#     unknown option is refused with the usage; with Qt's own options it starts.
#  3. The Debian package: its fields and files, lintian with no error and no warning, the binary
#     hardened as Debian builds (stack protector, fortify, RELRO, BIND_NOW, PIE).
#  4. As root: the package installed with apt on this machine and purged again, leaving nothing
#     behind. Skipped, with the reason, where that cannot be done.
set -euo pipefail
build=$1
lookup=$2
work=$(mktemp -d)
program_pid=
cleanup() { [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
id=org.kalvena.kalvena
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
sizes="16 22 24 32 48 64 128 256"

# 1. The installed files.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
icons=
for size in $sizes; do icons+=" share/icons/hicolor/${size}x${size}/apps/$id.png"; done
for f in bin/kalvena share/kalvena/morvel.hlp share/applications/$id.desktop $icons \
         share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml \
         share/man/man1/kalvena.1.gz share/doc/kalvena/copyright share/doc/kalvena/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/kalvena" ] || fail "kalvena is not executable"

desktop-file-validate "$prefix/share/applications/$id.desktop"
grep -q "^Icon=$id\$" "$prefix/share/applications/$id.desktop" || fail "desktop entry names another icon"
metainfo=$prefix/share/metainfo/$id.metainfo.xml
report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "metainfo invalid: $report"
! grep -q '^[EWIP]:' <<<"$report" || fail "metainfo not clean: $report"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo has another id"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$metainfo" || fail "metainfo's release is not $version"
for size in $sizes; do
  hex=$(printf '%08x%08x' "$size" "$size")
  got=$(od -An -tx1 -j16 -N8 "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" | tr -d ' \n')
  [ "$got" = "$hex" ] || fail "the ${size}x${size} icon is not $size x $size"
done

found=$("$lookup" "$prefix/bin")
[ "$found" = "$prefix/share/kalvena" ] || fail "the installed program looks for its help in $found"

manual=$prefix/share/man/man1/kalvena.1.gz
warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"
page=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -E UTF-8 -l "$manual" 2>/dev/null)

# 2. The installed program with no display: no DISPLAY, no WAYLAND_DISPLAY, no platform named.
without_display=(env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config" LC_ALL=C.UTF-8)
headless() { "${without_display[@]}" "$prefix/bin/kalvena" "$@"; }
help=$(headless --help 2>"$work/err") || fail "--help exits with $?"
[ ! -s "$work/err" ] || fail "--help wrote to standard error: $(cat "$work/err")"
grep -q '^使い方: kalvena' <<<"$help" || fail "--help prints no usage: $help"
# Every option --help lists ("  -h, --help     what it does"), with its words, is in the manual.
options=$(grep -E '^  -' <<<"$help") || fail "--help lists no option"
while IFS= read -r line; do
  line=${line#  }
  names=${line%%  *}
  description=$(sed -E 's/^ +//' <<<"${line#"$names"}")
  grep -qF -- "$names" <<<"$page" || fail "the manual page lacks $names"
  grep -qF -- "$description" <<<"$page" || fail "the manual page does not say what $names does: $description"
done <<<"$options"
headless -v >"$work/out" || fail "-v exits with $?"
[ "$(head -n 1 "$work/out")" = "Kalvena バージョン $version" ] || fail "--version prints: $(cat "$work/out")"
status=0
headless --no-such-option >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown option exits with $status"
[ ! -s "$work/out" ] || fail "an unknown option wrote to standard output"
grep -q '^kalvena: 不明なオプションです: --no-such-option$' "$work/err" || fail "unknown option: $(cat "$work/err")"
grep -q '^使い方: kalvena' "$work/err" || fail "an unknown option prints no usage"
# Qt's options go to Qt: the program starts on the offscreen platform and writes its first
# settings (the rounding its start selects).
# Started without a function around it, so that $! is the program itself (env execs it).
"${without_display[@]}" "$prefix/bin/kalvena" -platform offscreen -style Fusion --reverse \
  -qwindowgeometry 300x200+0+0 >/dev/null 2>&1 &
program_pid=$!
settings=$work/config/Morvel/Morvel.conf
for _ in $(seq 300); do
  grep -qs '^Keisan=Kirisute' "$settings" && break
  kill -0 "$program_pid" 2>/dev/null || fail "kalvena with Qt's options ended at once"
  sleep 0.1
done
grep -qs '^Keisan=Kirisute' "$settings" || fail "kalvena with Qt's options did not start"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=

# 3. The Debian package.
(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/kalvena_*.deb)
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || fail "package version $(field Version)"
[[ "$(field Maintainer)" == *" <"*@*">" ]] || fail "maintainer without an address: $(field Maintainer)"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libgmp10; do
  [[ "$(field Depends)" == *"$lib"* ]] || fail "package does not depend on $lib: $(field Depends)"
done
for p in fonts-noto-cjk qt6-translations-l10n qt6-wayland; do
  [[ "$(field Recommends)" == *"$p"* ]] || fail "package does not recommend $p: $(field Recommends)"
done
contents=$(dpkg-deb -c "$deb")
for f in bin/kalvena share/kalvena/morvel.hlp share/applications/$id.desktop share/man/man1/kalvena.1.gz \
         share/doc/kalvena/copyright share/doc/kalvena/changelog.gz $icons; do
  grep -qF " ./usr/$f" <<<"$contents" || fail "package lacks /usr/$f"
done
status=0
lintian_out=$(lintian --display-info --pedantic --fail-on error,warning "$deb" 2>&1) || status=$?
lintian_out=$(grep -v '^running with root privileges' <<<"$lintian_out" || true)
[ "$status" -eq 0 ] || fail "lintian: $lintian_out"
[ -z "$lintian_out" ] || echo "lintian, info and pedantic only:"$'\n'"$lintian_out"
# Hardening, read off the packaged ELF: PIE, stack protector, RELRO, BIND_NOW. Fortify can only
# show where a call's buffer size is known when compiling; the program makes no such call, and
# memcpy, memmove and memset with sizes known only at run time (which lintian leaves out as false
# positives) are all hardening-check finds. So fortify is checked there, and on the compile
# command. Control-flow protection is not among Debian 12's flags.
dpkg-deb -x "$deb" "$work/root"
binary=$work/root/usr/bin/kalvena
hardening-check --nofortify --nocfprotection "$binary" || fail "the packaged binary is not hardened"
unprotected=$(hardening-check --verbose "$binary" | sed -n 's/^\tunprotected: //p' | grep -vxE 'w?mem(cpy|move|set)' || true)
[ -z "$unprotected" ] || fail "functions without Fortify: $unprotected"
command=$(grep -F '"file": "'"$(cd "$(dirname "$0")/.." && pwd)"'/app/main.cpp"' -B3 "$build/compile_commands.json" || true)
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
  [[ "$command" == *" $flag "* ]] || fail "main.cpp is not compiled with $flag: $command"
done

# 4. Installed on this machine and purged again. Only as root, and never over a kalvena the
# machine already has.
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package into the system needs root"
elif dpkg-query -W -f='${Status}' kalvena 2>/dev/null | grep -q 'ok installed'; then
  echo "SKIP: kalvena is installed on this machine; installing and purging the package would remove it"
else
  # Every file and folder the package or the triggers it runs (icon cache, menus, manual index)
  # could leave, outside caches; the package has no maintainer scripts, so nothing of its own in
  # /var but dpkg's records.
  snapshot() { find /etc /opt /usr -xdev 2>/dev/null | sort; }
  snapshot >"$work/before"
  apt() { DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@" >"$work/apt.log" 2>&1 ||
          fail "apt-get $*: $(cat "$work/apt.log")"; }
  apt install --no-install-recommends "$deb"
  installed=$(dpkg -L kalvena)
  grep -qx /usr/bin/kalvena <<<"$installed" || fail "dpkg does not list /usr/bin/kalvena"
  [ "$("$lookup" /usr/bin)" = /usr/share/kalvena ] || fail "the system's kalvena looks for its help elsewhere"
  env -i PATH=/usr/bin:/bin kalvena --version >/dev/null || fail "the installed kalvena does not run"
  apt purge kalvena
  ! dpkg-query -W kalvena >/dev/null 2>&1 || fail "dpkg still knows kalvena after the purge"
  ! compgen -G '/var/lib/dpkg/info/kalvena.*' >/dev/null || fail "dpkg kept records of kalvena"
  snapshot >"$work/after"
  left=$(comm -3 "$work/before" "$work/after")
  [ -z "$left" ] || fail "installing and purging the package changed these files: $left"
  echo "installed with apt and purged: nothing left behind"
fi
echo "installed files, desktop entry, metainfo, manual page, command line, package, lintian and hardening: ok"
