// What the standalone instrument costs with its editor open, as a musician meets it: the program
// runs on a JACK server of its own (dummy driver) under an X server of its own, in a home and
// temporary folder of its own, with a MIDI keyboard of this program's connected to its input. It
// prints the time from the process's start to the page's first complete frame (and each start-up
// step the log names), then the CPU the program's process tree (the program, WebKit's web and
// network processes) used, as a share of one core, over an idle stretch and over a stretch with an
// eight-note chord (C2 G2 C3 E3 G3 C4 E4 G4) held, meters moving. The program cannot close its
// editor, so the same is measured once more with a blank page in its place (MV7_EDITOR_PAGE): the
// engine, the audio and an empty view, the nearest to "editor closed" it offers.
//
// Usage: mv7_bench_editor PROGRAM [--seconds=S] [--period=FRAMES] [--page=FILE] [--no-blank] [--smoke]
//   --seconds  length of each measured stretch (default 30)
//   --page     an editor page to measure in place of the program's own (a build of page/ with a
//              change being weighed)
//   --period   the JACK server's period at 48 kHz (default 64)
//   --no-blank skip the run with the blank page
//   --smoke    two-second stretches: the program starts, draws its first frame, its keyboard
//              connects, the chord is played and every figure is printed; no figure is judged
//              (for CI). Exit status 1 when a check fails.
// Run it on a quiet machine; `uptime` before and after says how quiet it was.
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/JackServer.h"
#include "common/ProgramRun.h"
#include "common/TestEnv.h"
#include "platform/XvfbServer.h"

namespace {

namespace fs = std::filesystem;
using mv7::test::ReadText;

constexpr unsigned char kChord[] = {36, 43, 48, 52, 55, 60, 64, 67};
constexpr int kTimeoutMs = 120000;

struct Options {
  std::string program;
  double seconds = 30.0;
  int period = 64;
  std::string page;  // in place of the program's own editor page, when given
  bool blank = true;
  bool smoke = false;
};

// CPU ticks (user + system) of a process, from its stat line; -1 when it is gone.
long long ProcessTicks(pid_t pid, pid_t* parent = nullptr) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1;
  const auto close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  std::vector<std::string> v;
  while (fields >> f) v.push_back(f);
  if (v.size() < 13) return -1;  // v[0] is field 3 (state)
  if (parent) *parent = static_cast<pid_t>(std::stoll(v[1]));
  return std::stoll(v[11]) + std::stoll(v[12]);  // fields 14 and 15
}

// The process and all its descendants now, with their CPU ticks.
std::map<pid_t, long long> TreeTicks(pid_t root) {
  std::map<pid_t, pid_t> parentOf;
  std::map<pid_t, long long> ticks;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    pid_t parent = 0;
    const long long t = ProcessTicks(pid, &parent);
    if (t < 0) continue;
    parentOf[pid] = parent;
    ticks[pid] = t;
  }
  std::map<pid_t, long long> tree;
  for (const auto& [pid, t] : ticks) {
    for (pid_t p = pid; p > 1; p = parentOf.count(p) ? parentOf[p] : 0) {
      if (p == root) {
        tree[pid] = t;
        break;
      }
    }
  }
  return tree;
}

std::string CommandOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

struct Share {
  double total = 0.0;                    // per cent of one core
  std::map<std::string, double> byName;  // the same by command name
};

// The tree's CPU over `seconds` of wall time, as a share of one core.
Share MeasureCpu(pid_t root, double seconds) {
  const auto before = TreeTicks(root);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const auto after = TreeTicks(root);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double perTick = 100.0 / (double(sysconf(_SC_CLK_TCK)) * wall);
  Share share;
  for (const auto& [pid, t] : after) {
    const auto b = before.find(pid);
    const double used = double(t - (b == before.end() ? 0 : b->second)) * perTick;
    share.total += used;
    share.byName[CommandOf(pid)] += used;
  }
  return share;
}

// The program's log, in the temporary folder it shares with this process.
std::string LogPath() { return std::string(std::getenv("TMPDIR")) + "/morva7.log"; }
std::string CrashReportPath() { return std::string(std::getenv("TMPDIR")) + "/morva7-crash.dmp"; }

