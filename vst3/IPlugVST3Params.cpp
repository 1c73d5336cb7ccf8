/*
 * Forms the edit-controller half: it describes parameters to the host, converts values to and from
 * text and plain values, and answers the MIDI mapping and unit queries. Parameter indices run in
 * one order: the plug-in's parameters first, whose ID equals their index, then the bypass when the
 * build has one, then the hidden MIDI proxies when the build takes MIDI in. Host value changes go
 * to the plug-in's IParam under the instance lock and are mirrored to the UI, while the bypass is
 * only a flag that process reads. Units are the root plus one per entry in mUnitNames.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "vst3/HostParamText.h"
#include "vst3/IPlugVST3.h"
#include "vst3/Vst3Midi.h"
#include "vst3/Vst3Strings.h"

// The controller: the parameters with their texts, the MIDI mapping and the units.
namespace iplug {

using namespace Steinberg;
using namespace Steinberg::Vst;

// ---------------------------------------------------------------------------------------------
// Parameters

int32 PLUGIN_API IPlugVST3::getParameterCount() {
  // This counts the same three ranges, in the same order, that getParameterInfo walks, so the two
  // must change together.
  return mPlugin->NParams() + (mHasBypass ? 1 : 0) +
         (mProcessor->DoesMidiIn() ? mv7::vst3::kMidiProxyCount : 0);
}

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  auto hold = LockHost();
  // Fields not set below stay zero, such as the step count of a continuous parameter and the units
  // of the bypass and proxies.
  std::memset(&info, 0, sizeof info);
  const auto put = [](String128 out, const std::string& text) {
    mv7::vst3::Utf8ToUtf16(text, reinterpret_cast<char16_t*>(out), 128);
  };
  const int nParams = mPlugin->NParams();
  if (paramIndex < 0) return kInvalidArgument;
  if (paramIndex < nParams) {
    const IParam& p = *mPlugin->ParamAt(paramIndex);
    info.id = static_cast<ParamID>(paramIndex);
    put(info.title, p.Name());
    put(info.units, DisplayLabel(p));
    const bool linear = dynamic_cast<const IParam::ShapeLinear*>(&p.GetShape()) != nullptr;
    // Only linear-shaped stepped, bool or enum parameters report steps; for example, min 0, max 10
    // and step 0.5 give lround(20) = 20 steps, and the count is at least 1.
    if ((p.Type() == kTypeEnum || p.Type() == kTypeBool || p.Stepped()) && linear && p.Step() > 0.0) {
      info.stepCount = std::max(1, static_cast<int32>(std::lround((p.MaxValue() - p.MinValue()) / p.Step())));
    }
    info.defaultNormalizedValue = p.DefaultValue(true);
    info.unitId = mParamUnit[static_cast<std::size_t>(paramIndex)];
    info.flags = p.CanAutomate() ? ParameterInfo::kCanAutomate : ParameterInfo::kNoFlags;
    if (p.Type() == kTypeEnum && p.NDisplayTexts() > 0) info.flags |= ParameterInfo::kIsList;
    return kResultOk;
  }
  // rest counts past the plug-in's parameters: the bypass takes position 0 when present, then the
  // proxies follow channel by channel, so proxy r is channel r / kMidiProxyControllers and
  // controller r % kMidiProxyControllers.
  int32 rest = paramIndex - nParams;
  if (mHasBypass) {
    if (rest == 0) {
      info.id = kBypassParamId;
      put(info.title, "Bypass");
      info.stepCount = 1;
      info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass | ParameterInfo::kIsList;
      return kResultOk;
    }
    --rest;
  }
  if (mProcessor->DoesMidiIn() && rest < mv7::vst3::kMidiProxyCount) {
    const int channel = rest / mv7::vst3::kMidiProxyControllers;
    const int controller = rest % mv7::vst3::kMidiProxyControllers;
    info.id = mv7::vst3::MidiProxyId(channel, controller);
    const std::string what = controller == kPitchBend    ? "Pitch Bend"
                             : controller == kAfterTouch ? "Channel Pressure"
                                                         : "MIDI CC " + std::to_string(controller);
    put(info.title, what + " | Ch " + std::to_string(channel + 1));
    // Pitch bend rests at the centre, 0.5, and every other proxy at 0.
    info.defaultNormalizedValue = controller == kPitchBend ? 0.5 : 0.0;
    info.flags = ParameterInfo::kIsHidden;  // the host sends it through the MIDI mapping only
    return kResultOk;
  }
  return kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                    String128 string) {
  if (!string) return kInvalidArgument;
  auto hold = LockHost();
  std::string text;
  if (IsPluginParam(id)) {
    text = FormatDisplayText(*mPlugin->ParamAt(static_cast<int>(id)), valueNormalized, true);
  } else if (mHasBypass && id == kBypassParamId) {
    text = valueNormalized >= 0.5 ? "On" : "Off";
  } else if (mv7::vst3::IsMidiProxy(id)) {
    // A proxy value is shown as a 0 to 127 MIDI number: 0.5 gives 63.5, which lround turns into
    // 64.
    text = std::to_string(static_cast<int>(std::lround(std::clamp(valueNormalized, 0.0, 1.0) * 127.0)));
  } else {
    return kInvalidArgument;
  }
  mv7::vst3::Utf8ToUtf16(text, reinterpret_cast<char16_t*>(string), 128);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
  if (!string) return kInvalidArgument;
  auto hold = LockHost();
  const std::string text = mv7::vst3::Utf16ToUtf8(reinterpret_cast<const char16_t*>(string));
  if (IsPluginParam(id)) {
    const IParam& p = *mPlugin->ParamAt(static_cast<int>(id));
    valueNormalized = p.NormalizeValue(ParseText(p, text));
    return kResultOk;
  }
  if (mHasBypass && id == kBypassParamId) {
    // Only "On" or "1" give 1; any other text, including "on", gives 0 and still succeeds.
    valueNormalized = (text == "On" || text == "1") ? 1.0 : 0.0;
    return kResultOk;
  }
  return kInvalidArgument;
}

ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) {
  // Bypass and proxy values are already 0 to 1 and pass through unchanged, as do unknown IDs.
  if (IsPluginParam(id)) return mPlugin->ParamAt(static_cast<int>(id))->ValueFromNormalized(valueNormalized);
  return valueNormalized;
}

ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plainValue) {
  if (IsPluginParam(id)) return mPlugin->ParamAt(static_cast<int>(id))->NormalizeValue(plainValue);
  return plainValue;
}

ParamValue PLUGIN_API IPlugVST3::getParamNormalized(ParamID id) {
  if (IsPluginParam(id)) return mPlugin->ParamAt(static_cast<int>(id))->NormalizedValue();
  // Proxies and unknown IDs read as 0.
  if (mHasBypass && id == kBypassParamId) return mBypassed.load() ? 1.0 : 0.0;
  return 0.0;
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(ParamID id, ParamValue value) {
  auto hold = LockHost();
  if (IsPluginParam(id)) {
    const int index = static_cast<int>(id);
    IParam& p = *mPlugin->ParamAt(index);
    const double target = p.ValueFromNormalized(value);
    // The host also sends the change to process(); whichever arrives first applies it.
    if (p.Set(target) != p.Value()) mPlugin->OnParamChange(index, ParamChangeSource::Host);
    // The UI is sent the value even when the plug-in saw no change.
    mPlugin->SendParamValueToUI(index, p.NormalizedValue(), true);
    return kResultOk;
  }
  if (mHasBypass && id == kBypassParamId) {
    // Only the flag changes; RenderSegment reads it when it renders its next piece.
    mBypassed.store(value >= 0.5);
    return kResultOk;
  }
  // Proxy values are accepted and dropped here; their automation points reach the plug-in as MIDI
  // through CollectParamPoints.
  return mv7::vst3::IsMidiProxy(id) ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3::setComponentHandler(IComponentHandler* handler) {
  auto hold = LockHost();
  return SingleComponentEffect::setComponentHandler(handler);
}

tresult PLUGIN_API IPlugVST3::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                          CtrlNumber controller, ParamID& id) {
  // Only bus 0 maps, and the channel and controller must fall inside the proxy grid;
  // CollectParamPoints turns the resulting proxy points back into MIDI.
  if (!mProcessor->DoesMidiIn() || busIndex != 0 || channel < 0 || channel >= mv7::vst3::kMidiProxyChannels ||
      controller < 0 || controller >= mv7::vst3::kMidiProxyControllers)
    return kResultFalse;
  id = mv7::vst3::MidiProxyId(channel, controller);
  return kResultTrue;
}

int32 PLUGIN_API IPlugVST3::getUnitCount() { return 1 + static_cast<int32>(mUnitNames.size()); }

tresult PLUGIN_API IPlugVST3::getUnitInfo(int32 unitIndex, UnitInfo& info) {
  if (unitIndex < 0 || unitIndex >= getUnitCount()) return kInvalidArgument;
  std::memset(&info, 0, sizeof info);
  // Unit IDs equal their index: 0 is the root with no parent, and unit i takes the name
  // mUnitNames[i - 1] and has the root as its parent.
  info.id = unitIndex;
  info.parentUnitId = unitIndex == 0 ? kNoParentUnitId : kRootUnitId;
  info.programListId = kNoProgramListId;
  const std::string name =
      unitIndex == 0 ? std::string("Root") : mUnitNames[static_cast<std::size_t>(unitIndex - 1)];
  mv7::vst3::Utf8ToUtf16(name, reinterpret_cast<char16_t*>(info.name), 128);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::selectUnit(UnitID unitId) {
  // Any ID in range may be selected; the selection is only stored and returned by getSelectedUnit.
  if (unitId < 0 || unitId >= getUnitCount()) return kInvalidArgument;
  mSelectedUnit = unitId;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
  // Every bus belongs to the root unit.
  unitId = kRootUnitId;
  return kResultOk;
}

}  // namespace iplug
