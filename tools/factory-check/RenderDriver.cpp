#include "tools/factory-check/RenderDriver.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "params/ParamId.h"
#include "plugin/Morva7.h"
#include "plugin/PluginInstance.h"
#include "plugin/harness/PageScripts.h"
#include "plugin/harness/PluginHarness.h"
#include "presets/EmbeddedInitPatch.h"
#include "presets/PresetActions.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetPaths.h"

namespace mv7::factorycheck {

namespace {

constexpr double kQuietSeconds = 0.5;
constexpr double kQuietSecondsWithDelay = 2.6;  // the delay's line is 2.5 s long
constexpr int kDelayType = 4;
constexpr double kProbeSeconds = 0.8;
constexpr int kMaxSettleBlocks = 200;  // far longer than any mute gap

// One new plug-in object with its editor open (the page's replies arrive as scripts).
class Session {
 public:
  Session() : mHarness([](const iplug::InstanceInfo& info) { return plugin::CreatePluginInstance(info); }) {
    TimeInfo time;
    time.tempo = kTempo;
    mHarness.Processor().SetTimeInfo(time);
    mHarness.Reset(kRate, kBlockFrames);
    mHarness.OpenEditor();
    mHarness.Tick();
    mHarness.TakeScripts();
  }

  // The load's error message, empty when it answered "ok".
  std::string Load(const std::string& path) {
    mHarness.TakeScripts();
    mHarness.Plugin<plugin::Morva7>().HandlePresetAction(
        nlohmann::json{{"operation", "loadPatch"}, {"path", path}}.dump());
    for (const test::PageMessage& m : test::MessagesIn(mHarness.TakeScripts())) {
      if (m.msgTag != presets::kPresetActionResultTag) continue;
      const nlohmann::json reply = nlohmann::json::parse(m.Text(), nullptr, false);
      if (reply.value("status", "") != "ok") return reply.value("message", "load refused");
      SettleLoad();
      return {};
    }
    return "no reply to the load";
  }

  // Renders through the load's mute gap, at whose end the load's notes-off and effect reset
  // land, so the phrase starts on the loaded patch as a player's first key would.
  void SettleLoad() {
    plugin::Morva7& m = mHarness.Plugin<plugin::Morva7>();
    for (int block = 0; block < kMaxSettleBlocks && m.MuteGapRemaining() > 0; ++block)
      mHarness.RenderBlocks(1);
    mHarness.RenderBlocks(1);
  }

  double Real(int index) { return mHarness.Api().ParamAt(index)->Value(); }
  int KeyMode() { return static_cast<int>(Real(params::KeyMode)); }
  int SplitPoint() { return static_cast<int>(Real(params::SplitPoint)); }

  void Mute(bool upper) {
    mHarness.SetParamFromUI(params::VCALevel + (upper ? 0 : params::kToneParamCount), 0.0);
  }

  // One oscillator alone in both parts: the mixer all the way to it.
  void Alone(int vco) {
    for (int part = 0; part < 2; ++part)
      mHarness.SetParamFromUI(params::VCOMix + part * params::kToneParamCount, vco == 1 ? 0.0 : 1.0);
  }

  bool Sounding() {
    plugin::Morva7& m = mHarness.Plugin<plugin::Morva7>();
    return m.Upper().ActiveVoiceCount() > 0 || m.Lower().ActiveVoiceCount() > 0 || m.ArpSoundingCount() > 0;
  }

  double QuietSeconds() {
    for (int s = 0; s < params::kNumEffectSlots; ++s) {
      if (static_cast<int>(Real(params::SlotTypeIndex(s))) == kDelayType &&
          Real(params::SlotBypassIndex(s)) < 0.5)
        return kQuietSecondsWithDelay;
    }
    return kQuietSeconds;
  }

  // Plays the events from frame 0 for `seconds`, whatever sounds then.
  void PlayFor(const std::vector<TimedMidi>& events, double seconds) {
    for (const TimedMidi& e : events) mHarness.PushMidi(MidiMsg::Make(e.status, e.data1, e.data2, 0));
    mHarness.RenderBlocks(static_cast<int>(seconds * kRate / kBlockFrames));
  }