// The "Startup: ... at N ms" lines of the log, in order.
std::vector<std::pair<std::string, double>> StartupSteps(const std::string& log) {
  static const std::regex line(R"(Startup: (.*) at ([0-9]+) ms)");
  std::vector<std::pair<std::string, double>> steps;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
    steps.emplace_back((*it)[1].str(), std::stod((*it)[2].str()));
  }
  return steps;
}

bool WaitUntil(const std::function<bool()>& ready, int timeoutMs = kTimeoutMs) {
  for (int waited = 0; waited < timeoutMs; waited += 50) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

struct RunResult {
  bool ok = false;
  std::string failure;
  double firstFrameMs = -1.0;
  std::vector<std::pair<std::string, double>> steps;
  Share idle;
  Share playing;
};

void Send(RtMidiOut& out, unsigned char status, unsigned char note, unsigned char velocity) {
  std::vector<unsigned char> m{status, note, velocity};
  out.sendMessage(&m);
}

// One start of the program: the editor's page (or --page), or `blankPage` in its place.
RunResult RunOnce(const Options& o, const mv7::test::JackServer& jack, RtMidiOut& keys,
                  const fs::path& blankPage) {
  RunResult r;
  std::error_code ec;
  fs::remove(LogPath(), ec);
  fs::remove(CrashReportPath(), ec);
  if (!blankPage.empty()) {
    ::setenv("MV7_EDITOR_PAGE", blankPage.c_str(), 1);
  } else if (!o.page.empty()) {
    ::setenv("MV7_EDITOR_PAGE", o.page.c_str(), 1);
  } else {
    ::unsetenv("MV7_EDITOR_PAGE");
  }
  const fs::path out = mv7::test::MakeTempDir("run") / "out.txt";
  const pid_t pid = mv7::test::Spawn({o.program}, out);
  mv7::test::ProgramGuard guard{pid};
  const auto fail = [&](const std::string& why) {
    r.failure = why + "\n--- log ---\n" + ReadText(LogPath()) + "\n--- output ---\n" + ReadText(out);
    // A program that died leaves its crash report (with the faulting thread's frames) beside the log.
    if (fs::exists(CrashReportPath(), ec))
      r.failure += "\n--- crash report ---\n" + ReadText(CrashReportPath());
    return r;
  };
  if (pid <= 0) return fail("the program did not start");

  // The start ends with the page's first complete frame (a blank page: its load).
  const std::string endStep = blankPage.empty() ? "first complete frame" : "first page loaded";
  if (!WaitUntil([&] {
        for (const auto& [step, ms] : StartupSteps(ReadText(LogPath())))
          if (step == endStep) return true;
        return false;
      }))
    return fail("no \"" + endStep + "\" in the log");
  r.steps = StartupSteps(ReadText(LogPath()));
  for (const auto& [step, ms] : r.steps)
    if (step == endStep) r.firstFrameMs = ms;

  // Played once the keyboard reaches the program's input.
  const auto connected = [&] {
    std::string text;
    jack.Run({"jack_lsp", "-c", "mv7-keys:out"}, &text);
    // The audio stream's own MIDI port while the stream runs; the input's own client otherwise.
    return text.find("Morva-7:midi in") != std::string::npos ||
           text.find("Morva-7 MIDI in:in") != std::string::npos;
  };
  if (!WaitUntil(connected)) return fail("the keyboard was not connected to the program");

  const double settle = o.smoke ? 1.0 : 3.0;
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  r.idle = MeasureCpu(pid, o.seconds);
  for (unsigned char n : kChord) Send(keys, 0x90, n, 100);
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  r.playing = MeasureCpu(pid, o.seconds);
  for (unsigned char n : kChord) Send(keys, 0x80, n, 0);

  ::kill(pid, SIGTERM);
  const int code = mv7::test::Wait(pid, 30000);
  guard.pid = -1;
  if (code != 0) return fail("the program ended with " + std::to_string(code));
  r.ok = true;
  return r;
}

void PrintShare(const char* what, const Share& s) {
  std::printf("  %-8s %6.1f %% of a core  (", what, s.total);
  bool first = true;
  for (const auto& [name, share] : s.byName) {
    if (share < 0.05) continue;
    std::printf("%s%s %.1f", first ? "" : ", ", name.c_str(), share);
    first = false;
  }
  std::printf(")\n");
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      o.smoke = true;
      o.seconds = 2.0;
    } else if (a == "--no-blank") {
      o.blank = false;
    } else if (a.rfind("--seconds=", 0) == 0) {
      o.seconds = std::atof(a.c_str() + 10);
    } else if (a.rfind("--period=", 0) == 0) {
      o.period = std::atoi(a.c_str() + 9);
    } else if (a.rfind("--page=", 0) == 0) {
      o.page = fs::absolute(a.substr(7)).string();
    } else if (a.rfind("--", 0) != 0 && o.program.empty()) {
      o.program = a;
    } else {
      return false;
    }
  }
  return !o.program.empty() && o.seconds > 0.0 && o.period > 0;
}

