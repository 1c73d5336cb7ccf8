#!/usr/bin/env bash
# The test runner's skip check on CTest logs: with CI set, a skipped test that is not on the
# runner's list fails the run and is named; listed skips and logs without skips pass; without
# CI nothing fails.
set -euo pipefail
project=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$TMPDIR" "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }
check() { "$project/tools/run-tests" --check-skips "$1" > "$work/out" 2>&1; }

cat > "$work/clean.log" <<'LOG'
100% tests passed, 0 tests failed out of 3
LOG
cat > "$work/allowed.log" <<'LOG'
100% tests passed, 0 tests failed out of 3

The following tests did not run:
	 80 - dsp_voice.LaneMathAvx512.Exp2ExpAndLog2GiveTheScalarBits (Skipped)
	 70 - dsp_voice.LadderPaths.Avx2MatchesScalarBitForBit (Skipped)
LOG
cat > "$work/locale.log" <<'LOG'
100% tests passed, 0 tests failed out of 3

The following tests did not run:
	 70 - dsp_voice.LadderPaths.Avx2MatchesScalarBitForBit (Skipped)
	212 - app.StandaloneSettings.DecimalCommaLocaleDoesNotChangeTheFile (Skipped)
LOG

export CI=true
check "$work/clean.log" || fail "no skips, yet refused: $(cat "$work/out")"
check "$work/allowed.log" || fail "listed skips refused: $(cat "$work/out")"
grep -q "no AVX-512" "$work/out" || fail "a listed skip is not shown with its reason: $(cat "$work/out")"
if check "$work/locale.log"; then fail "an unlisted skip passed on CI"; fi
grep -q "skipped app.StandaloneSettings.DecimalCommaLocaleDoesNotChangeTheFile: not allowed" "$work/out" ||
  fail "the unlisted skip is not named: $(cat "$work/out")"
if grep -q "LadderPaths.*not allowed" "$work/out"; then fail "a listed skip was refused"; fi

unset CI
check "$work/locale.log" || fail "off CI a skip must not fail the run: $(cat "$work/out")"
echo "skip check test passed"
