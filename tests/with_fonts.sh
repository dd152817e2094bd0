#!/usr/bin/env bash
# with_fonts.sh FONT LOCALE TEST [ARGS...]: runs TEST with a fontconfig of its own that offers
# one Japanese font and nothing else (FONTCONFIG_FILE, its own cache), under the locale LOCALE
# (LANG, with LC_ALL and the other LC_ variables unset). FONT is one of
#   noto    Noto Sans CJK JP, regular and bold (Debian: fonts-noto-cjk)
#   ipa     IPAGothic (fonts-ipafont-gothic)
#   ipaex   IPAexGothic (fonts-ipaexfont-gothic)
#   none    no font at all
# TEST learns which through KALVENA_TEST_FONT. Where the machine has no such LOCALE compiled
# (a fresh Debian has C.UTF-8 only), it is compiled into the script's folder with localedef
# from the locales package's sources and given through LOCPATH, so nothing of the machine
# changes. Exits 77, which CTest counts as a skip, with the reason on stderr, where the font's
# package or the locale's sources are missing.
set -euo pipefail
skip() { echo "SKIP: $*" >&2; exit 77; }
[ $# -ge 3 ] || { echo "usage: $0 FONT LOCALE TEST [ARGS...]" >&2; exit 2; }
font=$1 locale=$2
shift 2

files() { # the files of package $1 whose names match $2
  dpkg-query -L "$1" 2>/dev/null | grep -E "$2" || true
}
case "$font" in
  noto) package=fonts-noto-cjk; wanted=$(files fonts-noto-cjk '/NotoSansCJK-(Regular|Bold)\.ttc$') ;;
  ipa) package=fonts-ipafont-gothic; wanted=$(files fonts-ipafont-gothic '/ipag\.ttf$') ;;
  ipaex) package=fonts-ipaexfont-gothic; wanted=$(files fonts-ipaexfont-gothic '/ipaexg\.ttf$') ;;
  none) package=; wanted= ;;
  *) echo "$0: unknown font $font" >&2; exit 2 ;;
esac
if [ -n "$package" ] && [ -z "$wanted" ]; then
  skip "the font is not installed (Debian: $package)"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/fonts" "$work/cache"
for f in $wanted; do
  [ -r "$f" ] || skip "$f is not readable"
  ln -s "$f" "$work/fonts/"
done
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF
export FONTCONFIG_FILE=$work/fonts.conf
unset FONTCONFIG_PATH
export KALVENA_TEST_FONT=$font

# The locale: the machine's own where compiled, else one of the script's.
name=${locale%%.*}
if [ "$name" != C ] && ! locale -a 2>/dev/null | grep -qix "$name\.utf-\?8"; then
  [ -e "/usr/share/i18n/locales/$name" ] || skip "the locale $locale is not compiled and its sources are missing (Debian: locales)"
  mkdir -p "$work/locale"
  localedef -i "$name" -f UTF-8 "$work/locale/$name.UTF-8" 2>/dev/null ||
    [ -e "$work/locale/$name.UTF-8/LC_CTYPE" ] || skip "localedef could not compile $locale"
  export LOCPATH=$work/locale
fi
unset LC_ALL LC_CTYPE LC_MESSAGES LC_NUMERIC LC_TIME LC_COLLATE LC_MONETARY LANGUAGE
export LANG=$locale
"$@"
