#!/usr/bin/env bash
# check-manuals.sh BUILD_DIR: each manual is a PDF of many pages, with its chapter titles, a control of
# every module and an effect in its language, its typefaces embedded, and a copy in every place the
# programs look (beside the standalone programs, in each bundle's Contents/Resources).
set -uo pipefail
build=$1
status=0
fail() { echo "FAIL: $*"; status=1; }

for lang in en ja; do
  pdf="$build/manual/Morva-7-Manual-$lang.pdf"
  [ -f "$pdf" ] || { fail "$pdf was not built"; continue; }
  pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
  [ "${pages:-0}" -ge 20 ] || fail "$lang: $pages pages, expected at least 20"
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  if [ "$lang" = en ]; then
    want=("Getting started with the standalone program" "The MKS-80 link" "Backing up the unit's memory"
          "Control reference" "Effect reference" "LFO-1 Rate" "Voice Assign Mode" "Ping-Pong" "Preferences")
  else
    want=("スタンドアロン版を使い始める" "MKS-80 との連携" "本体のメモリーをバックアップする" "コントロール一覧"
          "エフェクト一覧" "ボイス・アサイン・モード" "キー・モード" "Ping-Pong")
  fi
  for w in "${want[@]}"; do
    grep -qF -- "$w" <<<"$text" || fail "$lang: no \"$w\" in the text"
  done
  fonts=$(pdffonts "$pdf")
  for f in Jost RedHatMono; do grep -q "$f" <<<"$fonts" || fail "$lang: typeface $f not embedded"; done
  [ "$lang" = ja ] && { grep -q IPAGothic <<<"$fonts" || fail "ja: no Japanese typeface embedded"; }
  images=$(pdfimages -list "$pdf" 2>/dev/null | tail -n +3 | wc -l)
  [ "$images" -ge 5 ] || fail "$lang: $images pictures, expected the page's screenshots"
  for dir in "$build/app" "$build/vst3/Morva7.vst3/Contents/Resources" "$build/vst3/Morva7FX.vst3/Contents/Resources"; do
    cmp -s "$pdf" "$dir/Morva-7-Manual-$lang.pdf" || fail "$lang: no copy in $dir"
  done
done
[ $status -eq 0 ] && echo "manuals: both built, $(pdfinfo "$build/manual/Morva-7-Manual-en.pdf" | sed -n 's/^Pages: *//p') and $(pdfinfo "$build/manual/Morva-7-Manual-ja.pdf" | sed -n 's/^Pages: *//p') pages"
exit $status
