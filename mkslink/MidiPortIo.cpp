/*
 * Opens, lists and polls the link's one MIDI input and one output through the MidiPorts seam,
 * creating a direction's object only when a port opens or a list is read, and destroying it on
 * close. Open resolves the requested name with Resolve (exact name first, then a single base-name
 * match) and opens by that listed name. It then records the opened name in mInName or mOutName, in
 * the process-wide in-use names and, for the input, in the SharedPortLock; Close undoes each of
 * these. PollIn, Send and the Gone checks act only on an open port, and each successful open
 * re-arms their once-only failure logging.
 */
#include "mkslink/MidiPortIo.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/OwnMidiClients.h"
#include "support/Logger.h"

namespace mv7::mkslink {

namespace {

// A function-local static, so the lock exists before its first use from any caller; it guards both
// in-use names that LinkInPortInUse and LinkOutPortInUse read.
std::mutex& InUseLock() {
  static std::mutex m;
  return m;
}
// Returns a reference, so every caller must hold InUseLock while reading or writing it.
std::string& InUse(bool input) {
  static std::string in, out;
  return input ? in : out;
}
void SetInUse(bool input, const std::string& name) {
  std::lock_guard hold(InUseLock());
  InUse(input) = name;
}

// An empty string is not a number, so a name ending in a space, or one with a bare colon such as
// "x 1:", keeps its tail.
bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

const char* Dir(bool input) { return input ? "in" : "out"; }
const char* RtName(bool input) { return input ? "RtMidiIn" : "RtMidiOut"; }

}  // namespace

// Only the text after the last space is tested. Examples: "USB MIDI 2" gives "USB MIDI" and "Synth
// 20:0" gives "Synth", while "Port A", "Synth" (no space) and "Synth 2:" come back unchanged.
std::string PortBaseName(std::string_view name) {
  const std::size_t space = name.rfind(' ');
  if (space == std::string_view::npos) return std::string(name);
  const std::string_view tail = name.substr(space + 1);
  const std::size_t colon = tail.find(':');
  const bool number = colon == std::string_view::npos
                          ? AllDigits(tail)
                          : AllDigits(tail.substr(0, colon)) && AllDigits(tail.substr(colon + 1));
  return number ? std::string(name.substr(0, space)) : std::string(name);
}

bool IsOwnPort(std::string_view name) { return platform::IsOwnMidiPort(name); }

namespace {

// The ports an object lists, but this process's own.
std::vector<std::string> ListedNames(platform::MidiPortList& object) {
  std::vector<std::string> names;
  const unsigned count = object.PortCount();
  for (unsigned i = 0; i < count; ++i) {
    std::string name, error;
    // A port that went between the count and the name is simply not listed.
    if (object.PortName(i, name, error) && !IsOwnPort(name)) names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

// Only the client part before the first colon is compared. "Morva-7 link-01:in" strips "-01" and
// matches. In "Morva-7 link:out" the last dash is the one in "-7 link", whose tail is not digits,
// so the client stays whole and matches. A name without a colon never matches.
bool IsLinkClientPort(std::string_view name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view client = name.substr(0, colon);
  // JACK's name for a second client of a taken name: "<name>-<digits>".
  if (const std::size_t dash = client.rfind('-');
      dash != std::string_view::npos && AllDigits(client.substr(dash + 1)))
    client = client.substr(0, dash);
  return client == kLinkClientName || client == kEffectLinkClientName;
}

// Copies the name under the lock, so the caller gets its own string while Open or Close may change
// the stored one.
std::string LinkInPortInUse() {
  std::lock_guard hold(InUseLock());
  return InUse(true);
}
std::string LinkOutPortInUse() {
  std::lock_guard hold(InUseLock());
  return InUse(false);
}

MidiPortIo::MidiPortIo(platform::MidiPorts* ports, std::string clientName)
    : mPorts(ports), mClientName(std::move(clientName)) {
  if (!mPorts) Logger::Instance().Log("MidiPortIo: no MIDI system");
}

// Both sides are closed, so their names leave the process-wide in-use record and the input leaves
// its share before the objects are destroyed.
MidiPortIo::~MidiPortIo() {
  CloseIn();
  CloseOut();
}

std::unique_ptr<platform::MidiPortList> MidiPortIo::Make(bool input) {
  // Preset so that the failure line still has a reason when mPorts is null.
  std::string error = "no MIDI system";
  std::unique_ptr<platform::MidiPortList> made;
  if (mPorts && input) {
    std::unique_ptr<platform::MidiIn> in = mPorts->CreateInput(mClientName, kLinkQueueLimit, error);
    if (in) in->IgnoreTypes(false, true, true);
    made = std::move(in);
  } else if (mPorts) {
    made = mPorts->CreateOutput(mClientName, error);
  }
  // The flag holds whether the last attempt failed. A failing streak logs only its first failure,
  // and a success clears the flag so that the next failure logs again.
  bool& logged = input ? mInMakeLogged : mOutMakeLogged;
  if (!made && !logged) {
    Logger::Instance().Log("MidiPortIo: %s creation FAILED: %s", RtName(input), error.c_str());
  }
  logged = !made;
  return made;
}

// The cast gives both branches of the conditional the one common type MidiPortList.
platform::MidiPortList* MidiPortIo::Object(bool input) const {
  return input ? static_cast<platform::MidiPortList*>(mIn.get()) : mOut.get();
}

bool MidiPortIo::OpenIn(const std::string& name) { return Open(true, name); }
bool MidiPortIo::OpenOut(const std::string& name) { return Open(false, name); }
void MidiPortIo::CloseIn() { Close(true); }
void MidiPortIo::CloseOut() { Close(false); }

bool MidiPortIo::Open(bool input, const std::string& name) {
  if (name.empty()) {
    Close(input);
    return false;
  }
  std::string& openName = input ? mInName : mOutName;
  // Reopening the port that is already open returns true at once, so a repeated request does not
  // drop and re-make the client.
  if (platform::MidiPortList* open = Object(input); open && open->IsPortOpen() && openName == name)
    return true;
  // Closing first drops the old object, its in-use name and the share, so any failure below leaves
  // this side fully closed.
  Close(input);
  // The object (a client in the MIDI system) lives only while its port is open.
  std::unique_ptr<platform::MidiPortList> made = Make(input);
  if (!made) {
    Logger::Instance().Log("MidiPortIo[%s]: open '%s' skipped (%s unavailable)", Dir(input), name.c_str(),
                           RtName(input));
    return false;
  }
  platform::MidiPortList* object = made.get();
  // The typed member takes ownership; the downcast matches the branch Make took for this
  // direction.
  if (input) {
    mIn.reset(static_cast<platform::MidiIn*>(made.release()));
  } else {
    mOut.reset(static_cast<platform::MidiOut*>(made.release()));
  }
  // Resolve now lists through the object just stored, so the name is looked up by the same client
  // that will open it.
  const std::string listed = Resolve(input, name).second;
  if (listed.empty()) {
    Logger::Instance().Log("MidiPortIo[%s]: open '%s' FAILED (port not found)", Dir(input), name.c_str());
    Close(input);
    return false;
  }
  // Opened by its name: a position read before could meanwhile belong to another port.
  std::string error, opened;
  if (!object->OpenPortNamed(listed, input ? "link in" : "link out", opened, error)) {
    Logger::Instance().Log("MidiPortIo[%s]: open '%s' FAILED: %s (port busy? held by DAW/other app?)",
                           Dir(input), listed.c_str(), error.c_str());
    Close(input);
    return false;
  }
  // The name the seam reports as opened, not the request, is what InName, the in-use record and
  // the share are keyed to.
  openName = opened;
  SetInUse(input, opened);
  if (input) mInShare.Join(opened);
  (input ? mInErrorLogged : mOutErrorLogged) = false;
  Logger::Instance().Log("MidiPortIo[%s]: opened '%s'", Dir(input), opened.c_str());
  return true;
}

void MidiPortIo::Close(bool input) {
  // The name is moved out first so it can still appear in the close log line.
  std::string taken = std::move(input ? mInName : mOutName);
  (input ? mInName : mOutName).clear();
  // Cleared even when no object exists, so the in-use record and the share never outlive the
  // side's name.
  SetInUse(input, {});
  if (input) mInShare.Leave();
  platform::MidiPortList* object = Object(input);
  if (!object) return;
  std::string error;
  // A failed ClosePort is logged, but the object is still destroyed below. A port that was not
  // open takes the second branch and logs "closed" only when a name was held.
  if (object->IsPortOpen() && !object->ClosePort(error)) {
    Logger::Instance().Log("MidiPortIo[%s]: close '%s' FAILED: %s (handle may leak!)", Dir(input),
                           taken.c_str(), error.c_str());
  } else if (!taken.empty()) {
    Logger::Instance().Log("MidiPortIo[%s]: closed '%s'", Dir(input), taken.c_str());
  }
  // No client is kept for a closed port.
  if (input) {
    mIn.reset();
  } else {
    mOut.reset();
  }
}

bool MidiPortIo::IsInOpen() const { return mIn && mIn->IsPortOpen(); }
bool MidiPortIo::IsOutOpen() const { return mOut && mOut->IsPortOpen(); }

// A temporary object made here is destroyed on return, so listing a closed side leaves no client
// behind; its creation failure logs through Make's streak flag.
std::vector<std::string> MidiPortIo::List(bool input) {
  // Listed through the open port's object, else through one made for the listing.
  std::unique_ptr<platform::MidiPortList> listing;
  platform::MidiPortList* object = Object(input);
  if (!object) {
    listing = Make(input);
    object = listing.get();
  }
  return object ? ListedNames(*object) : std::vector<std::string>();
}

// Calls the seam directly rather than Make, so it reads no member but mPorts and mClientName,
// writes none and logs nothing.
std::vector<std::string> MidiPortIo::ListApart(bool input) const {
  if (!mPorts) return {};
  std::string error;
  std::unique_ptr<platform::MidiPortList> object;
  if (input) {
    object = mPorts->CreateInput(mClientName, kLinkQueueLimit, error);
  } else {
    object = mPorts->CreateOutput(mClientName, error);
  }
  return object ? ListedNames(*object) : std::vector<std::string>();
}

std::vector<std::string> MidiPortIo::ListInputs() { return List(true); }
std::vector<std::string> MidiPortIo::ListOutputs() { return List(false); }

int MidiPortIo::FindPort(bool input, const std::string& name) { return Resolve(input, name).first; }

// The first pass clears names that failed to read or that belong to this process, and returns on
// the first exact match. Otherwise the second pass accepts a single base-name match. Asked for
// "Synth 2" with "Synth 3" listed, it gives that port; with both "Synth 3" and "Synth 4" listed,
// or with no match, it gives -1.
std::pair<int, std::string> MidiPortIo::Resolve(bool input, const std::string& name) {
  std::unique_ptr<platform::MidiPortList> listing;
  platform::MidiPortList* object = Object(input);
  if (!object) {
    listing = Make(input);
    object = listing.get();
  }
  if (!object) return {-1, {}};
  const unsigned count = object->PortCount();
  std::vector<std::string> names(count);
  for (unsigned i = 0; i < count; ++i) {
    std::string error;
    if (!object->PortName(i, names[i], error)) names[i].clear();
    if (IsOwnPort(names[i])) names[i].clear();
    if (!names[i].empty() && names[i] == name) return {static_cast<int>(i), name};
  }
  const std::string base = PortBaseName(name);
  int match = -1;
  for (unsigned i = 0; i < count; ++i) {
    // Another Morva-7's link is never the unit: only its exact name (the user's choice) opens it.
    if (names[i].empty() || PortBaseName(names[i]) != base || IsLinkClientPort(names[i])) continue;
    if (match >= 0) return {-1, {}};  // two candidates: not this one
    match = static_cast<int>(i);
  }
  if (match < 0) return {-1, {}};
  Logger::Instance().Log("MidiPortIo: '%s' not found, matched by base name -> port %d ('%s')", name.c_str(),
                         match, names[static_cast<std::size_t>(match)].c_str());
  return {match, names[static_cast<std::size_t>(match)]};
}

void MidiPortIo::LogInputDrops() {
  // Once the queue ran empty: a burst's losses make one line a reason.
  using Drop = platform::MidiIn::Drop;
  for (const auto& [why, text] :
       {std::pair{Drop::kQueueFull, "its queue was full"}, std::pair{Drop::kSysExTooLong, "SysEx too long"},
        std::pair{Drop::kSysExCut, "SysEx cut short"}}) {
    // A zero count logs nothing; each reason that has drops gets its own line.
    if (const std::uint64_t n = mIn->TakeDropped(why)) {
      Logger::Instance().Log("MidiPortIo[in]: %llu messages dropped on '%s' (%s)",
                             static_cast<unsigned long long>(n), mInName.c_str(), text);
    }
  }
}

bool MidiPortIo::PollIn(std::vector<std::uint8_t>& buffer) {
  buffer.clear();
  if (!IsInOpen()) return false;
  std::string error;
  // A read that reports success but leaves the buffer empty still returns false.
  if (mIn->GetMessage(buffer, error)) return !buffer.empty();
  buffer.clear();
  LogInputDrops();
  // Only the first error of an opening is logged; an empty error means only that no message was
  // waiting.
  if (!error.empty() && !mInErrorLogged) {
    mInErrorLogged = true;
    Logger::Instance().Log("MidiPortIo[in]: poll FAILED on '%s': %s (further errors suppressed)",
                           mInName.c_str(), error.c_str());
  }
  return false;
}

bool MidiPortIo::Send(const std::uint8_t* bytes, int length) {
  // A null buffer, a length of zero or less, or a closed side returns false without logging.
  if (!mOut || !bytes || length <= 0 || !mOut->IsPortOpen()) return false;
  if (mOut->Send(bytes, static_cast<std::size_t>(length))) return true;
  if (!mOutErrorLogged) {
    mOutErrorLogged = true;
    Logger::Instance().Log("MidiPortIo[out]: send FAILED on '%s': %s (further errors suppressed)",
                           mOutName.c_str(), "the MIDI system refused the message");
  }
  return false;
}

bool MidiPortIo::PortLostWithServer(bool input) const {
  const platform::MidiPortList* port = Object(input);
  return port && port->IsPortOpen() && port->PortLost();
}

bool MidiPortIo::InPortGone() {
  if (!IsInOpen() || mInName.empty()) return false;
  if (mIn->PortLost()) return true;  // a server that came back lists the name, not this port
  // Otherwise the side counts as gone when its recorded name is missing from a fresh listing,
  // which is read through the open object.
  const auto names = List(true);
  return std::find(names.begin(), names.end(), mInName) == names.end();
}

bool MidiPortIo::OutPortGone() {
  if (!IsOutOpen() || mOutName.empty()) return false;
  // Same order as InPortGone: the lost flag first, because a listing alone cannot tell a restarted
  // server's port from the old one.
  if (mOut->PortLost()) return true;
  const auto names = List(false);
  return std::find(names.begin(), names.end(), mOutName) == names.end();
}

}  // namespace mv7::mkslink
