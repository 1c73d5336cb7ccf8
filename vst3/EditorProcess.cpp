/*
 * Runs the editor program through platform::ChildLink and turns its bytes into EditorLink
 * messages. Start passes on a filtered copy of the host's environment. ReadSome hands on lines
 * already buffered before it reads more, with one message budget shared across both steps. WaitFor
 * loops over ReadSome until one verb arrives, and Stop and Release use it for the close handshake.
 * Every path that ends a program resets the line buffer so the next one starts empty.
 */
#include "vst3/EditorProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>

#include "support/Logger.h"

extern char** environ;

namespace mv7::vst3 {
namespace {

// The name is the text before the first '='; an entry without '=' is matched whole. Matching is
// case-sensitive, exact names first, then prefixes.
bool Kept(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  static constexpr std::string_view kNames[] = {
      // the display and the session
      "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
      // who and where
      "HOME", "USER", "LOGNAME", "PATH", "SHELL", "TMPDIR", "TEMP", "TMP",
      // language and time
      "LANG", "LANGUAGE", "TZ",
      // the user's own scale and input method
      "GDK_SCALE", "GDK_DPI_SCALE", "GTK_IM_MODULE", "XMODIFIERS",
      // GLib's own diagnostics, when the user asked for them
      "G_DEBUG", "G_MESSAGES_DEBUG"};
  for (const std::string_view kept : kNames)
    if (name == kept) return true;
  // The XDG folders and session, the locale's parts, and this program's own settings.
  for (const std::string_view prefix : {"XDG_", "LC_", "MV7_"})
    if (name.substr(0, prefix.size()) == prefix) return true;
  return false;
}

}  // namespace

std::vector<std::string> EditorEnvironment(const char* const* env) {
  std::vector<std::string> kept;
  // A null environment gives an empty list; the scan ends at the first null entry.
  for (; env && *env; ++env)
    if (Kept(*env)) kept.emplace_back(*env);
  return kept;
}

EditorProcess::~EditorProcess() { Stop(); }

bool EditorProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::string& reason) {
  if (!mLink.Start(program, args, EditorEnvironment(environ), reason)) return false;
  const char* hung = std::getenv("MV7_EDITOR_HUNG_MS");
  // Unset, or text that is not a number, gives 0.
  mLink.SetHungMs(hung ? std::atoi(hung) : 0);
  // A fresh buffer, so no part-line left by an earlier program carries over.
  mLines = LineBuffer(kMaxProgramLine);
  return true;
}

void EditorProcess::Send(LinkVerb verb, const std::vector<std::string>& fields, std::string_view latestOnly) {
  // Dropped without a word while the link is down.
  if (!mLink.Alive()) return;
  mLink.Send(EncodeLine(verb, fields), latestOnly);
}

bool EditorProcess::Drain(const std::function<void(const LinkMessage&)>& onMessage, bool* stopAt,
                          LinkVerb stopVerb, LinkMessage* stopped, int& budget) {
  std::string line;
  while (!mLink.Broken() && !(stopAt && *stopAt)) {
    // The budget is checked before looking for a line. Once it is spent, false comes back even if
    // no line is left, and the caller counts that as a backlog.
    if (budget <= 0) return false;
    if (!mLines.Next(line)) break;
    --budget;
    std::string reason;
    auto message = ParseLine(line, reason);
    if (!message) {
      Logger::Instance().Log("EditorProcess: refused a line from the editor program: %s", reason.c_str());
      mLink.Break();
      // The link is broken, so nothing left counts as a backlog.
      return true;
    }
    // The awaited message never reaches onMessage. Lines after it stay buffered for the next call.
    if (stopAt && message->verb == stopVerb) {
      *stopAt = true;
      if (stopped) *stopped = std::move(*message);
      return true;
    }
    if (onMessage) onMessage(*message);
    if (mLink.Fd() < 0) return true;  // stopped from inside the handler
  }
  // Checked only once no whole line was found. After such a call Next has left mStart at 0, so the
  // count is the unfinished line alone.
  if (!mLink.Broken() && mLines.Overflow()) {
    Logger::Instance().Log("EditorProcess: a line from the editor program is over %zu bytes",
                           kMaxProgramLine);
    mLink.Break();
  }
  return true;
}