  // Plays the events from frame 0 of a fresh output until silence (see the header), or with
  // `untilSilence` false only until the phrase's last note-off: a probe's measures end there.
  Render Play(const std::vector<TimedMidi>& events, const Phrase& phrase, bool untilSilence = true) {
    mHarness.ClearOutput();
    const std::int64_t start = mHarness.FramesRendered();
    const auto frames = [](double s) { return static_cast<std::int64_t>(std::llround(s * kRate)); };
    const std::int64_t lastEvent = events.empty() ? 0 : events.back().frame;
    const std::int64_t lastOff = frames(phrase.LastNoteOff());
    const std::int64_t limit = std::max(lastEvent, lastOff) + frames(kMaxTailSeconds + QuietSeconds());
    const std::int64_t quiet = frames(QuietSeconds());
    Render r;
    r.rate = kRate;
    r.heldFrom = static_cast<std::size_t>(frames(phrase.heldFrom));
    r.heldTo = static_cast<std::size_t>(frames(phrase.heldTo));
    r.lastNoteOff = static_cast<std::size_t>(lastOff);
    std::size_t next = 0;
    std::int64_t lastLoud = 0;
    for (;;) {
      const std::int64_t at = mHarness.FramesRendered() - start;
      for (; next < events.size() && events[next].frame < at + kBlockFrames; ++next) {
        const TimedMidi& e = events[next];
        mHarness.PushMidi(MidiMsg::Make(e.status, e.data1, e.data2, static_cast<int>(e.frame - at)));
      }
      mHarness.RenderBlocks(1);
      const auto& left = mHarness.Output(0);
      const auto& right = mHarness.Output(1);
      for (std::size_t i = static_cast<std::size_t>(at); i < left.size(); ++i)
        if (!(std::fabs(left[i]) < kSilenceLevel && std::fabs(right[i]) < kSilenceLevel))
          lastLoud = static_cast<std::int64_t>(i) + 1;
      const std::int64_t end = at + kBlockFrames;
      if (next < events.size() || end < lastOff) continue;
      if (!untilSilence) break;
      if (end - lastLoud >= quiet && !Sounding()) {
        r.endedSilent = lastLoud <= lastOff + frames(kMaxTailSeconds);
        break;
      }
      if (end >= limit) break;
    }
    r.left = mHarness.Output(0);
    r.right = mHarness.Output(1);
    return r;
  }

