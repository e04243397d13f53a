#!/usr/bin/env bash
# Opens the release package (QX_PACKAGE, the zip scripts/package wrote) and
# checks it holds exactly what users need: the module byte for byte the one
# in QX_WINDOWS_BUILD (which the Windows tests check), the guide as HTML with
# every picture it shows, the install note, the licence and the version of
# VERSION; and that the checksum beside it matches. Skips (77) without
# QX_PACKAGE.
set -uo pipefail
source_dir=$1
[ -n "${QX_PACKAGE:-}" ] || { echo "no QX_PACKAGE: the package test runs in the Windows stage of scripts/test"; exit 77; }
[ -n "${QX_WINDOWS_BUILD:-}" ] || { echo "QX_PACKAGE needs QX_WINDOWS_BUILD beside it" >&2; exit 1; }
zip=$QX_PACKAGE
failures=0
fail() { echo "package: $*" >&2; failures=$((failures + 1)); }

version=$(head -n 1 "$source_dir/VERSION")
name="qxtools-$version-win64"
[ "$(basename "$zip")" = "$name.zip" ] || fail "named $(basename "$zip"), expected $name.zip for VERSION $version"
[ -f "$zip" ] || { fail "$zip is missing"; exit 1; }
unzip -tqq "$zip" || fail "the zip does not test whole (unzip -t)"

# Exactly these entries, all in one folder.
expected=$(
  printf '%s\n' INSTALL.txt LICENSE.txt QX_cRotate.p VERSION.txt guide.html guide/guide.css
  for svg in "$source_dir"/docs/guide/*.svg; do printf 'guide/%s\n' "$(basename "$svg")"; done
)
actual=$(unzip -Z1 "$zip" | grep -v '/$')
diff <(sed "s|^|$name/|" <<<"$expected" | LC_ALL=C sort) <(LC_ALL=C sort <<<"$actual") >&2 ||
  fail "the entries differ from the expected ones (< expected, > in the zip)"

cmp -s <(unzip -p "$zip" "$name/QX_cRotate.p") "$QX_WINDOWS_BUILD/QX_cRotate.p" ||
  fail "$name/QX_cRotate.p is not the checked module $QX_WINDOWS_BUILD/QX_cRotate.p"
[ "$(unzip -p "$zip" "$name/VERSION.txt")" = "$version" ] || fail "VERSION.txt does not hold $version"
cmp -s <(unzip -p "$zip" "$name/LICENSE.txt") "$source_dir/LICENSE" || fail "LICENSE.txt is not the tree's LICENSE"
unzip -p "$zip" "$name/INSTALL.txt" | grep -q "qxtools $version " || fail "INSTALL.txt does not name version $version"
unzip -p "$zip" "$name/INSTALL.txt" | grep -q "certutil -hashfile $name.zip SHA256" ||
  fail "INSTALL.txt does not say how to check $name.zip on Windows"
unzip -p "$zip" "$name/INSTALL.txt" | grep -q "sha256sum -c $name.zip.sha256" ||
  fail "INSTALL.txt does not say how to check $name.zip on Linux"
! unzip -p "$zip" "$name/INSTALL.txt" | grep -q "@VERSION@" || fail "INSTALL.txt still holds @VERSION@"
grep -q "MIT License" "$source_dir/LICENSE" && grep -q "Copyright (c) 2026 the qxtools developers" "$source_dir/LICENSE" ||
  fail "LICENSE is not the MIT licence of the qxtools developers"

# The guide shows only pictures the zip holds, and the pictures the tree keeps;
# it names the package's own files, links only to what the package holds.
html=$(unzip -p "$zip" "$name/guide.html")
grep -q "$name.zip" <<<"$html" || fail "guide.html does not name $name.zip"
! grep -q "qxtools-VERSION" <<<"$html" || fail "guide.html names qxtools-VERSION, not $name"
for link in $(grep -o '<a href="[^"#][^"]*"' <<<"$html" | sed 's/<a href="//; s/"$//' | grep -v '^[a-z][a-z0-9+.-]*:' | LC_ALL=C sort -u); do
  grep -qx "$name/$link" <<<"$actual" || fail "guide.html links to $link, which the zip lacks"
done
shown=$(grep -o '<img src="[^"]*"' <<<"$html" | sed 's/<img src="//; s/"$//' | LC_ALL=C sort -u)
for picture in $shown; do
  grep -qx "$name/$picture" <<<"$actual" || fail "guide.html shows $picture, which the zip lacks"
  cmp -s <(unzip -p "$zip" "$name/$picture") "$source_dir/docs/$picture" || fail "$picture differs from docs/$picture"
done
[ "$(wc -l <<<"$shown")" -eq "$(ls "$source_dir"/docs/guide/*.svg | wc -l)" ] || fail "guide.html does not show every picture"

(cd "$(dirname "$zip")" && sha256sum --quiet -c "$name.zip.sha256") || fail "the checksum file does not match the zip"
[ "$failures" -eq 0 ] && echo "package $name.zip: $(wc -l <<<"$actual") files, module as checked, checksum matches"
exit $((failures > 0))
