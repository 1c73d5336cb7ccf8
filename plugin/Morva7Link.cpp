// The hardware link's ports and unit on the plug-in object: the page's port choice and the port
// list it is told, the remembered names (standalone-midi.json in the standalone programs, the
// saved state in the plug-ins), the idle tick's port restore and its once-a-second check for an
// unplugged interface, the news that another Morva-7 link listens to the same unit (checked with
// it), and the IPR message that follows a knob turned on the page.

#include "mkslink/LinkSettings.h"
#include "mkslink/MksCodec.h"
#include "plugin/Morva7.h"

#include "mkslink/MidiPortIo.h"
#include "support/Folders.h"
#include "support/Logger.h"

namespace mv7::plugin {

namespace {
constexpr int kPortWatchTicks = 50;  // once a second at 20 ms a tick
}  // namespace

void Morva7::SetMksUnit(int unit) noexcept {
  mMksUnit.store(unit >= 0 && unit <= mkslink::kMaxMksUnit ? unit : 0, std::memory_order_relaxed);
}

int Morva7::BuildIprMessage(int paramIdx, std::uint8_t* out, int capacity) const {
  return mkslink::BuildIpr(
      paramIdx, MksUnit(), [this](int idx) { return NormalizedParamValue(idx); }, out, capacity);
}

void Morva7::MidiPortSelect(std::string_view payload) {
  using mkslink::PortSelectRequest;
  const PortSelectRequest r = mkslink::ParsePortSelect(payload);
  std::string failedDirection, failedName;
  if (r.kind == PortSelectRequest::kIn || r.kind == PortSelectRequest::kOut) {
    const bool input = r.kind == PortSelectRequest::kIn;
    mkslink::MidiPortIo& io = *mLinkPorts;
    if (r.name.empty()) {
      input ? io.CloseIn() : io.CloseOut();
    } else {
      input ? io.OpenIn(r.name) : io.OpenOut(r.name);
    }
    const bool open = input ? io.IsInOpen() : io.IsOutOpen();
    Logger::Instance().Log("MidiPortSelect[%s]: '%s' -> open=%d", input ? "in" : "out", r.name.c_str(),
                           open ? 1 : 0);
    Watch(input, r.name, open);
    if constexpr (kStandaloneBuild) (input ? mSelectedIn : mSelectedOut) = r.name;
    if (!r.name.empty() && !open) {
      failedDirection = input ? "in" : "out";
      failedName = r.name;
    }
    SetOpenLinkPortNames(io.IsInOpen() ? io.InName() : std::string(),
                         io.IsOutOpen() ? io.OutName() : std::string());
  } else if (r.kind == PortSelectRequest::kUnit) {
    SetMksUnit(r.unit);
    Logger::Instance().Log("MidiPortSelect[unit]: %d", r.unit);
  }
  SendMidiPortList(failedDirection, failedName);
  if constexpr (kStandaloneBuild) SaveStandaloneMidi();
  ReportAllParamsToHost();
}

void Morva7::SendMidiPortList(std::string_view failedDirection, std::string_view failedName,
                              std::string_view failedReason) {
  ++mPortListsSent;
  mkslink::MidiPortIo& io = *mLinkPorts;
  mkslink::PortListState s;
  s.inputs = io.ListInputs();
  s.outputs = io.ListOutputs();
  s.selectedIn = io.IsInOpen() ? io.InName() : std::string();
  s.selectedOut = io.IsOutOpen() ? io.OutName() : std::string();
  s.unit = MksUnit();
  s.failedDirection = failedDirection;
  s.failedName = failedName;
  s.failedReason = failedReason;
  s.sharedLink = mSharedLinkShown = io.IsInOpen() && io.InShare().OthersPresent();
  SendJsonToUI(kMidiPortListTag, mkslink::BuildPortList(s));
}

void Morva7::SendStartPortList() {
  platform::UiLoop* loop = UiLoopOrNull();
  if (!mLibraryWorker || !loop) return SendMidiPortList({}, {});
  // Reaching the MIDI system (a client made and gone for each direction) takes tens of
  // milliseconds, over a hundred the first time: on the worker, as the library's listing.
  const int start = mPageStarts;
  const int lists = mPortListsSent;
  mLibraryWorker->Post(
      [loop, io = mLinkPorts.get(), alive = std::weak_ptr<Morva7*>(mAliveToken), start, lists] {
        auto inputs = std::make_shared<std::vector<std::string>>(io->ListApart(true));
        auto outputs = std::make_shared<std::vector<std::string>>(io->ListApart(false));
        loop->Post([alive, inputs, outputs, start, lists] {
          const auto self = alive.lock();
          if (!self) return;
          Morva7& m = **self;
          if (start != m.mPageStarts || lists != m.mPortListsSent) return;  // a newer list went
          ++m.mPortListsSent;
          mkslink::PortListState s;
          s.inputs = *inputs;
          s.outputs = *outputs;
          s.selectedIn = m.mLinkPorts->IsInOpen() ? m.mLinkPorts->InName() : std::string();
          s.selectedOut = m.mLinkPorts->IsOutOpen() ? m.mLinkPorts->OutName() : std::string();
          s.unit = m.MksUnit();
          m.SendJsonToUI(kMidiPortListTag, mkslink::BuildPortList(s));
        });
      });
}

void Morva7::LoadStandaloneMidi() {
  const std::filesystem::path path = GetSettingsFolder() / mkslink::kStandaloneMidiFile;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  mkslink::StandaloneMidi file;
  std::string error;
  if (!mkslink::ReadStandaloneMidi(path, file, error)) {
    Logger::Instance().Log("StandaloneMidi: load failed/invalid (%s)", error.c_str());
    return;
  }
  mSelectedIn = file.in;
  mSelectedOut = file.out;
  SetMksUnit(file.unit);
  if (file.in.empty() && file.out.empty()) return;
  {
    std::lock_guard lock(mLinkPortMutex);
    mPendingLinkIn = file.in;
    mPendingLinkOut = file.out;
    mLinkPortRestore = true;
  }
  Logger::Instance().Log("StandaloneMidi: restore pending in='%s' out='%s'", file.in.c_str(),
                         file.out.c_str());
}

void Morva7::SaveStandaloneMidi() {
  if constexpr (!kStandaloneBuild) return;
  std::string error;
  const std::filesystem::path path = GetSettingsFolder() / mkslink::kStandaloneMidiFile;
  if (!mkslink::WriteStandaloneMidi(path, {mSelectedIn, mSelectedOut, MksUnit()}, error)) {
    Logger::Instance().Log("StandaloneMidi: save failed (%s)", error.c_str());
  }
}

void Morva7::RestoreLinkPorts() {
  WatchLinkPorts();
  LinkPortNames pending;
  if (!TakePendingLinkPorts(pending)) return;
  mkslink::MidiPortIo& io = *mLinkPorts;
  if (pending.in.empty()) {
    io.CloseIn();
  } else {
    io.OpenIn(pending.in);
  }
  if (pending.out.empty()) {
    io.CloseOut();
  } else {
    io.OpenOut(pending.out);
  }
  const bool inOpen = io.IsInOpen(), outOpen = io.IsOutOpen();
  Logger::Instance().Log("MidiPortRestore: in='%s' -> open=%d, out='%s' -> open=%d", pending.in.c_str(),
                         inOpen ? 1 : 0, pending.out.c_str(), outOpen ? 1 : 0);
  Watch(true, pending.in, inOpen);
  Watch(false, pending.out, outOpen);
  SetOpenLinkPortNames(inOpen ? io.InName() : std::string(), outOpen ? io.OutName() : std::string());
  // The remembered choice stays as the user made it, whatever port it found now (another one by
  // its base name, or none): only the page's choice rewrites it.
  SendMidiPortList({}, {});
}

void Morva7::Watch(bool input, const std::string& name, bool open) {
  (input ? mWatchedIn : mWatchedOut) = name;
  // A port missing now is opened when it comes; one that is listed but would not open (held
  // elsewhere, or a server too busy to take the client in time) is asked again later.
  const bool listed = !open && !name.empty() && mLinkPorts->FindPort(input, name) >= 0;
  (input ? mAwaitIn : mAwaitOut) = !open && !name.empty() && !listed;
  RetryLater& retry = input ? mRetryIn : mRetryOut;
  retry.Forget();
  if (listed) retry.Refused();
}

void Morva7::WatchLinkPorts() {
  if (++mPortWatchTicks < kPortWatchTicks) return;
  mPortWatchTicks = 0;
  mkslink::MidiPortIo& io = *mLinkPorts;
  // Another link came to the unit's port, or the last other one left: the page hears of it.
  if ((io.IsInOpen() && io.InShare().OthersPresent()) != mSharedLinkShown) SendMidiPortList({}, {});
  for (const bool input : {true, false}) {
    const char* direction = input ? "in" : "out";
    const std::string& watched = input ? mWatchedIn : mWatchedOut;
    bool& await = input ? mAwaitIn : mAwaitOut;
    RetryLater& retry = input ? mRetryIn : mRetryOut;
    if (input ? io.IsInOpen() : io.IsOutOpen()) {
      if (!(input ? io.InPortGone() : io.OutPortGone())) continue;
      const std::string name = input ? io.InName() : io.OutName();
      // The page says the real cause: a server that stopped is no port held elsewhere.
      const bool server = io.PortLostWithServer(input);
      Logger::Instance().Log("MidiPortIo[%s]: '%s' is gone (%s); closed", direction, name.c_str(),
                             server ? "its MIDI server stopped" : "no longer listed: unplugged?");
      input ? io.CloseIn() : io.CloseOut();
      await = !watched.empty();
      SetOpenLinkPortNames(io.IsInOpen() ? io.InName() : std::string(),
                           io.IsOutOpen() ? io.OutName() : std::string());
      SendMidiPortList(direction, name, server ? "server" : "unplugged");
      continue;
    }
    const char* why = nullptr;
    const bool askedAgain = retry.Refusing();
    if (askedAgain) {
      if (io.FindPort(input, watched) < 0) {  // gone meanwhile: opened when it comes back
        retry.Forget();
        await = true;
        continue;
      }
      if (!retry.Due()) continue;
      why = "would not open; asked again";
    } else {
      // The interface came back (by its name, or renumbered): opened again.
      if (!await || io.FindPort(input, watched) < 0) continue;
      await = false;
      why = "is back";
    }
    const bool open = input ? io.OpenIn(watched) : io.OpenOut(watched);
    Logger::Instance().Log("MidiPortIo[%s]: '%s' %s -> open=%d", direction, watched.c_str(), why,
                           open ? 1 : 0);
    if (open) {
      retry.Forget();
    } else {
      retry.Refused();
    }
    SetOpenLinkPortNames(io.IsInOpen() ? io.InName() : std::string(),
                         io.IsOutOpen() ? io.OutName() : std::string());
    // The page heard of the refusal already: it hears again only when the port opens.
    if (open || !askedAgain) SendMidiPortList(open ? "" : direction, open ? "" : watched);
  }
}

}  // namespace mv7::plugin
