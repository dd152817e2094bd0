#!/usr/bin/env bash
# install_check.sh BUILD_DIR HELP_LOOKUP: installs the build into a temporary prefix and
# checks what a desktop user gets, then builds the Debian package and checks it.
set -euo pipefail
build=$1
lookup=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
id=org.kalvena.Kalvena
for f in bin/kalvena share/kalvena/morvel.hlp share/applications/$id.desktop \
         share/icons/hicolor/32x32/apps/$id.png share/icons/hicolor/scalable/apps/$id.svg \
         share/metainfo/$id.metainfo.xml; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
[ -x "$prefix/bin/kalvena" ] || fail "kalvena is not executable"

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null
grep -q "^Icon=$id\$" "$prefix/share/applications/$id.desktop" || fail "desktop entry names another icon"
grep -q "<id>$id</id>" "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo has another id"
size=$(od -An -tx1 -j16 -N8 "$prefix/share/icons/hicolor/32x32/apps/$id.png" | tr -d ' \n')
[ "$size" = 0000002000000020 ] || fail "the bitmap icon is not 32 x 32"

found=$("$lookup" "$prefix/bin")
[ "$found" = "$prefix/share/kalvena" ] || fail "the installed program looks for its help in $found"

(cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
deb=$(ls "$work"/package/kalvena_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libgmp10; do
  case "$depends" in *"$lib"*) ;; *) fail "package does not depend on $lib: $depends" ;; esac
done
case "$(dpkg-deb -f "$deb" Recommends)" in *fonts-noto-cjk*) ;; *) fail "package recommends no Japanese font" ;; esac
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/kalvena ./usr/share/kalvena/morvel.hlp ./usr/share/applications/$id.desktop; do
  grep -qF " $f" <<<"$contents" || fail "package lacks $f"
done
echo "installed files, desktop entry, metainfo, help lookup and package: ok"
