// The link's side of the plug-in for the dump harnesses: a Morva7 with both link ports open on a
// unit of the fake MIDI system, a link clock the harness moves, and the page's results and what
// reached the unit read back.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "mkslink/MidiPortIo.h"
#include "plugin/Morva7.h"
#include "plugin/harness/PageScripts.h"
#include "presets/PresetActions.h"

namespace mv7::fuzz {

class LinkRig {
 public:
  static constexpr const char* kUnitOut = "Unit:out 1";
  static constexpr const char* kUnitIn = "Unit:in 1";
  using Bytes = std::vector<std::uint8_t>;

  LinkRig() {
    mRig.Harness().MidiPorts().SetInputPorts({kUnitOut});
    mRig.Harness().MidiPorts().SetOutputPorts({kUnitIn});
    mRig.Harness().OpenEditor();
    M().MidiPortSelect(std::string(R"({"direction":"in","name":")") + kUnitOut + "\"}");
    M().MidiPortSelect(std::string(R"({"direction":"out","name":")") + kUnitIn + "\"}");
    M().SetLinkClock([this] { return mNowMs; });
    Tick();
    Check(M().LinkPorts().IsInOpen() && M().LinkPorts().IsOutOpen(), "the link's ports open");
  }

  plugin::Morva7& M() { return mRig.M(); }
  void Deliver(const Bytes& message) { mRig.Harness().MidiPorts().Deliver(kUnitOut, message); }
  void Action(const nlohmann::json& request) { M().HandlePresetAction(request.dump()); }
  void Tick(std::int64_t advanceMs = 20) {
    mNowMs += advanceMs;
    mRig.Harness().Tick();
  }
  std::int64_t NowMs() const { return mNowMs; }
  // What reached the unit since the last call.
  std::vector<Bytes> TakeSent() { return mRig.Harness().MidiPorts().TakeSent(kUnitIn); }
  // The page's preset-action results since the last call.
  std::vector<nlohmann::json> Results() {
    std::vector<nlohmann::json> out;
    for (const test::PageMessage& m : test::MessagesIn(mRig.Harness().TakeScripts()))
      if (m.msgTag == presets::kPresetActionResultTag) out.push_back(nlohmann::json::parse(m.Text()));
    return out;
  }

 private:
  MorvaRig mRig;
  std::int64_t mNowMs = 1000;
};

inline LinkRig::Bytes Short(std::uint8_t op, std::uint8_t unit) { return {0xF0, 0x41, op, unit, 0x20, 0xF7}; }
inline LinkRig::Bytes FileHeader(std::uint8_t op, std::uint8_t unit) {
  return {0xF0, 0x41, op, unit, 0x20, 'M', 'K', 'S', '-', '8', '0', 0x00, 0xF7};
}

}  // namespace mv7::fuzz