int Run(const Options& o) {
  if (!mv7::test::JackServer::Available()) {
    std::fprintf(stderr, "jackd is not installed (run tools/deps)\n");
    return 1;
  }
  mv7::test::XvfbServer xvfb;
  if (!xvfb.Ok()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  mv7::test::JackServer jack(48000, o.period);
  if (!jack.Ready()) {
    std::fprintf(stderr, "jackd did not start:\n%s\n", jack.ServerLog().c_str());
    return 1;
  }
  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "mv7-keys");
  keys->openVirtualPort("out");
  if (!jack.WaitForPort("mv7-keys:out")) {
    std::fprintf(stderr, "the keyboard's port did not appear\n");
    return 1;
  }
  const fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Morva-7";
  fs::create_directories(config);
  std::ofstream(config / "settings.ini") << "[audio]\ndriver=1\n[midi]\nindev=mv7-keys:out\n";
  const fs::path blank = mv7::test::MakeTempDir("blank") / "blank.html";
  std::ofstream(blank) << "<!doctype html><html><body></body></html>\n";

  std::printf("Morva-7 with its editor open, JACK dummy at 48000 Hz / %d frames, %.0f s a stretch%s\n",
              o.period, o.seconds, o.smoke ? " (smoke: no figure is judged)" : "");
  if (!o.page.empty()) std::printf("editor page: %s\n", o.page.c_str());
  bool ok = true;
  const RunResult editor = RunOnce(o, jack, *keys, {});
  if (!editor.ok) {
    std::printf("FAILED: %s\n", editor.failure.c_str());
    return 1;
  }
  std::printf("start to first complete frame: %.0f ms\n", editor.firstFrameMs);
  double previous = 0.0;
  for (const auto& [step, ms] : editor.steps) {
    std::printf("  %6.0f ms  (+%5.0f)  %s\n", ms, ms - previous, step.c_str());
    previous = ms;
  }
  std::printf("editor open:\n");
  PrintShare("idle", editor.idle);
  PrintShare("playing", editor.playing);
  if (editor.playing.total <= 0.0) {
    std::printf("FAILED: the playing stretch used no CPU at all\n");
    ok = false;
  }
  if (o.blank) {
    const RunResult empty = RunOnce(o, jack, *keys, blank);
    if (!empty.ok) {
      std::printf("FAILED (blank page): %s\n", empty.failure.c_str());
      return 1;
    }
    std::printf("blank page in place of the editor (the program cannot close its editor):\n");
    PrintShare("idle", empty.idle);
    PrintShare("playing", empty.playing);
    if (empty.playing.total > 0.0) {
      std::printf("editor open against blank page while playing: %+.0f %%\n",
                  100.0 * (editor.playing.total / empty.playing.total - 1.0));
    }
  }
  if (o.smoke) std::printf(ok ? "smoke: every check passed\n" : "smoke: a check FAILED\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: %s PROGRAM [--seconds=S] [--period=FRAMES] [--page=FILE] [--no-blank] [--smoke]\n",
                 argv[0]);
    return 2;
  }
  // A home, settings and temporary folder of its own, removed at the end; the servers and the
  // program go before it does.
  mv7::test::IsolateEnvironment();
  const int code = Run(o);
  mv7::test::KillStartedProcesses();
  mv7::test::RemoveEnvironment();
  return code;
}
