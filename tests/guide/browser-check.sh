#!/usr/bin/env bash
# Opens every HTML page of a folder in headless chromium: takes a screenshot
# of each (PAGE.png in the output folder) and fails when it is blank, when a
# picture does not load or when an internal link (an anchor, or a file
# beside the page) leads nowhere. Usage: browser-check.sh HTML_DIR OUT_DIR
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 HTML_DIR OUT_DIR" >&2; exit 2; }
html=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
browser=$(command -v chromium || true)
[ -n "$browser" ] || { echo "browser-check: chromium is not installed" >&2; exit 2; }

flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --hide-scrollbars --virtual-time-budget=10000)
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)

# One browser run, bounded in time, with a profile of its own.
browse() {
  local profile
  profile=$(mktemp -d)
  timeout -k 5 90 "$browser" "${flags[@]}" --user-data-dir="$profile" "$@" 2>>"$out/chromium.log"
  local status=$?
  rm -rf "$profile"
  return $status
}

failed=0
shopt -s nullglob
pages=("$html"/*.html)
[ ${#pages[@]} -gt 0 ] || { echo "browser-check: no HTML page in $1" >&2; exit 1; }
: >"$out/chromium.log"
for page in "${pages[@]}"; do
  name=$(basename "$page" .html)
  browse --window-size=1280,2000 --screenshot="$out/$name.png" "file://$page" >/dev/null ||
    { echo "browser-check: $name.html: the screenshot run failed (see $out/chromium.log)" >&2; failed=1; continue; }
  # A blank 1280 x 2000 page compresses to about 9 KB; the guide's first screen to hundreds.
  size=$(stat -c %s "$out/$name.png" 2>/dev/null || echo 0)
  [ "$size" -ge 20000 ] || { echo "browser-check: $name.html: the screenshot is blank or missing ($size bytes)" >&2; failed=1; }

  # The check runs in a copy of the page beside it, so relative links resolve alike.
  probe="$html/.check-$name.html"
  { sed 's|</body>||' "$page"; printf '<script>\n'; cat "$here/page-check.js"; printf '</script>\n</body>\n'; } >"$probe"
  report=$(browse --dump-dom "file://$probe" | sed -n '/page-check-begin/,/page-check-end/p') || true
  rm -f "$probe"
  if ! grep -q page-check-end <<<"$report"; then
    echo "browser-check: $name.html: the page check did not run (see $out/chromium.log)" >&2; failed=1; continue
  fi
  images=$(grep -c '^image ' <<<"$report" || true)
  anchors=$(grep -c '^anchor ' <<<"$report" || true)
  while read -r kind target; do
    case "$kind" in
      broken-image) echo "browser-check: $name.html: picture $target does not load" >&2; failed=1 ;;
      dangling-anchor) echo "browser-check: $name.html: link $target leads to no heading" >&2; failed=1 ;;
      file-link)
        file=${target%%#*}
        [ -e "$html/$file" ] || { echo "browser-check: $name.html: link $target leads to no file" >&2; failed=1; } ;;
    esac
  done <<<"$report"
  echo "browser-check: $name.html: $images pictures loaded, $anchors links checked, screenshot $out/$name.png"
done
exit $failed