 private:
  test::PluginHarness mHarness;
};

Render Empty() { return Render{}; }

}  // namespace

const char* KindName(Kind kind) { return kind == Kind::Sustained ? "sustained" : "percussive"; }

std::optional<Kind> KindFromName(const std::string& name) {
  if (name == "sustained") return Kind::Sustained;
  if (name == "percussive") return Kind::Percussive;
  return std::nullopt;
}

bool InstallDocument(const std::string& path, const std::string& text) {
  const auto file = presets::ResolvePresetPath(presets::GetPresetRoot(), path);
  if (!file) return false;
  std::error_code ec;
  std::filesystem::create_directories(file->parent_path(), ec);
  std::ofstream out(*file, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

Render RenderPatch(const std::string& path, const Phrase& phrase, std::string& error, int mutePart,
                   bool placeByKeyMode, bool untilSilence) {
  Session s;
  error = s.Load(path);
  if (!error.empty()) return Empty();
  if (mutePart != 0) s.Mute(mutePart == 1);
  const int mode = placeByKeyMode ? s.KeyMode() : kWhole;
  return s.Play(PlaceForKeyMode(phrase, mode, s.SplitPoint(), kRate), phrase, untilSilence);
}

Render RenderPitch(const RenderJob& job, std::string& error, int alone) {
  const Phrase* phrase = FindPhrase(job.phrase);
  if (!phrase) throw std::invalid_argument("unknown phrase \"" + job.phrase + "\"");
  return RenderPitchAt(job, phrase->keyNote, kPitchProbeSeconds, error, alone);
}

Render RenderPitchAt(const RenderJob& job, int key, double seconds, std::string& error, int alone) {
  Session s;
  error = s.Load(job.path);
  if (!error.empty()) return Empty();
  if (alone != 0) s.Alone(alone);
  const Phrase note = NoteProbe(key, 100, seconds);
  return s.Play(PlaceForKeyMode(note, kWhole, s.SplitPoint(), kRate), note, false);
}

double SoundingHz(const RenderJob& job, int key) {
  const Phrase* phrase = FindPhrase(job.phrase);
  return NoteHz(job.expectedNote + key - (phrase ? phrase->keyNote : 60));
}

factory::PitchCentre DocumentCentre(const RenderJob& job) {
  const Phrase* phrase = FindPhrase(job.phrase);
  std::string text;
  if (job.path == presets::kBuiltinInitPath) {
    text = std::string(presets::EmbeddedInitPatch);
  } else if (const auto file = presets::ResolvePresetPath(presets::GetPresetRoot(), job.path)) {
    std::ifstream in(*file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  factory::PitchCentre none;
  none.why = "no document";
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!phrase || !doc.is_object()) return none;
  try {
    return factory::StaticPitchCentre(doc, phrase->keyNote);
  } catch (const nlohmann::json::exception&) {
    return none;
  }
}

Render HeldOpening(const Render& held, int key, double seconds) {
  const Phrase probe = NoteProbe(key, 100, seconds);
  Render r;
  r.rate = held.rate;
  const std::size_t frames = std::min(held.Frames(), r.Seconds(probe.LastNoteOff()));
  r.left.assign(held.left.begin(), held.left.begin() + static_cast<std::ptrdiff_t>(frames));
  r.right.assign(held.right.begin(), held.right.begin() + static_cast<std::ptrdiff_t>(frames));
  r.firstNoteOn = held.firstNoteOn;
  r.heldFrom = r.Seconds(probe.heldFrom);
  r.heldTo = r.lastNoteOff = frames;
  return r;
}

JobRenders RenderJobAll(const RenderJob& job) {
  const Phrase* phrase = FindPhrase(job.phrase);
  if (!phrase) throw std::invalid_argument("unknown phrase \"" + job.phrase + "\"");
  JobRenders out;
  {
    Session s;
    out.loadError = s.Load(job.path);
    if (!out.loadError.empty()) return out;
    out.keyMode = s.KeyMode();
    out.splitPoint = s.SplitPoint();
    out.main = s.Play(PlaceForKeyMode(*phrase, out.keyMode, out.splitPoint, kRate), *phrase);
  }
  std::string error;
  out.levelNote = RenderPatch(job.path, LevelNote(), error, 0, false, false);
  out.fullChord = RenderPatch(job.path, FullChord(), error, 0, false, false);
  const int key = phrase->keyNote;
  // The key note alone, as played on a keyboard: on channel 1, at the key it is, held long
  // enough for a slowly beating pair to be heard at its centre.
  if (job.pitched) {
    // The level note is the key note held on channel 1 at velocity 100: its opening is the probe.
    out.pitchProbe = key == LevelNote().keyNote ? HeldOpening(out.levelNote, key) : RenderPitch(job, error);
    // A3 and C4 for the pitch heard, from renders made already where the key is the same.
    for (int heard : kHeardKeys) {
      Render r = heard == LevelNote().keyNote ? HeldOpening(out.levelNote, heard, kHeardProbeSeconds)
                 : heard == key               ? HeldOpening(*out.pitchProbe, heard, kHeardProbeSeconds)
                                              : RenderPitchAt(job, heard, kHeardProbeSeconds, error);
      out.heardProbes.emplace_back(heard, std::move(r));
    }
    out.centre = DocumentCentre(job);
    if (!out.centre.cents) {
      if (out.centre.vco1Heard) out.vco1Alone = RenderPitch(job, error, 1);
      if (out.centre.vco2Heard) out.vco2Alone = RenderPitch(job, error, 2);
    }
  }
  if (job.velocitySensitive) {
    out.soft = RenderPatch(job.path, NoteProbe(key, kSoftVelocity, kProbeSeconds), error, 0, false, false);
    out.hard = RenderPatch(job.path, NoteProbe(key, kHardVelocity, kProbeSeconds), error, 0, false, false);
  }

  // Each part the key mode reaches, the other at its lowest level: its side of a Split-1, its
  // channel of a Split-2, the note itself in Dual. Whole reaches the upper part only. "vca.level"
  // at 0 still passes about -28 dB, so each is compared with the same note with every reached
  // part at its lowest level.
  const bool both = out.keyMode != kWhole;
  const auto renderPart = [&](bool upper, bool muteUpper, bool muteLower) {
    Phrase probe = NoteProbe(key, 100, kProbeSeconds);
    if (out.keyMode == kSplit1) probe = NoteProbe(NoteOnSide(key, out.splitPoint, upper), 100, kProbeSeconds);
    Session s;
    s.Load(job.path);
    if (muteUpper) s.Mute(true);
    if (muteLower) s.Mute(false);
    std::vector<TimedMidi> events = PlaceForKeyMode(probe, kWhole, out.splitPoint, kRate);
    if (out.keyMode == kSplit2 && !upper)
      for (TimedMidi& e : events) e.status |= 1;  // channel 2 plays the lower part
    const Render r = s.Play(events, probe, false);
    return std::max(Peak(r.left), Peak(r.right));
  };
  for (bool upper : {true, false}) {
    if (!upper && !both) break;
    const double alone = renderPart(upper, !upper && both, upper && both);
    out.parts.push_back({upper, alone, renderPart(upper, true, both)});
  }

  if (!job.previous.empty()) {
    const Phrase probe = NoteProbe(key, 100, kProbeSeconds);
    // The pitch probe is this very render: it is not made twice.
    out.fresh = out.pitchProbe ? *out.pitchProbe : RenderPatch(job.path, probe, error, 0, false, false);
    Session s;
    out.previousError = s.Load(job.previous);
    if (out.previousError.empty()) {
      // The previous patch still sounding, its key held, when this one is loaded.
      const std::vector<TimedMidi> held =
          PlaceForKeyMode(NoteProbe(key, 100, 1.0), s.KeyMode(), s.SplitPoint(), kRate);
      std::vector<TimedMidi> ons, then;
      for (const TimedMidi& e : held)
        ((e.status & 0xF0) == 0x80 ? then : ons).push_back({0, e.status, e.data1, 0});
      s.PlayFor(ons, 1.0);
      s.Load(job.path);
      // The key comes up after the load, as the new patch's probe starts.
      const std::vector<TimedMidi> played = PlaceForKeyMode(probe, kWhole, 60, kRate);
      then.insert(then.end(), played.begin(), played.end());
      out.afterPrevious = s.Play(then, probe, false);
    }
  }
  return out;
}

}  // namespace mv7::factorycheck
