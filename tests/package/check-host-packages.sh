#!/usr/bin/env bash
# Opens the host packages that scripts/package wrote in QX_HOST_PACKAGES
# (dist/): qxhost-VERSION-linux-x86_64.tar.gz and qxhost-VERSION-win64.zip.
# Checks each holds exactly qxhost, the module, qxhost.html, the install
# note and the licence in one folder, that its checksum file matches, that
# it is written the reproducible way (fixed times, sorted entries, owner 0
# with no names, a gzip header without name or time), that the page names
# no file of the source tree, and runs a script, a batch and a batch over a
# show's tree with the shipped programs: the Linux one here (also through
# a link on PATH), the Windows one under wine (in QX_WINDOWS_BUILD's wine
# prefix, as the Windows stage runs it). Skips (77) without QX_HOST_PACKAGES.
set -uo pipefail
source_dir=$1
[ -n "${QX_HOST_PACKAGES:-}" ] || { echo "no QX_HOST_PACKAGES: the host packages are checked in the Windows stage of scripts/test"; exit 77; }
[ -n "${QX_WINDOWS_BUILD:-}" ] || { echo "QX_HOST_PACKAGES needs QX_WINDOWS_BUILD beside it" >&2; exit 1; }
dist=$QX_HOST_PACKAGES
version=$(head -n 1 "$source_dir/VERSION")
linux="qxhost-$version-linux-x86_64"
windows="qxhost-$version-win64"
failures=0
fail() { echo "host packages: $*" >&2; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for archive in "$linux.tar.gz" "$windows.zip"; do
  [ -f "$dist/$archive" ] || { fail "$dist/$archive is missing"; exit 1; }
  (cd "$dist" && sha256sum --quiet -c "$archive.sha256") || fail "$archive.sha256 does not match $archive"
done

# The tar: entries sorted, all of 2000-01-01, owner and group 0 with no names.
listing=$(tar -tvzf "$dist/$linux.tar.gz" --numeric-owner --full-time)
names=$(tar -tzf "$dist/$linux.tar.gz")
[ "$names" = "$(LC_ALL=C sort <<<"$names")" ] || fail "$linux.tar.gz: entries not in sorted order"
awk '$2 != "0/0" || $4 != "2000-01-01" || $5 != "00:00:00" { bad = 1; print "  " $0 } END { exit bad }' <<<"$listing" >&2 ||
  fail "$linux.tar.gz: entries with another owner or time (above)"
tar -tvzf "$dist/$linux.tar.gz" | grep -q root && fail "$linux.tar.gz names an owner"
# gzip: no original name (flag bit 3) and a zero time (bytes 4-7).
header=$(head -c 8 "$dist/$linux.tar.gz" | od -An -tu1 | tr -s ' ')
[ "$(cut -d' ' -f5 <<<"$header")" -eq 0 ] && [ "$(cut -d' ' -f6- <<<"$header")" = "0 0 0 0" ] ||
  fail "$linux.tar.gz: the gzip header holds a name or a time ($header)"
[ "$names" = "$(printf '%s/\n%s/INSTALL.txt\n%s/LICENSE.txt\n%s/QX_cRotate.p\n%s/qxhost\n%s/qxhost.html' "$linux" "$linux" "$linux" "$linux" "$linux" "$linux")" ] ||
  fail "$linux.tar.gz: the entries differ from the expected ones: $names"

# The zip: the same five files, sorted, of 2000-01-01, without extra fields.
unzip -tqq "$dist/$windows.zip" || fail "$windows.zip does not test whole (unzip -t)"
entries=$(unzip -Z1 "$dist/$windows.zip")
[ "$entries" = "$(printf '%s/INSTALL.txt\n%s/LICENSE.txt\n%s/QX_cRotate.p\n%s/qxhost.exe\n%s/qxhost.html' "$windows" "$windows" "$windows" "$windows" "$windows")" ] ||
  fail "$windows.zip: the entries differ from the expected ones: $entries"
unzip -Z -l "$dist/$windows.zip" | grep -E '^[-d]' | grep -v ' 00-Jan-01 00:00 ' >&2 && fail "$windows.zip: entries of another time"
cmp -s <(unzip -p "$dist/$windows.zip" "$windows/qxhost.exe") "$QX_WINDOWS_BUILD/qxhost.exe" ||
  fail "$windows/qxhost.exe is not the checked build's"
cmp -s <(unzip -p "$dist/$windows.zip" "$windows/QX_cRotate.p") "$QX_WINDOWS_BUILD/QX_cRotate.p" ||
  fail "$windows/QX_cRotate.p is not the checked build's"

tar -xzf "$dist/$linux.tar.gz" -C "$work"
unzip -q "$dist/$windows.zip" -d "$work"
for dir in "$linux" "$windows"; do
  cmp -s "$work/$dir/LICENSE.txt" "$source_dir/LICENSE" || fail "$dir/LICENSE.txt is not the tree's LICENSE"
  grep -q "<title>qxhost $version, the headless host</title>" "$work/$dir/qxhost.html" || fail "$dir/qxhost.html has not its title"
  grep -q 'id="batch-runs"' "$work/$dir/qxhost.html" || fail "$dir/qxhost.html lacks the section Batch runs"
  # The page names what the package holds, not the source tree's files.
  tree_paths=$(sed 's/<[^>]*>//g' "$work/$dir/qxhost.html" |
    grep -oE '\b(build|build-[a-z]+|tests|scripts|examples|qxhost|module|docs|web|bench|cmake|tools|commands|panels|math|scene)/[A-Za-z0-9_.*-]+' | sort -u)
  [ -z "$tree_paths" ] || fail "$dir/qxhost.html names files of the source tree: $(tr '\n' ' ' <<<"$tree_paths")"
  grep -q "sha256sum -c $dir" "$work/$dir/INSTALL.txt" || fail "$dir/INSTALL.txt lacks the checksum step"
done

# The shipped programs run a script with the module beside them, and a batch.
cat >"$work/ship.qxs" <<'EOF'
null Hand
position Hand 1 2 3
null Box
select Hand
run QX_vCopy_MemVec
select Box
run QX_vPaste_wPos
expect world Box 1 2 3
save "scene.lws"
EOF
printf 'print world Box\n' >"$work/check.qxs"
printf 'position Box 4 5 6\n' >"$work/tree.qxs"
export WINEPREFIX=${WINEPREFIX:-$QX_WINDOWS_BUILD/wine-prefix} WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
for dir in "$linux" "$windows"; do
  if [ "$dir" = "$linux" ]; then host=("$work/$dir/qxhost"); else host=(wine "$work/$dir/qxhost.exe"); fi
  run() { (cd "$work" && timeout -k 5 120 "${host[@]}" "$@"); }
  [ "$(run --version)" = "qxhost $version" ] || fail "$dir: qxhost --version does not say qxhost $version"
  rm -rf "$work/out" "$work/scene.lws"
  run --log ship.log ship.qxs || fail "$dir: ship.qxs failed: $(cat "$work/ship.log")"
  grep -q 'status QX_vPaste_wPos 0' "$work/ship.log" || fail "$dir: the shipped module did not paste"
  run batch -j 2 --out-dir out --script check.qxs scene.lws 2>"$work/batch.err" || fail "$dir: the batch failed: $(cat "$work/batch.err")"
  [ "$(head -n 1 "$work/out/scene.lws.log" 2>/dev/null)" = 'world "Box" 1 2 3' ] || fail "$dir: the batch did not log the pasted world position"
  # A show's tree: folders mirrored, a summary, and a resumed batch that skips them all.
  rm -rf "$work/show" "$work/tree" "$work/tree.jsonl"
  mkdir -p "$work/show/seq1/sh010" "$work/show/seq2/sh010"
  cp "$work/scene.lws" "$work/show/seq1/sh010/layout.lws"
  cp "$work/scene.lws" "$work/show/seq2/sh010/layout.lws"
  run batch --root show --out-dir tree --summary tree.jsonl --script tree.qxs show 2>"$work/batch.err" ||
    fail "$dir: the batch over a tree failed: $(cat "$work/batch.err")"
  [ -f "$work/tree/seq1/sh010/layout.lws" ] && [ -f "$work/tree/seq2/sh010/layout.lws.log" ] ||
    fail "$dir: the batch over a tree did not mirror its folders: $(cd "$work" && find tree | tr '\n' ' ')"
  grep -q '"saved":2,' "$work/tree.jsonl" || fail "$dir: the summary does not count two saved scenes: $(cat "$work/tree.jsonl")"
  run batch --resume --root show --out-dir tree --script tree.qxs show 2>"$work/batch.err"
  grep -q 'batch: 2 scenes, 0 saved, 0 failed, 2 skipped' "$work/batch.err" ||
    fail "$dir: the resumed batch did not skip the saved scenes: $(cat "$work/batch.err")"
done

# Through a link on PATH, the Linux program still finds the module beside its own file.
mkdir -p "$work/bin"
ln -s "$work/$linux/qxhost" "$work/bin/qxhost"
(cd "$work" && PATH="$work/bin:$PATH" qxhost --log linked.log ship.qxs) ||
  fail "$linux: qxhost through a link on PATH did not load its module: $(cat "$work/linked.log" 2>/dev/null)"

[ "$failures" -eq 0 ] && echo "host packages $linux.tar.gz, $windows.zip: as expected, reproducible, and they run"
exit $((failures > 0))
