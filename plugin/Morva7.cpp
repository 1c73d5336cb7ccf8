// Construction and destruction of the plug-in object, and the once-per-process steps.
#include "plugin/Morva7.h"

#include "mkslink/MidiPortIo.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "params/ParamDeclarations.h"
#include "params/ParamSpec.h"
#include "plugin/PluginConfigs.h"
#include "plugin/StartupSteps.h"
#include "support/Logger.h"

namespace mv7::plugin {

Morva7::Morva7(const iplug::InstanceInfo& info)
    : IPlugAPIBase(BuildConfig(), kPluginBuild ? iplug::kApiVst3 : iplug::kApiStandalone, info),
      IPlugProcessor(BuildConfig()),
      mDialogs(info.dialogs) {
  // The members above are built in declaration order: the parts, the noise, the rack in place,
  // the note queue and the queues.
  SharedNoise.SetWaveform(dsp::Waveform::Noise);
  mRack.SetHandOver(&mHandOver);
  mPollBuffer.reserve(SysExRecord::kMaxBytes);

  Logger::Instance().Log("ctor: kNumParams=%d, maxJSStringLength=%d", params::kNumParams, kMaxJSStringLength);
  RunOncePerProcessSteps(info);
  mLinkPorts = std::make_unique<mkslink::MidiPortIo>(
      info.midiPorts,
      kEffectBuild ? mkslink::kEffectLinkClientName : mkslink::kLinkClientName);  // both ports closed

  params::BuildParamSpecTable();
  mLower.SetLowerPart(true);
  SetMaxJSStringLength(kMaxJSStringLength);
  params::DeclareAllParams(Params());
  // The decimators hold their coefficients from construction (HalfbandDecimator).

  for (int i = 0; i < params::kNumSynthParams; ++i) UpdateCcCacheEntry(i);
  RebuildCcCache();
  if constexpr (kStandaloneBuild) WriteDumpsAndExitIfAsked();

  if constexpr (kInstrumentBuild) {
    ApplyDefaultMidiMap();
    RebuildCcCache();
  }
  LoadUIPrefs();
  if constexpr (kStandaloneBuild) LoadStandaloneMidi();
  mRememberedWidth = EditorWidth();
  mRememberedHeight = EditorHeight();
  if constexpr (kInstrumentBuild) LoadWindowState();
  SetViewReadyCallback([this] { LoadIndexHtml(); });
  if (info.listLibraryInBackground && info.uiLoop) mLibraryWorker = std::make_unique<BackgroundWorker>();
  mUIPrefs.WriteOn(mLibraryWorker.get());
  mWindowState.WriteOn(mLibraryWorker.get());

  StartIdleTimer();
  // Nothing here applies the parameters to the engines: the owner calls OnParamsReset and
  // OnReset before audio runs.
}

Morva7::~Morva7() {
  // The tick calls OnIdle of this object: it must not fire while the members go.
  StopIdleTimer();
  // A listing under way ends at its next file; nothing it posts finds this object.
  mLibraryWorker.reset();
  // The page's last preferences and the editor's last size reach their files even when the
  // worker had not written them.
  mUIPrefs.FinishWrites();
  mWindowState.FinishWrites();
}

void Morva7::RunOncePerProcessSteps(const iplug::InstanceInfo& info) {
  static std::once_flag crashHandlerOnce;
  static std::once_flag midiProbeOnce;
  if constexpr (kStandaloneBuild) std::call_once(crashHandlerOnce, [] { InstallAppCrashHandler(); });
  std::call_once(midiProbeOnce, [&info] { ProbeMidiStack(info.midiStack, info.midiPorts); });
}

void Morva7::WriteDumpsAndExitIfAsked() {
  const char* schemaPath = std::getenv("MV7_DUMP_SCHEMA_PATH");
  const char* curvesPath = std::getenv("MV7_DUMP_CURVES_PATH");
  if (!schemaPath && !curvesPath) return;

  bool ok = true;
  if (schemaPath) {
    if (params::WriteParamSchemaFile(schemaPath, Params())) {
      Logger::Instance().Log("ctor: wrote the parameter schema to %s", schemaPath);
    } else {
      ok = false;
      Logger::Instance().Log("ctor: could not write the parameter schema to %s", schemaPath);
    }
  }
  if (curvesPath) {
    if (params::WriteParamCurvesFile(curvesPath, Params())) {
      Logger::Instance().Log("ctor: wrote the parameter curves to %s", curvesPath);
    } else {
      ok = false;
      Logger::Instance().Log("ctor: could not write the parameter curves to %s", curvesPath);
    }
  }
  // The creation lock is held and this object is half built: end the process without running
  // static destructors or unwinding. The log writes each line through, so only stdio is left.
  std::fflush(nullptr);
  ::_exit(ok ? 0 : 1);
}

}  // namespace mv7::plugin
