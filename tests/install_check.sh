#!/usr/bin/env bash
# install_check.sh BUILD_DIR HELP_LOOKUP: what a user and a packager get from this build.
#  1. Installed into a temporary prefix: every file in place (the licence and README, not the
#     Debian-only files), the desktop entry and the metainfo valid, the icons at their sizes, the
#     help found from the installed executable, the manual pages (English in man1, Japanese in
#     man/ja/man1) formatted without a warning.
#  2. The installed program with no display at all: --help and --version print and exit 0, an
#     unknown option is refused with the usage, in English or Japanese as the locale says, each
#     agreeing with the manual page of its language; --register finds its documents module; with
#     Qt's own options it starts.
#  3. The Debian package: its fields and files, lintian with no error and no warning, the binary
#     and the documents module hardened as Debian builds (stack protector, fortify, RELRO,
#     BIND_NOW, PIE) and without the compiler's notes; reproducible: packed again, and built again from a copy of the sources
#     at another path with fresh file times, it is the same file byte for byte.
#  4. As root: the package installed with apt on this machine and purged again, leaving nothing
#     behind. Skipped, with the reason, where that cannot be done.
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
lookup=$2
work=$(mktemp -d)
program_pid=
cleanup() { [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
id=org.kalvena.kalvena
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
# The documents module, which the program loads from beside its own folder.
module=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")/kalvena/modules/documents.so
sizes="16 22 24 32 48 64 128 256"

# 1. The installed files.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
icons=
for size in $sizes; do icons+=" share/icons/hicolor/${size}x${size}/apps/$id.png"; done
for f in bin/kalvena "$module" share/kalvena/morvel.hlp share/applications/$id.desktop $icons \
         share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml \
         share/man/man1/kalvena.1.gz share/man/ja/man1/kalvena.1.gz \
         share/doc/kalvena/LICENSE share/doc/kalvena/README.md; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
cmp -s "$prefix/share/doc/kalvena/LICENSE" "$source/LICENSE" || fail "the installed LICENSE is not the source's"
# The licence and changelog in Debian's form are the Debian package's alone.
for f in share/doc/kalvena/copyright share/doc/kalvena/changelog.gz; do
  [ ! -e "$prefix/$f" ] || fail "a plain install has the Debian-only $f"
done
[ -x "$prefix/bin/kalvena" ] || fail "kalvena is not executable"

desktop-file-validate "$prefix/share/applications/$id.desktop"
grep -q "^Icon=$id\$" "$prefix/share/applications/$id.desktop" || fail "desktop entry names another icon"
metainfo=$prefix/share/metainfo/$id.metainfo.xml
report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || fail "metainfo invalid: $report"
! grep -q '^[EWIP]:' <<<"$report" || fail "metainfo not clean: $report"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo has another id"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$metainfo" || fail "metainfo's release is not $version"
grep -q '^StartupNotify=true$' "$prefix/share/applications/$id.desktop" || fail "desktop entry without StartupNotify=true"
grep -q '<url type="homepage">https://[^<]*/</url>' "$metainfo" || fail "metainfo without a home page"
# The screenshots the software centres show: the main window, the bill window and its 書類の設定, each a PNG of
# data/screenshots/ published under the home page, at the size the metainfo gives.
homepage=$(sed -n 's|.*<url type="homepage">\([^<]*\)</url>.*|\1|p' "$metainfo")
shots=$(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\([^<]*\)</image>.*|\1 \2 \3|p' "$metainfo")
[ "$(wc -l <<<"$shots")" -eq 3 ] || fail "metainfo has not three screenshots: $shots"
while read -r width height url; do
  png=$source/data/screenshots/${url#"${homepage}screenshots/"}
  [ -f "$png" ] || fail "the screenshot $url is not in data/screenshots"
  got=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8}')
  [ "$got" = "$width $height" ] || fail "the screenshot $png is $got, the metainfo says $width $height"
done <<<"$shots"
for size in $sizes; do
  hex=$(printf '%08x%08x' "$size" "$size")
  got=$(od -An -tx1 -j16 -N8 "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" | tr -d ' \n')
  [ "$got" = "$hex" ] || fail "the ${size}x${size} icon is not $size x $size"
done

found=$("$lookup" "$prefix/bin")
[ "$found" = "$prefix/share/kalvena" ] || fail "the installed program looks for its help in $found"

# The English page is plain ASCII, so that it reads in the C locale (man formats it for an
# ASCII terminal there) as in a UTF-8 one; the Japanese page is read in UTF-8.
manual=$prefix/share/man/man1/kalvena.1.gz
manual_ja=$prefix/share/man/ja/man1/kalvena.1.gz
! zcat "$manual" | LC_ALL=C grep -qn '[^ -~]' || fail "the English manual page has characters beyond ASCII: $(zcat "$manual" | LC_ALL=C grep -n '[^ -~]' | head -n 3)"
zcat "$manual" | grep -q '^\.SH NAME$' || fail "the manual page in man1 is not the English one"
zcat "$manual_ja" | grep -q '^\.SH 名前$' || fail "the manual page in man/ja/man1 is not the Japanese one"
for f in "$manual" "$manual_ja"; do
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l -Tutf8 -Z "$f" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "the manual page $f has warnings: $warnings"
done
warnings=$(MANWIDTH=80 LC_ALL=C man --warnings -l -Tascii -Z "$manual" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "the English manual page has warnings in the C locale: $warnings"
page_en=$(MANWIDTH=80 LC_ALL=C man -l "$manual" 2>/dev/null)
page_ja=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -E UTF-8 -l "$manual_ja" 2>/dev/null)

# 2. The installed program with no display: no DISPLAY, no WAYLAND_DISPLAY, no platform named.
without_display=(env -i PATH="$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/config")
headless() { "${without_display[@]}" "$@" "$prefix/bin/kalvena" "${arguments[@]}"; }
# language, the locale variables that choose it, the usage's first words, the unknown option's
# message, the manual page of that language
cases=(
  "English LC_ALL=C|Usage: kalvena|unknown option: --no-such-option|page_en"
  "English LANG=en_US.UTF-8|Usage: kalvena|unknown option: --no-such-option|page_en"
  "Japanese LANG=ja_JP.UTF-8|使い方: kalvena|不明なオプションです: --no-such-option|page_ja"
  "Japanese LC_MESSAGES=ja_JP.UTF-8 LANG=C|使い方: kalvena|不明なオプションです: --no-such-option|page_ja"
)
for case in "${cases[@]}"; do
  IFS='|' read -r locale usage unknown page_name <<<"$case"
  read -r language locale <<<"$locale"
  page=${!page_name}
  # shellcheck disable=SC2086
  arguments=(--help); help=$(headless $locale 2>"$work/err") || fail "$language: --help exits with $?"
  [ ! -s "$work/err" ] || fail "$language: --help wrote to standard error: $(cat "$work/err")"
  grep -q "^$usage" <<<"$help" || fail "$language: --help prints no usage: $help"
  # Every option --help lists ("  -h, --help     what it does"), with its words, is in the
  # manual page of that language.
  options=$(grep -E '^  -' <<<"$help") || fail "$language: --help lists no option"
  while IFS= read -r line; do
    line=${line#  }
    names=${line%%  *}
    description=$(sed -E 's/^ +//' <<<"${line#"$names"}")
    grep -qF -- "$names" <<<"$page" || fail "the $language manual page lacks $names"
    grep -qF -- "$description" <<<"$page" || fail "the $language manual page does not say what $names does: $description"
  done <<<"$options"
  # shellcheck disable=SC2086
  arguments=(-v); headless $locale >"$work/out" || fail "$language: -v exits with $?"
  [ "$(head -n 1 "$work/out")" = "kalvena $version" ] || fail "$language: --version prints: $(cat "$work/out")"
  grep -qx "Copyright (c) [0-9]* The Kalvena developers" "$work/out" || fail "$language: --version has no copyright: $(cat "$work/out")"
  status=0
  # shellcheck disable=SC2086
  arguments=(--no-such-option); headless $locale >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "$language: an unknown option exits with $status"
  [ ! -s "$work/out" ] || fail "$language: an unknown option wrote to standard output"
  grep -qx "kalvena: $unknown" "$work/err" || fail "$language: unknown option: $(cat "$work/err")"
  grep -q "^$usage" "$work/err" || fail "$language: an unknown option prints no usage"
done
# The documents module found from the installed program: --register lists an empty register.
arguments=(--register); headless LC_ALL=C.UTF-8 XDG_DATA_HOME="$work/data" >"$work/out" 2>"$work/err" ||
  fail "--register exits with $?: $(cat "$work/err")"
[ "$(tail -n 1 "$work/out")" = "found: 0" ] || fail "--register lists: $(cat "$work/out" "$work/err")"
# Qt's options go to Qt: the program starts on the offscreen platform and writes its first
# settings (the rounding its start selects).
# Started without a function around it, so that $! is the program itself (env execs it).
"${without_display[@]}" LC_ALL=C.UTF-8 "$prefix/bin/kalvena" -platform offscreen -style Fusion --reverse \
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
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libgmp10 libharfbuzz-subset0 libfontconfig1 libqpdf29; do
  [[ "$(field Depends)" == *"$lib"* ]] || fail "package does not depend on $lib: $(field Depends)"
done
for p in fonts-noto-cjk qt6-translations-l10n qt6-wayland; do
  [[ "$(field Recommends)" == *"$p"* ]] || fail "package does not recommend $p: $(field Recommends)"
done
contents=$(dpkg-deb -c "$deb")
for f in bin/kalvena "$module" share/kalvena/morvel.hlp share/applications/$id.desktop share/man/man1/kalvena.1.gz \
         share/man/ja/man1/kalvena.1.gz share/doc/kalvena/copyright share/doc/kalvena/changelog.gz $icons; do
  grep -qF " ./usr/$f" <<<"$contents" || fail "package lacks /usr/$f"
done
# Debian has the licence in copyright: the upstream LICENSE and README stay out.
for f in share/doc/kalvena/LICENSE share/doc/kalvena/README.md; do
  ! grep -qF " ./usr/$f" <<<"$contents" || fail "package has /usr/$f"
done
[ "$(field Section)" = math ] || fail "package section $(field Section)"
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
for elf in "$binary" "$work/root/usr/$module"; do
  hardening-check --nofortify --nocfprotection "$elf" || fail "the packaged $elf is not hardened"
  unprotected=$(hardening-check --verbose "$elf" | sed -n 's/^\tunprotected: //p' | grep -vxE 'w?mem(cpy|move|set)' || true)
  [ -z "$unprotected" ] || fail "functions without Fortify in $elf: $unprotected"
done
command=$(grep -F '"file": "'"$(cd "$(dirname "$0")/.." && pwd)"'/app/main.cpp"' -B3 "$build/compile_commands.json" || true)
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong; do
  [[ "$command" == *" $flag "* ]] || fail "main.cpp is not compiled with $flag: $command"
done

for elf in "$binary" "$work/root/usr/$module"; do
  ! readelf -S "$elf" | grep -qF ' .comment ' || fail "the packaged $elf keeps its .comment section"
done

# Reproducible. Every member and file of the package dated at the release (unless the
# environment dates it), packed again it is the same; then the program built once more from a
# copy of the sources, at another path and with every file time new, in a build folder where
# this one is in its sources (the compiler maps the sources' path away, not the folder's name).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  release=$(sed -n 's/.*<release version="[^"]*" date="\([0-9-]*\)".*/\1/p' "$metainfo")
  dated=$(date -u -d "$release" '+%Y-%m-%d %H:%M')
  undated=$(TZ=UTC0 dpkg-deb -c "$deb" | grep -vF " $dated ./" || true)
  [ -z "$undated" ] || fail "files of the package not dated $dated: $undated"
fi
(cd "$build" && cpack -G DEB -B "$work/again" >/dev/null)
cmp "$deb" "$work/again/$(basename "$deb")" || fail "the package packed again differs"
case $build/ in
  "$source"/*)
    copy=$work/sources
    mkdir "$copy"
    tar -C "$source" --exclude=./build --exclude='./build-*' --exclude=./.git -cf - . | tar -C "$copy" -xmf -
    cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
    rebuilt=$copy/${build#"$source"/}
    cmake -S "$copy" -B "$rebuilt" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE="$(cache CMAKE_BUILD_TYPE)" \
          -DCMAKE_CXX_COMPILER="$(cache CMAKE_CXX_COMPILER)" -DKALVENA_DEBIAN_FLAGS="$(cache KALVENA_DEBIAN_FLAGS)" \
          >"$work/rebuild.log" 2>&1 || fail "configuring the copy: $(tail -n 20 "$work/rebuild.log")"
    cmake --build "$rebuilt" >>"$work/rebuild.log" 2>&1 || fail "building the copy: $(tail -n 20 "$work/rebuild.log")"
    (cd "$rebuilt" && cpack -G DEB -B "$work/rebuilt" >/dev/null)
    if ! cmp "$deb" "$work/rebuilt/$(basename "$deb")"; then
      dpkg-deb -x "$work/rebuilt/$(basename "$deb")" "$work/rebuilt/root"
      fail "the package built again from the same sources differs: $(diff -r "$work/root" "$work/rebuilt/root" 2>&1 | head -n 5)"
    fi
    echo "the package built twice from the same sources: byte-identical"
    ;;
  *) echo "SKIP: the build folder is outside the sources, so a second build cannot be at the same place in them" ;;
esac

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
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_DATA_HOME="$work/data" kalvena --register >/dev/null ||
    fail "the installed kalvena does not load its documents module"
  apt purge kalvena
  ! dpkg-query -W kalvena >/dev/null 2>&1 || fail "dpkg still knows kalvena after the purge"
  ! compgen -G '/var/lib/dpkg/info/kalvena.*' >/dev/null || fail "dpkg kept records of kalvena"
  snapshot >"$work/after"
  left=$(comm -3 "$work/before" "$work/after")
  [ -z "$left" ] || fail "installing and purging the package changed these files: $left"
  echo "installed with apt and purged: nothing left behind"
fi
echo "installed files, desktop entry, metainfo, manual page, command line, package, lintian and hardening: ok"
