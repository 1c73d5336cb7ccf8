// The factory sound check: every factory patch loaded the way a user loads it, played, held to
// hard bounds, levelled for browsing and drawn for a person to look at and listen to.
//
//   Measures.h, Loudness.h, Spectrum.h   the measures on samples (peak, RMS, DC, where a sound
//                                        ends, pitch, centroid, BS.1770 loudness, mono sum,
//                                        step periodicity), each tested on signals with known answers
//   HeardPitch.h                         the pitch a player hears from a held note: the low
//                                        harmonics' envelope-weighted frequency (a pair near its
//                                        louder oscillator), a bell at its strike partial; held
//                                        at A3 and C4 by the check and tuned by calibrate
//   CentreReader.h                       the centre of a held note's detuned copies over 3 s,
//                                        listed beside it (tools/factory-presets/PitchCentre.h
//                                        works it out from a patch's values where it can)
//   PitchOverTime.h                      a held note's pitch every 25 ms, smoothed over its
//                                        vibrato, and when a pitch envelope's blip is over
//   Features.h                           the feature vector, standardisation, nearest neighbours
//   Phrases.h                            the phrases by name and their key-mode placement
//   RenderDriver.h                       the real plug-in in the headless test harness: a patch
//                                        loaded by the page's loadPatch request and rendered
//   Bounds.h                             the figures of a job's renders and the hard bounds
//   Calibration.h                        "patch.volume" per kind target, the calibration table
//   Report.h, Picture.h, Wav.h           contact sheets, feature maps, CSV and WAV files
//   Jobs.h, PatchSketch.h                the jobs file, and patch documents from real-unit sketches
//   FactorySet.h, Twins.h                the factory set as jobs, and the near-twin check over it
//   main.cpp                             the mv7-factory-check command (check, calibrate, report,
//                                        sketch, twins); `make factory-report` runs its report
//
// Renders are deterministic: each starts from a new plug-in object. The render part links the
// test harness (tests/plugin/harness), so it is built only with tests.
// Tests: tests/tools/factory-check (measures, the centre, heard pitch and pitch-over-time readers,
// features, phrases; also under AddressSanitizer) and tests/tools/factory-check/patches (renders of Init
// and hand-made patches; the worst-tuned factory patches read by second readers, FactoryCentre_test.cpp
// and FactoryHeard_test.cpp; Fanfare's blip, FactoryBlip_test.cpp).
#pragma once

#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/Calibration.h"
#include "tools/factory-check/Features.h"
#include "tools/factory-check/Jobs.h"
#include "tools/factory-check/Report.h"
