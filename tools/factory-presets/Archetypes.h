// The sound families the recipes start from, in real units: each sets the register, the
// envelopes, the filter and the modulation its category needs, and the recipes add their own
// changes after it (a later setting of a key wins).
#pragma once

#include "tools/factory-presets/FactoryRecipes.h"

namespace mv7::factory {

Settings Join(Settings a, const Settings& b);

Settings MonoBass();       // Solo with glide, 16' saw and pulse, snappy filter envelope
Settings PolyBrass();      // slow-ish filter swell, velocity on the filter, aftertouch to the filter
Settings PolySaw();        // bright saw poly, Poly-2
Settings ElectricPiano();  // soft triangle and pulse, bell-like decay, velocity
Settings Harpsi();         // plucked pulse, short decay, no sustain
Settings Organ();          // square and pulse at two footages, gate envelope, no filter envelope
Settings MonoLead();       // Solo with glide, aftertouch vibrato, delayed vibrato
Settings Mallet();         // percussive triangle with a short decay, cross-mod optional
Settings Bell();           // cross-mod metallic partials, long decay
Settings Pad();            // slow attack, long release, PWM, chorus
Settings Strings();        // saw ensemble, slow attack, delayed vibrato, aftertouch
Settings Drum();           // noise and pitch envelope, percussive, no sustain
Settings Effect();         // a sound effect: noise, LFO and pitch envelope
Settings Wind();           // breathy woodwind: triangle or pulse, noise, slow attack, vibrato
Settings Pluck();          // plucked string: fast decay, key follow on the filter

// Effects in a slot (1..5).
Settings Reverb(int slot, const char* mode, double decaySeconds, double mix);
Settings Chorus(int slot, const char* mode, double amount);
Settings Delay(int slot, const char* division, double feedback, double mix);

}  // namespace mv7::factory
