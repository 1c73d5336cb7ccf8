#!/usr/bin/env bash
# check-manuals.sh BUILD_DIR PAGE_HTML FACTORY_DIR: each manual is a PDF of many pages, with its
# chapter titles, a control of every module and an effect in its language, its typefaces embedded
# (a real bold Japanese face, no glyph drawn as a picture), text that extracts whole and in reading
# order (a sentence with bold Japanese words, no space between two Japanese characters), pictures
# taken from the page as built now with the factory library, and a copy in every place the programs
# look (beside the standalone programs, in each bundle's Contents/Resources).
set -uo pipefail
build=$1 page=$2 factory=$3
status=0
fail() { echo "FAIL: $*"; status=1; }

# The pictures: taken from that very page (by its bytes: another build folder may write the same
# page again later) and library, and older than the manuals that hold them.
images="$build/manual/images"
manifest="$images/shots.json"
if [ ! -f "$manifest" ]; then
  fail "no $manifest: the pictures were not taken"
else
  sum=$(sha256sum "$page" | cut -d' ' -f1)
  grep -q "\"page\": \"$sum\"" "$manifest" || fail "the pictures were taken from another page than $page"
  want=$(cd "$factory" && find . -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | LC_ALL=C sort | tr '\n' '|')
  have=$(node -e 'const m=require(process.argv[1]);process.stdout.write([...m.library.folders].sort((a,b)=>a<b?-1:a>b?1:0).join("|")+"|")' "$manifest")
  [ "$want" = "$have" ] || fail "the pictures show the folders $have, the factory library has $want"
  count=0
  for pic in "$images"/*.png; do
    count=$((count + 1))
    for lang in en ja; do
      [ "$build/manual/Morva-7-Manual-$lang.pdf" -nt "$pic" ] || fail "the $lang manual is older than $(basename "$pic")"
    done
  done
  [ "$count" -eq 12 ] || fail "$count pictures, expected 12"
fi

# A Japanese character (kana, kanji, the long vowel mark, full-width punctuation).
ja='[\p{Han}\p{Hiragana}\p{Katakana}\x{3000}-\x{303f}\x{ff01}-\x{ff60}\x{30fb}\x{30fc}]'
# The text in reading order with the lines joined: nothing between two Japanese characters, a space
# elsewhere.
joined() { pdftotext -enc UTF-8 "$1" - 2>/dev/null | perl -CSD -0777 -pe "s/(?<=$ja)\n(?=$ja)//g; s/\s+/ /g"; }

for lang in en ja; do
  pdf="$build/manual/Morva-7-Manual-$lang.pdf"
  [ -f "$pdf" ] || { fail "$pdf was not built"; continue; }
  pages=$(pdfinfo "$pdf" | sed -n 's/^Pages: *//p')
  [ "${pages:-0}" -ge 20 ] || fail "$lang: $pages pages, expected at least 20"
  text=$(pdftotext -layout "$pdf" - 2>/dev/null)
  flat=$(joined "$pdf")
  if [ "$lang" = en ]; then
    want=("Getting started with the standalone program" "The MKS-80 link" "Backing up the unit's memory"
          "Control reference" "Effect reference" "LFO-1 Rate" "Voice Assign Mode" "Ping-Pong" "Preferences")
    whole=("It has two tone parts, Upper and Lower, each a 32-voice engine."
           "it runs at a fixed tempo of 120 BPM, with the transport stopped."
           "Velmora (32)" "Pre-Delay")
  else
    want=("スタンドアロン版を使い始める" "MKS-80 との連携" "本体のメモリーをバックアップする" "コントロール一覧"
          "エフェクト一覧" "ボイス・アサイン・モード" "キー・モード" "Ping-Pong")
    # Sentences with bold words in them: a synthetic bold face would put those words elsewhere.
    whole=("アッパーとロワーの 2 つのトーン・パートを持ち、それぞれが 32 ボイスのエンジンです。"
           "パッチはアッパーとロワーの 2 つのトーンを持ちます。"
           "120 BPM の固定テンポで、トランスポートは停止したまま動きます。"
           "Velmora（32）" "Pre-Delay")
    stray=$(pdftotext -enc UTF-8 "$pdf" - 2>/dev/null | perl -CSD -ne "print if /$ja[ \t]+$ja/" | head -3)
    [ -z "$stray" ] && [ -n "$text" ] || fail "ja: a space between two Japanese characters: $stray"
  fi
  for w in "${want[@]}"; do
    grep -qF -- "$w" <<<"$text" || fail "$lang: no \"$w\" in the text"
  done
  for w in "${whole[@]}"; do
    grep -qF -- "$w" <<<"$flat" || fail "$lang: the sentence \"$w\" is not whole in the text"
  done
  fonts=$(pdffonts "$pdf")
  for f in Jost RedHatMono; do grep -q "$f" <<<"$fonts" || fail "$lang: typeface $f not embedded"; done
  if [ "$lang" = ja ]; then
    grep -q 'BIZUDPGothic-Regular' <<<"$fonts" || fail "ja: the Japanese typeface is not embedded"
    grep -q 'BIZUDPGothic-Bold' <<<"$fonts" || fail "ja: the bold Japanese typeface is not embedded"
  fi
  ! grep -q 'Type 3' <<<"$fonts" || fail "$lang: glyphs drawn as pictures (Type 3, a synthetic face): $(grep 'Type 3' <<<"$fonts" | head -2)"
  images=$(pdfimages -list "$pdf" 2>/dev/null | tail -n +3 | wc -l)
  [ "$images" -ge 5 ] || fail "$lang: $images pictures, expected the page's screenshots"
  for dir in "$build/app" "$build/vst3/Morva7.vst3/Contents/Resources" "$build/vst3/Morva7FX.vst3/Contents/Resources"; do
    cmp -s "$pdf" "$dir/Morva-7-Manual-$lang.pdf" || fail "$lang: no copy in $dir"
  done
done
[ $status -eq 0 ] && echo "manuals: both built, $(pdfinfo "$build/manual/Morva-7-Manual-en.pdf" | sed -n 's/^Pages: *//p') and $(pdfinfo "$build/manual/Morva-7-Manual-ja.pdf" | sed -n 's/^Pages: *//p') pages"
exit $status
