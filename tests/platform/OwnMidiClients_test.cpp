// This process's own MIDI ports are known by their client while an object holds it: exact client
// names, JACK's numbered copies of a taken name, the ALSA sequencer's address suffix; a prefix,
// another program's client or a library's generic name is not ours.
#include <gtest/gtest.h>

#include <memory>

#include "platform/OwnMidiClients.h"

using mv7::platform::IsOwnMidiPort;
using mv7::platform::OwnMidiClient;

TEST(OwnMidiClients, PortsOfTheClientsThisProcessHoldsAndNoOthers) {
  EXPECT_FALSE(IsOwnMidiPort("Morva-7 MIDI in:in")) << "nothing held yet";
  auto in = std::make_unique<OwnMidiClient>("Morva-7 MIDI in");
  auto second = std::make_unique<OwnMidiClient>("Morva-7 MIDI in");
  const OwnMidiClient link("Morva-7 link");
  struct Case {
    const char* port;
    bool own;
  };
  const Case cases[] = {
      {"Morva-7 MIDI in:in", true},
      {"Morva-7 MIDI in-01:in", true},  // JACK's second client of that name
      {"Morva-7 link:link out", true},
      {"Morva-7 link:link in 130:0", true},  // an ALSA sequencer address
      {"Morva-7 MIDI in-x:in", false},
      {"Morva-7 MIDI in-:in", false},
      {"Morva-7 MIDI:in", false},                     // a prefix of ours is another client
      {"Morva-7-FX link:link in", false},             // the effect program is another process
      {"RtMidi Output Client:RtMidi Output", false},  // a library's name says nothing
      {"Morva-7 link", false},                        // no client part
      {":in", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOwnMidiPort(c.port), c.own) << c.port;

  // Counted: the name stays ours until its last object has gone.
  in.reset();
  EXPECT_TRUE(IsOwnMidiPort("Morva-7 MIDI in:in"));
  second.reset();
  EXPECT_FALSE(IsOwnMidiPort("Morva-7 MIDI in:in"));
  EXPECT_TRUE(IsOwnMidiPort("Morva-7 link:link out"));
}
