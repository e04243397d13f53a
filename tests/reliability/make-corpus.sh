#!/usr/bin/env bash
# make-corpus.sh DIR: writes large seeds for the fuzz targets into
# DIR/<target>/ (LwsReader, ScriptParser, HostScript): scenes and scripts of
# hundreds to thousands of items and keys, deep chains and wide selections,
# so the long runs start from files far larger than the committed seeds.
set -euo pipefail
out=$1
mkdir -p "$out/LwsReader" "$out/ScriptParser" "$out/HostScript"

# A scene of N objects and bones, each parented to the one before it, with
# K keys on every channel (some at negative and repeated times).
scene() {
  awk -v n="$1" -v k="$2" 'BEGIN {
    print "LWSC\n5\n\nFirstFrame 1\nLastFrame 200\nFrameStep 1\nCurrentFrame 3\nFramesPerSecond 24\n"
    for (i = 0; i < n; i++) {
      printf "LoadObjectLayer 1 %x parts/p%d.lwo\nObjectMotion\nNumChannels 9\n", 268435456 + i, i
      for (c = 0; c < 9; c++) {
        printf "Channel %d\n{ Envelope\n  %d\n", c, k
        for (j = 0; j < k; j++) printf "  Key %g %g 0 0 0 0 0 0 0\n", (c >= 6 ? 1 : 0) + (i + j + c) % 7 * 0.5, (j - k / 2) * 0.25
        print "  Behaviors 1 1\n}"
      }
      if (i % 5 == 1) print "PivotPosition 0.5 0 -1\nPivotRotation 10 0 90"
      if (i > 0) printf "ParentItem %x\n", 268435456 + i - 1
      print ""
    }
  }'
}
scene 120 8 >"$out/LwsReader/wide-keys.lws"
scene 600 1 >"$out/LwsReader/deep-chain.lws"

# Scripts: a chain of N nulls with keys, the deepest and every tenth item
# selected, every command run and each tool dragged on it.
script() {
  awk -v n="$1" 'BEGIN {
    print "null C0"
    for (i = 1; i < n; i++) printf "null C%d parent C%d\nposition C%d %g 0.5 -1\nrotation C%d %d 5 0\n", i, i - 1, i, i % 3, i, i % 90
    for (t = -3; t < n / 10; t++) printf "time %g\nposition C%d %d 1 0\n", t * 0.5, t < 0 ? 0 : t, t
    sel = "select"
    for (i = 0; i < n; i += 10) sel = sel " C" i
    print sel " C" (n - 1)
    split("QX_cRotate_MemItem QX_vCopy_MemVec QX_vPaste_Pos QX_vPaste_Rot QX_vPaste_Scl QX_vPaste_pPos QX_vPaste_pRot QX_vPaste_wPos", cmds, " ")
    for (c in cmds) print "run " cmds[c]
    split("QX_cRotate QX_cMove QX_vMove QX_sMove", tools, " ")
    for (t in tools) {
      print "tool " tools[t] "\ndown"
      for (h = 0; h < 3; h++) printf "adjust %d by 0.5 1 -1\n", h
      print "draw 0\ndraw 1\ndrop"
    }
    print "save \"big.lws\"\nload \"big.lws\""
  }'
}
script 200 >"$out/HostScript/chain-200.qxs"
script 2000 >"$out/ScriptParser/chain-2000.qxs"
cp "$out/HostScript/chain-200.qxs" "$out/ScriptParser/"
