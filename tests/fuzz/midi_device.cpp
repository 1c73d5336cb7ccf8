// Bytes from a MIDI input device, as the MIDI system hands them to the standalone host: every
// message goes through the input callback, the device rings and the plug-in's MIDI and SysEx
// handling, then one block renders. Nothing malformed leaves on MIDI thru, and the block is finite.
// Input: messages, each a length byte (low three bits: 0..7 bytes; 0xFF: the rest of the input)
// and its bytes.
#include <vector>

#include "FuzzSupport.h"
#include "app/MidiDevices.h"
#include "plugin/framework/MidiMsg.h"
#include "tests/app/host/HostRig.h"

using mv7::fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mv7::fuzz::IsolateEnvironment();
  return 0;
}

namespace {

struct Rig {
  mv7::test::HostRig rig;
  mv7::app::IPlugAPPHost* host = nullptr;

  Rig() {
    rig.midi.SetInputPorts({"Keys"});
    rig.midi.SetOutputPorts({"Synth"});
    rig.WriteIni("[audio]\nsr=48000\n[midi]\nindev=Keys\noutdev=Synth\n");
    host = &rig.Make<mv7::plugin::Morva7>();
    Check(host->StartUp(), "the host starts");
    rig.audio.SetGrantedFrames(64);
    Check(host->ReopenAudio(), "the stream opens");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Rig r;
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t head = data[i++];
    std::size_t length = head == 0xFF ? size - i : static_cast<std::size_t>(head & 0x07);
    if (length > size - i) length = size - i;
    mv7::app::MidiDevices::OnInput(0.0, data + i, length, &r.host->Midi());
    i += length;
  }
  Check(r.rig.audio.RunCallback(64), "the callback runs");
  for (const std::vector<std::uint8_t>& m : r.rig.midi.TakeSent("Synth")) {
    Check(!m.empty() && static_cast<int>(m.size()) == ShortMidiLength(m[0]), "thru sends whole messages");
    for (std::size_t b = 1; b < m.size(); ++b) Check(m[b] < 0x80, "thru sends data bytes below 0x80");
  }
  return 0;
}
