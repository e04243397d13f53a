#!/usr/bin/env bash
# The plug-in must define exactly one global symbol in its dynamic symbol
# table: _mod_descrip.
set -euo pipefail
lib=$1
defined=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[A-Z]$/ {print $3}' | sort)
if [ "$defined" != "_mod_descrip" ]; then
  echo "$lib exports:"; echo "$defined"; echo "expected only _mod_descrip"; exit 1
fi
echo "$lib exports only _mod_descrip"
