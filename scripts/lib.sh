# Shared by the scripts: install missing Debian packages, find the project.
# shellcheck shell=bash
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${QX_JOBS:-$(nproc 2>/dev/null || echo 2)}

say() { printf '== %s\n' "$*" >&2; }

# ensure_packages PKG...: installs those not installed yet (apt-get update first).
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

base_packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev binutils nlohmann-json3-dev)
fuzz_packages=(clang libclang-rt-14-dev)
windows_packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 nlohmann-json3-dev)
web_packages=(emscripten nodejs node-acorn nlohmann-json3-dev libfmt-dev)

# emscripten builds its system libraries once, into build-web/emcache (not
# into the read-only cache Debian ships); its optimizer finds Debian's acorn.
web_environment() {
  export EM_CACHE="$root/build-web/emcache" EM_FROZEN_CACHE="" EMCC_CORES="$jobs"
  export NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
  mkdir -p "$EM_CACHE"
}

# npm_install: web/package.json's packages, as web/package-lock.json pins
# them, into build-web/npm/node_modules (once for each lock file).
npm_install() {
  local dir="$root/build-web/npm"
  # Debian's nodejs leaves npm to a package of its own; other builds bring it.
  command -v npm >/dev/null || ensure_packages npm
  mkdir -p "$dir"
  if ! cmp -s "$root/web/package-lock.json" "$dir/package-lock.json" || [ ! -d "$dir/node_modules" ]; then
    say "npm ci (web/package-lock.json) in build-web/npm"
    cp "$root/web/package.json" "$root/web/package-lock.json" "$dir/"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
}

# assemble_playground: build-web/playground/, every file the page loads.
assemble_playground() {
  npm_install
  local out="$root/build-web/playground" three="$root/build-web/npm/node_modules/three"
  say "assembling build-web/playground"
  rm -rf "$out"
  mkdir -p "$out/vendor"
  cp "$root"/web/*.html "$root"/web/*.js "$root"/web/*.css "$out/"
  cp "$root/build-web/wasm/qxplayground.js" "$root/build-web/wasm/qxplayground.wasm" "$out/"
  cp "$three/build/three.module.js" "$three/build/three.core.js" "$out/vendor/"
  cp "$three/LICENSE" "$out/vendor/three-LICENSE.txt"
  # index.html takes plain scripts, which a page opened from the disk runs
  # (a module or a fetch there is refused): the page's modules bundled with
  # three.js, and the WebAssembly as base64.
  (cd "$out" && "$root/build-web/npm/node_modules/.bin/esbuild" playground.js --bundle --format=iife \
    --alias:three=./vendor/three.module.js --define:import.meta.url=document.baseURI \
    --outfile=playground.bundle.js --log-level=warning)
  { printf '// qxplayground.wasm as base64, for a page opened from the disk.\nglobalThis.qxPlaygroundWasm = "'
    base64 -w0 "$out/qxplayground.wasm"
    printf '";\n'; } >"$out/qxplayground-wasm.js"
}

# configure DIR [cmake args...]: configure (once) and build DIR.
configure_and_build() {
  local dir=$1; shift
  say "building $dir"
  cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
  cmake --build "$root/$dir" -j "$jobs"
}