bool EditorProcess::ReadSome(const std::function<void(const LinkMessage&)>& onMessage, bool* stopAt,
                             LinkVerb stopVerb, LinkMessage* stopped) {
  // Both drains share one budget, so at most kMaxMessagesPerCall messages go out per call: with
  // 200 old lines waiting, 56 new ones may follow.
  int budget = kMaxMessagesPerCall;
  // Lines already here first (a wait may have left some); while some are left, nothing more
  // is read, so what waits here stays bounded.
  mBacklog = !Drain(onMessage, stopAt, stopVerb, stopped, budget);
  if (mBacklog || !mLink.Alive() || (stopAt && *stopAt)) return mLink.Alive();
  const bool open = mLink.Read([this](const char* data, std::size_t size) { mLines.Append(data, size); });
  // What it said before it went still counts.
  mBacklog = !Drain(onMessage, stopAt, stopVerb, stopped, budget);
  // A false Read means the other end closed. Its lines are handed on first, then the link is
  // marked broken.
  if (!open) mLink.Break();
  return mLink.Alive();
}

bool EditorProcess::Receive(const std::function<void(const LinkMessage&)>& onMessage) {
  if (!mLink.Alive()) return false;
  // Sends any queued writes before reading.
  mLink.Flush();
  if (!ReadSome(onMessage)) return false;
  // A descendant that kept the socket would hide the end from the socket alone.
  return !mLink.NoticeEnd();
}

bool EditorProcess::WaitFor(LinkVerb verb, int timeoutMs, LinkMessage& out,
                            const std::function<void(const LinkMessage&)>& onMessage) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool found = false;
  while (mLink.Alive()) {
    mLink.Flush();
    if (!ReadSome(onMessage, &found, verb, &out) || found || mLink.NoticeEnd()) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    // Polls in slices of at most 100 ms so the deadline is checked often. There is no poll while a
    // backlog remains, since those lines need no wait.
    if (!mBacklog) mLink.Poll(static_cast<int>(std::min<long>(left.count(), 100)));
  }
  return found;
}

std::string EditorProcess::Stop() {
  // With nothing running, only the reap's report is returned.
  if (!mLink.Running()) return mLink.Reap();
  // A broken link carries no answer: no wait for one.
  if (mLink.Alive() && !mLink.NoticeEnd()) {
    Send(LinkVerb::kClose);
    LinkMessage closed;
    // During the handshake only "log" messages are kept (logged); other messages are dropped.
    WaitFor(LinkVerb::kClosed, kCloseWaitMs, closed, [](const LinkMessage& m) {
      if (m.verb == LinkVerb::kLog && !m.fields.empty()) Logger::Instance().Log("%s", m.fields[0].c_str());
    });
  }
  return Reap();
}

std::string EditorProcess::Release(bool ready) {
  if (!mLink.Running()) return mLink.Reap();
  if (ready && mLink.Alive() && !mLink.NoticeEnd()) {
    Send(LinkVerb::kClose);
    LinkMessage closed;
    WaitFor(LinkVerb::kClosed, kQuickCloseWaitMs, closed, [](const LinkMessage& m) {
      if (m.verb == LinkVerb::kLog && !m.fields.empty()) Logger::Instance().Log("%s", m.fields[0].c_str());
    });
  }
  mLines = LineBuffer(kMaxProgramLine);
  mBacklog = false;
  // A ready program gets kExitWaitMs from the reaper; one not ready gets none.
  return mLink.Release(ready ? kExitWaitMs : 0);
}

std::string EditorProcess::Reap() {
  // Clears the lines and the backlog so the next program starts with nothing buffered.
  mLines = LineBuffer(kMaxProgramLine);
  mBacklog = false;
  return mLink.Reap();
}

}  // namespace mv7::vst3
