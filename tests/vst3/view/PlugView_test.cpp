// The editor's view in the test host under Xvfb: a parent window made with Xlib alone, a frame
// whose run loop is a poll() of the test's own. The editor runs in a program of its own: twenty
// attach, resize, screenshot and remove cycles leave no window, process, zombie or descriptor
// behind and never load a toolkit into the host; a host running GTK 2 gets the editor; a killed
// editor program comes back in the module's own window (a host window that goes with its last
// child keeps it) until it ends too often, then the window says so; a drag on the page reaches the host as a
// gesture; the clipboard (with xclip from outside) and forwarded keys reach the desktop; a
// content scale factor, GTK's own scale and a page's resize request each reach the host as
// resizeView; without a run loop the idle thread runs the view and never calls the host.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ProgramLog.h"
#include "common/ProgramRun.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "platform/XvfbServer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "support/Folders.h"
#include "support/Logger.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/Vst3Module.h"

// Last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace mv7::test {
namespace {

using namespace Steinberg;

// Nanoseconds this thread has waited for a processor so far (the kernel's run-queue delay), 0
// where the kernel does not say.
std::int64_t RunQueueWaitNs() {
  std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
  if (!f) return 0;
  long long onCpu = 0, waited = 0;
  const bool read = std::fscanf(f, "%lld %lld", &onCpu, &waited) == 2;
  std::fclose(f);
  return read ? waited : 0;
}

double ThreadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The host's frame: a run loop served by RunUntil(), and resize requests it follows.
class Frame final : public IPlugFrame, public Linux::IRunLoop {
 public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
    if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
      *obj = static_cast<IPlugFrame*>(this);
      return kResultOk;
    }
    if (withRunLoop && FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
      *obj = static_cast<Linux::IRunLoop*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 2; }
  uint32 PLUGIN_API release() override { return 1; }
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* r) override {
    asked.emplace_back(r->getWidth(), r->getHeight());
    XResizeWindow(display, window, r->getWidth(), r->getHeight());
    return view->onSize(r);
  }
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* h, Linux::FileDescriptor fd) override {
    handlers[h] = fd;
    ++registrations;
    return kResultOk;
  }
  // As a GLib host's: a watch that is not there (gone by itself, or removed already) is a
  // critical there, counted here.
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* h) override {
    if (handlers.erase(h) == 0) ++missingRemovals;
    return kResultOk;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* h, Linux::TimerInterval) override {
    timers.push_back(h);
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* h) override {
    std::erase(timers, h);
    return kResultOk;
  }
  // Serves the loop, as a host's UI thread does, until `done` holds or `limitMs` passed (a page
  // took over 30 s to draw at a load of six times the processors).
  bool RunUntil(const std::function<bool()>& done, int limitMs = 90000) {
    const auto end = std::chrono::steady_clock::now() + Within(std::chrono::milliseconds(limitMs));
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::vector<pollfd> fds;
      std::vector<Linux::IEventHandler*> who;
      for (auto [h, fd] : handlers) {
        fds.push_back({fd, POLLIN, 0});
        who.push_back(h);
      }
      ::poll(fds.data(), fds.size(), tickMs);
      // A GLib host's watch (in, hang-up, error) calls the handler, then goes by itself once
      // the descriptor is at its end.
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents || !handlers.count(who[i]) || handlers[who[i]] != fds[i].fd) continue;
        const int watch = registrations;
        Held([&] { who[i]->onFDIsSet(fds[i].fd); });
        // The same watch still there (not removed, nor registered anew meanwhile): it goes.
        if ((fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) && registrations == watch)
          handlers.erase(who[i]);
      }
      for (auto* t : std::vector<Linux::ITimerHandler*>(timers)) Held([&] { t->onTimer(); });
      while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        if (onEvent) onEvent(e);
      }
    }
    return true;
  }
  // Runs one call into the module, keeping how long it held this (the host's) thread: the
  // time the host's own timers and events wait, in all, less the time the thread only waited
  // for a processor (what any call pays on a loaded machine, whoever made it), and the part of
  // that the thread itself ran.
  void Held(const std::function<void()>& call) {
    const std::int64_t queued = RunQueueWaitNs();
    const double cpu = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    call();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    held.push_back({ms, std::max(0.0, ms - (RunQueueWaitNs() - queued) / 1e6), ThreadCpuMs() - cpu});
  }
  // A few turns of the loop, for what is already due.
  void Turn() {
    int turns = 0;
    RunUntil([&] { return ++turns > 5; });
  }
  bool withRunLoop = true;
  int tickMs = 10;  // the loop's own timer: poll waits no longer
  struct HeldCall {
    double ms;     // from the call to its return
    double ownMs;  // less the time the thread waited for a processor meanwhile
    double cpuMs;  // the thread's running time
  };
  std::vector<HeldCall> held;                  // every call's, in order
  std::function<void(const XEvent&)> onEvent;  // sees the host window's events
  Display* display = nullptr;
  Window window = 0;
  std::vector<std::pair<int, int>> asked;
  std::map<Linux::IEventHandler*, int> handlers;
  int registrations = 0;
  int missingRemovals = 0;  // unregisterEventHandler for a watch that was not there
  std::vector<Linux::ITimerHandler*> timers;
};

int ChildCount(Display* d, Window w) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  XQueryTree(d, w, &root, &parent, &children, &n);
  if (children) XFree(children);
  return static_cast<int>(n);
}

std::vector<Window> Children(Display* d, Window w) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  std::vector<Window> found;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) found.assign(children, children + n);
  if (children) XFree(children);
  return found;
}

// Whether the window, seen from outside (the screen's pixels, children included), is the
// page's colour all over: a grid of points reaching to the edges.
bool ShowsPageAllOver(Display* d, Window w, int width, int height) {
  XImage* image = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return false;
  bool all = true;
  for (int i = 0; i <= 8 && all; ++i)
    for (int j = 0; j <= 8 && all; ++j) {
      const int x = std::min(width - 1, i * width / 8);
      const int y = std::min(height - 1, j * height / 8);
      all = (XGetPixel(image, x, y) & 0xffffff) == 0x00ff00;
    }
  XDestroyImage(image);
  return all;
}

// How many pixels of the window are of colour `rgb`.
int PixelsOf(Display* d, Window w, int width, int height, unsigned long rgb) {
  XImage* image = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return 0;
  int n = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) n += (XGetPixel(image, x, y) & 0xffffff) == rgb;
  XDestroyImage(image);
  return n;
}

int CountEntries(const char* folder, const std::function<bool(const char*)>& take) {
  int n = 0;
  if (DIR* dir = ::opendir(folder)) {
    while (dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.' && take(e->d_name)) ++n;
    ::closedir(dir);
  }
  return n;
}

// Descriptors a view could leak. WebKit's memory monitor keeps files of /proc and /sys open once
// per process, opened on its own timer whenever its first poll comes: not counted.
int OpenDescriptors() {
  return CountEntries("/proc/self/fd", [](const char* name) {
    char target[256] = {};
    const std::string link = std::string("/proc/self/fd/") + name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    const std::string to(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    return to.rfind("/proc/", 0) != 0 && to.rfind("/sys/", 0) != 0;
  });
}

// The parent and the process group of process `name` (a /proc entry); empty for none.
struct ProcIds {
  std::string ppid, pgrp;
};
ProcIds IdsOf(const char* name) {
  if (name[0] < '0' || name[0] > '9') return {};
  const std::string stat = ReadText(std::string("/proc/") + name + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  // "pid (comm) state ppid pgrp ...".
  ProcIds ids;
  std::string state;
  std::istringstream fields(stat.substr(close + 2));
  fields >> state >> ids.ppid >> ids.pgrp;
  return ids;
}

// Processes whose parent is this one (zombies too).
int ChildProcesses() {
  const std::string me = std::to_string(::getpid());
  return CountEntries("/proc", [&](const char* name) { return IdsOf(name).ppid == me; });
}

// The modules' logs: the instrument's, then the effect's.
std::string LogText() { return mv7::test::LogText({"morva7-vst3", "morva7-fx-vst3"}); }

// The editor programs started so far, from the log.
std::vector<int> EditorPids() {
  std::vector<int> pids;
  const std::string log = LogText();
  const std::string mark = "editor program started (pid ";
  for (auto at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1))
    pids.push_back(std::atoi(log.c_str() + at + mark.size()));
  return pids;
}

// Live processes (zombies too) in the process groups of these editor programs: theirs and their
// web views' helpers.
int ProcessesInGroups(const std::vector<int>& groups) {
  std::set<std::string> wanted;
  for (int g : groups) wanted.insert(std::to_string(g));
  return CountEntries("/proc", [&](const char* name) { return wanted.count(IdsOf(name).pgrp) > 0; });
}

// The toolkit libraries mapped into this (the host's) process.
std::string ToolkitMapped() {
  std::string found;
  std::istringstream maps(ReadText("/proc/self/maps"));
  for (std::string line; std::getline(maps, line);)
    for (const char* lib : {"libgtk-3", "libgdk-3", "libwebkit2gtk", "libjavascriptcoregtk"})
      if (line.find(lib) != std::string::npos && found.find(lib) == std::string::npos)
        found += std::string(lib) + " ";
  return found;
}

// Resident memory of a process, KiB (0 when gone).
long ResidentKib(int pid) {
  std::istringstream status(ReadText("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// Proportional memory of a process (shared pages split among their users), KiB.
long ProportionalKib(int pid) {
  std::istringstream rollup(ReadText("/proc/" + std::to_string(pid) + "/smaps_rollup"));
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  return 0;
}

// Resident memory of every process in a group, KiB.
long GroupResidentKib(int group) {
  long total = 0;
  CountEntries("/proc", [&](const char* name) {
    if (IdsOf(name).pgrp == std::to_string(group)) total += ResidentKib(std::atoi(name));
    return false;
  });
  return total;
}

// The clipboard's text as another program (xclip) reads it; empty when it holds none.
std::string ClipboardFromOutside() {
  const auto out = MakeTempDir("xclip") / "out.txt";
  const pid_t pid = Spawn({"xclip", "-o", "-selection", "clipboard"}, out, {}, true);
  if (Wait(pid, 10000) != 0) return {};
  return ReadText(out);
}

struct PlugViewTest : ::testing::Test {
  virtual const char* BundlePath() const { return MV7_VST3_BUNDLE; }
  void SetUp() override {
    ASSERT_TRUE(mXvfb->Ok());
    mDisplay = XOpenDisplay(mXvfb->Display().c_str());
    ASSERT_NE(mDisplay, nullptr);
    frame.display = mDisplay;
    frame.window = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), 0, 0, 1180, 760, 0, 0, 0);
    XMapWindow(mDisplay, frame.window);
    XSync(mDisplay, False);
    UsePage("");
    module = std::make_unique<vst3host::Vst3Module>(BundlePath());
    PClassInfo info;
    ASSERT_EQ(module->Factory()->getClassInfo(0, &info), kResultOk);
    plugin = std::make_unique<vst3host::PluginInstance>(module->Factory(), info.cid);
    ASSERT_TRUE(plugin->Initialize());
    mOtherChildren = ChildProcesses();  // the X server
  }
  void TearDown() override {
    EXPECT_EQ(frame.missingRemovals, 0) << "a watch of the host's loop removed twice";
    plugin.reset();  // terminate and release
    module.reset();  // unload
    if (mDisplay) XCloseDisplay(mDisplay);
    mDisplay = nullptr;
  }

  // The page the editor shows: the fixture, playing `scenario`.
  static void UsePage(const std::string& scenario) {
    std::string page = ReadText(MV7_VIEW_FIXTURES "/page.html");
    for (auto at = page.find("@SCENARIO@"); at != std::string::npos; at = page.find("@SCENARIO@", at))
      page.replace(at, 10, scenario);
    const auto file = MakeTempDir("page") / "index.html";
    std::ofstream(file, std::ios::binary) << page;
    ::setenv("MV7_EDITOR_PAGE", file.c_str(), 1);
  }

  void SizeParent(int width, int height) {
    XResizeWindow(mDisplay, frame.window, width, height);
    XSync(mDisplay, False);
  }

  // A view attached in the parent at its current size; `scale` 0 gives no content scale.
  IPlugView* Attach(float scale = 0.0f) {
    IPlugView* view = plugin->Controller()->createView("editor");
    if (!view) return nullptr;
    if (scale > 0.0f) {
      FUnknownPtr<IPlugViewContentScaleSupport> support(view);
      if (!support || support->setContentScaleFactor(scale) != kResultOk) ADD_FAILURE() << "no content scale";
    }
    view->setFrame(&frame);
    frame.asked.clear();
    if (view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID) != kResultOk) {
      view->release();
      return nullptr;
    }
    // attached does not wait for the program: its window in the host's is.
    frame.RunUntil([&] {
      return ChildCount(mDisplay, frame.window) > 0 || LogText().find("did not embed") != std::string::npos;
    });
    return view;
  }

  bool WaitForLog(const std::string& text) {
    return frame.RunUntil([&] { return LogText().find(text) != std::string::npos; });
  }

  // The page's "Save File" chooser as the user sees it, on their own connection; 0: none came.
  Window WaitForChooser(Display* user) {
    Window chooser = 0;
    frame.RunUntil([&] { return (chooser = FindWindow(user, DefaultRootWindow(user), "Save File")) != 0; });
    return chooser;
  }

  // This process's children that are no editor program.
  int EditorChildren() const { return ChildProcesses() - mOtherChildren; }

  std::optional<XvfbServer> mXvfb{std::in_place};
  int mOtherChildren = 0;
  Display* mDisplay = nullptr;
  Frame frame;
  std::unique_ptr<vst3host::Vst3Module> module;
  std::unique_ptr<vst3host::PluginInstance> plugin;
};

TEST_F(PlugViewTest, TwentyCyclesShowThePageAllOverAndLeaveNothingBehind) {
  // A GLib critical from the toolkit ends the program, failing the test.
  ::setenv("G_DEBUG", "fatal-criticals", 1);
  int descriptors = 0;
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE(cycle);
    SizeParent(1180, 760);
    const auto start = std::chrono::steady_clock::now();
    IPlugView* view = Attach();
    ASSERT_NE(view, nullptr) << LogText();
    EXPECT_EQ(ChildCount(mDisplay, frame.window), 1) << "the module's window in the host's";
    EXPECT_EQ(EditorChildren(), 1) << "the editor program";
    EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); }));
    if (cycle == 0 || cycle == 19) {
      // What an open editor costs (for the record, not a goal checked here).
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
      const int pid = EditorPids().back();
      std::cout << "cycle " << cycle << ": attach to the page drawn all over " << ms.count()
                << " ms; editor program " << ResidentKib(pid) << " KiB resident (" << ProportionalKib(pid)
                << " KiB proportional), with its web view's helpers " << GroupResidentKib(pid)
                << " KiB resident" << std::endl;
    }
    // The host resizes its window, then tells the view.
    SizeParent(1300, 800);
    ViewRect r(0, 0, 1300, 800);
    EXPECT_EQ(view->onSize(&r), kResultOk);
    EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1300, 800); }))
        << "the page follows the host's window";
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 1300);
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(ChildCount(mDisplay, frame.window), 0) << "the module's window is gone when removed returns";
    EXPECT_TRUE(frame.RunUntil([&] { return EditorChildren() == 0; }))
        << "the editor program is reaped: no zombie";
    frame.Turn();
    view->release();
    // The first cycle may open what stays for good (the log); none after it leaves any. A start's
    // listing of the MIDI system may still run on the instance's worker, its client open for
    // that time: waited for.
    if (cycle == 0) descriptors = OpenDescriptors();
    EXPECT_TRUE(frame.RunUntil([&] { return OpenDescriptors() <= descriptors; }, 10000))
        << OpenDescriptors() << " descriptors open, " << descriptors
        << " before: the link's socket is not closed";
  }
  EXPECT_EQ(EditorPids().size(), 20u);
  EXPECT_EQ(ToolkitMapped(), "") << "the host process never loads the toolkit";
  // The web views' helpers follow their program out.
  EXPECT_TRUE(frame.RunUntil([&] { return ProcessesInGroups(EditorPids()) == 0; }))
      << ProcessesInGroups(EditorPids()) << " processes of the editor programs left";
  // Terminate, release and unload (TearDown) follow with no crash.
}

// Whether a Wayland compositor takes connections on `socket`.
bool WaylandAnswers(const std::filesystem::path& socket) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket.string().size() >= sizeof addr.sun_path) return false;
  std::strcpy(addr.sun_path, socket.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// The host's thread is not held while the program starts (a second or more on a loaded
// machine): attached returns at once and the page appears once the program is ready.
TEST_F(PlugViewTest, AttachedReturnsAtOnceAndThePageFollows) {
  IPlugView* view = plugin->Controller()->createView("editor");
  ASSERT_NE(view, nullptr);
  view->setFrame(&frame);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID), kResultOk);
  // The program says it is ready only once its window is in the module's: when attached is back,
  // the module's window is there and still empty (an order, not a time: a busy machine slows
  // the program's start far more than attached).
  const std::vector<Window> own = Children(mDisplay, frame.window);
  ASSERT_EQ(own.size(), 1u) << "the module's window is in the host's at once";
  EXPECT_TRUE(Children(mDisplay, own[0]).empty()) << "attached waited for the program";
  // Until the program is ready the module's window shows the page's background all over.
  EXPECT_EQ(PixelsOf(mDisplay, frame.window, 1180, 760, 0x606f77), 1180 * 760);
  EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); }))
      << LogText();
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(frame.RunUntil([&] { return EditorChildren() == 0; }));
  view->release();
}

// Closing an editor whose program is still starting, or has just started: removed holds the
// host's thread for no wait of its own (the program's end and reaping come after), and neither
// the program nor its helpers are left.
TEST_F(PlugViewTest, RemovedSoonAfterAttachedReturnsAtOnceAndLeavesNoProcess) {
  for (const int openMs : {50, 1000}) {
    SCOPED_TRACE(openMs);
    IPlugView* view = plugin->Controller()->createView("editor");
    ASSERT_NE(view, nullptr);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    const auto open = std::chrono::steady_clock::now() + std::chrono::milliseconds(openMs);
    frame.RunUntil([&] { return std::chrono::steady_clock::now() >= open; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(view->removed(), kResultOk);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    std::cout << "removed " << openMs << " ms after attached: " << ms << " ms" << std::endl;
    // Tens of milliseconds at most on a quiet machine; the bound leaves room for a loaded one
    // and is still far below a wait for the program.
    EXPECT_LT(ms, 400) << "removed held the host's thread";
    EXPECT_EQ(ChildCount(mDisplay, frame.window), 0);
    view->release();
    EXPECT_TRUE(frame.RunUntil([&] { return EditorChildren() == 0 && ProcessesInGroups(EditorPids()) == 0; }))
        << LogText();
  }
}

// The page's start never holds the host's GUI thread for file work (the patch library, with the
// factory patches copied on the first start of all, and the page's preferences, synced to disk),
// the MIDI system's listing, the instance's lock while the idle thread holds it, nor long text
// work: with the host's loop ticking every 5 ms, every call into the module is timed on the first
// start with an empty home, a normal start and a restart after the program was killed. A call's
// time less what the thread only waited for a processor is its hold (its work, and its waits for
// files, locks and other programs); the part the thread ran is its work, which a busy machine
// does not stretch. The page saves its preferences once it has the patches, so each start is
// known to be over.
TEST_F(PlugViewTest, ThePagesStartHoldsTheHostsThreadForNoFiles) {
  // The module's work in one call: 1-4 ms at a load of 20-35 (the parameters' schema sent); it
  // took 11-28 ms on every start before. The first start's call also runs the module's code for
  // the first time and makes the schema: 3-6 ms (18-35 before).
  constexpr double kWorkBoundMs = 8;
  constexpr double kFirstWorkBoundMs = 16;
  // Waits included: a few milliseconds at a load of 20-35; up to 80 beside 16 busy loops, where
  // the X server, a new program and the idle thread (holding the instance's lock for a host
  // call) wait for a processor themselves. The bound is for a gross hold: the idle thread's
  // lock took up to 740 ms beside that load before, the preferences' file 6-150 ms.
  constexpr double kHeldBoundMs = 250;
  UsePage("library");
  frame.tickMs = 5;
  // The page keeps {"listed":299} as its preferences once the library came: 298 patches and Init.
  const std::string listed = "UIPrefs: saved 14 bytes";
  const auto startOver = [&](const char* what, int starts, double workBoundMs,
                             const std::function<void()>& begin) {
    SCOPED_TRACE(what);
    frame.held.clear();
    frame.Held(begin);
    EXPECT_TRUE(frame.RunUntil([&] { return CountIn(LogText(), listed) >= starts; })) << LogText();
    double longest = 0, own = 0, work = 0;
    for (const Frame::HeldCall& call : frame.held) {
      longest = std::max(longest, call.ms);
      own = std::max(own, call.ownMs);
      work = std::max(work, call.cpuMs);
    }
    std::cout << what << ": " << frame.held.size() << " calls; the longest " << std::lround(longest)
              << " ms, held " << std::lround(own) << " ms less the waits for a processor, worked "
              << std::lround(work) << " ms" << std::endl;
    EXPECT_LT(work, workBoundMs) << "the page's start did long work on the host's thread";
    EXPECT_LT(own, kHeldBoundMs) << "the page's start held the host's thread";
    EXPECT_GE(CountIn(LogText(), "listed in the background"), starts)
        << "the library listed on the host's thread";
  };
  IPlugView* view = nullptr;
  const auto attach = [&] {
    view = plugin->Controller()->createView("editor");
    ASSERT_NE(view, nullptr);
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID),
              kResultOk);
  };
  const auto patches = GetDocumentsFolder() / std::string(kProductFolder);
  ASSERT_FALSE(std::filesystem::exists(patches / "Bass")) << "the home is not empty";
  startOver("the first start", 1, kFirstWorkBoundMs, attach);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(CountIn(LogText(), "FactoryPresets: synced (copied=298"), 1) << "the factory patches copied";
  // Closed first: the close's own short wait for the program is not the start's.
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
  startOver("a normal start", 2, kWorkBoundMs, attach);
  const pid_t program = EditorPids().back();  // found before: the search is the test's own work
  startOver("a restart", 3, kWorkBoundMs, [&] { ::kill(program, SIGKILL); });
  EXPECT_EQ(CountIn(LogText(), "ended while open: killed by signal 9"), 1);
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
}

// From the module's window to the page, every frame shows the page's background or the page
// itself (the fixture's green): the program's window and its web view never flash another
// colour while they start.
TEST_F(PlugViewTest, TheProgramsWindowShowsThePageBackgroundFromItsFirstFrame) {
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  std::set<unsigned long> seen;
  EXPECT_TRUE(frame.RunUntil([&] {
    XImage* image = XGetImage(mDisplay, frame.window, 0, 0, 1180, 760, AllPlanes, ZPixmap);
    if (!image) return false;
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= 8; ++j)
        seen.insert(XGetPixel(image, std::min(1179, i * 1180 / 8), std::min(759, j * 760 / 8)) & 0xffffff);
    XDestroyImage(image);
    return ShowsPageAllOver(mDisplay, frame.window, 1180, 760);
  })) << LogText();
  seen.erase(0x606f77);
  seen.erase(0x00ff00);
  std::ostringstream others;
  for (const unsigned long c : seen) others << std::hex << c << " ";
  EXPECT_TRUE(seen.empty()) << "shown while starting: " << others.str();
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
}

// A Wayland session names its compositor beside the X server (XWayland): GTK left to choose
// would take Wayland, where no X11 window can be embedded into. A headless compositor stands
// in for the session's.
TEST_F(PlugViewTest, AWaylandDisplayNamedBesideTheXServerStillGetsTheEditor) {
  if (::system("command -v weston >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "weston is not installed (tools/deps installs it)";
  const std::string name = "mv7-wayland-" + std::to_string(::getpid());
  const auto socket = std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / name;
  const auto log = MakeTempDir("weston") / "weston.log";
  const pid_t weston = StartProcess({"weston", "--backend=headless-backend.so", "--shell=kiosk-shell.so",
                                     "--no-config", "--idle-time=0", "--socket=" + name},
                                    {log, {}, true, SIGTERM});
  ASSERT_GT(weston, 0);
  ASSERT_TRUE(frame.RunUntil([&] { return WaylandAnswers(socket); }, 60000)) << ReadText(log);
  ::setenv("WAYLAND_DISPLAY", name.c_str(), 1);
  IPlugView* view = Attach();
  ::unsetenv("WAYLAND_DISPLAY");
  ASSERT_NE(view, nullptr) << LogText();
  EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); }))
      << LogText();
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
  StopProcess(weston, 10000);
}

// X errors of windows a test destroyed while it looks at them are expected: not fatal.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// Whether a window is an XEmbed client's (the editor program's plug says so on it).
bool IsXEmbedClient(Display* d, Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom info = XInternAtom(d, "_XEMBED_INFO", False);
  const bool found = XGetWindowProperty(d, w, info, 0, 2, False, AnyPropertyType, &type, &format, &items,
                                        &after, &data) == Success &&
                     type != 0 && items > 0;
  if (data) XFree(data);
  return found;
}

// A host that only hides its editor never detaches the view, and its window goes with its last
// child, as a GTK 2 socket removes itself once its plug's window dies: the module's own window
// keeps it, a killed program comes back in it without a new attach, and after the program ended
// kRestarts + 1 times in a row the window says the editor could not start.
TEST_F(PlugViewTest, AKilledEditorProgramComesBackInTheHostsWindowUntilItCannotStart) {
  const auto previousHandler = XSetErrorHandler(IgnoreXErrors);
  const Window socket = XCreateSimpleWindow(mDisplay, frame.window, 0, 0, 1180, 760, 0, 0, 0);
  XSelectInput(mDisplay, socket, SubstructureNotifyMask);
  XMapWindow(mDisplay, socket);
  XSync(mDisplay, False);
  bool socketGone = false;
  frame.onEvent = [&](const XEvent& e) {
    const bool childLeft =
        (e.type == DestroyNotify && e.xdestroywindow.event == socket) ||
        (e.type == ReparentNotify && e.xreparent.event == socket && e.xreparent.parent != socket);
    if (childLeft && !socketGone && Children(mDisplay, socket).empty()) {
      XDestroyWindow(mDisplay, socket);
      XSync(mDisplay, False);
      socketGone = true;
    }
  };
  IPlugView* view = plugin->Controller()->createView("editor");
  ASSERT_NE(view, nullptr);
  view->setFrame(&frame);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(socket), kPlatformTypeX11EmbedWindowID), kResultOk);
  ASSERT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); }))
      << LogText();

  const std::vector<Window> inSocket = Children(mDisplay, socket);
  ASSERT_EQ(inSocket.size(), 1u);
  const Window own = inSocket[0];

  const int pid = EditorPids().back();
  // Only the link's socket came from the host: not its log, not its X connections.
  const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd/";
  char target[512] = {};
  ASSERT_GT(::readlink((fdFolder + "3").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target).rfind("socket:", 0), 0u) << target;
  const std::string hostLog = std::filesystem::canonical(Logger::TempFolder() + "/morva7-vst3.log").string();
  CountEntries(fdFolder.c_str(), [&](const char* name) {
    char to[512] = {};
    const ssize_t n = ::readlink((fdFolder + name).c_str(), to, sizeof to - 1);
    EXPECT_NE(std::string(to, n > 0 ? static_cast<std::size_t>(n) : 0), hostLog) << "descriptor " << name;
    return false;
  });

  // Killed while open: logged, and a new program shows the page in the same window.
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  ASSERT_TRUE(WaitForLog("ended while open: killed by signal 9")) << LogText();
  EXPECT_TRUE(frame.RunUntil(
      [&] {
        return EditorPids().size() == 2 && Children(mDisplay, own).size() == 1 &&
               ShowsPageAllOver(mDisplay, frame.window, 1180, 760);
      },
      60000))
      << LogText();
  EXPECT_FALSE(socketGone) << "the host's window went with the program's";
  // The module's window is the host's window's one child, the program's plug is in it.
  EXPECT_EQ(Children(mDisplay, socket), std::vector<Window>{own});
  EXPECT_FALSE(IsXEmbedClient(mDisplay, own)) << "the program's plug sits in the host's window itself";
  const std::vector<Window> inOwn = Children(mDisplay, own);
  ASSERT_EQ(inOwn.size(), 1u);
  EXPECT_TRUE(IsXEmbedClient(mDisplay, inOwn[0]));
  EXPECT_EQ(EditorChildren(), 1) << "the killed program reaped, the new one running";
  // The plug-in plays on.
  ASSERT_TRUE(plugin->Start(48000.0, 256));
  EXPECT_EQ(plugin->Process(256).result, kResultOk);

  // The module's window follows the view's size.
  XResizeWindow(mDisplay, frame.window, 1300, 800);
  XResizeWindow(mDisplay, socket, 1300, 800);
  XSync(mDisplay, False);
  ViewRect r(0, 0, 1300, 800);
  EXPECT_EQ(view->onSize(&r), kResultOk);
  // Asked on the module's own connection: seen on this one once the server has taken it.
  XWindowAttributes attributes{};
  EXPECT_TRUE(frame.RunUntil([&] {
    return XGetWindowAttributes(mDisplay, own, &attributes) && attributes.width == 1300 &&
           attributes.height == 800;
  })) << attributes.width
      << "x" << attributes.height;
  EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1300, 800); }))
      << LogText();

  // Programs that keep ending: each is started again, kRestarts times, then the window says why
  // there is no editor, in the page's text colour on its background.
  constexpr int kRestarts = 3;  // PlugView::kRestarts
  std::size_t killed = EditorPids().size() - 1;
  const auto saysItCannotStart = [&] {
    return LogText().find("the editor could not start") != std::string::npos;
  };
  EXPECT_TRUE(frame.RunUntil([&] {
    if (saysItCannotStart()) return true;
    if (EditorPids().size() > killed && killed < 2 * kRestarts + 2) ::kill(EditorPids()[killed++], SIGKILL);
    return false;
  })) << LogText();
  EXPECT_EQ(EditorPids().size(), static_cast<std::size_t>(1 + kRestarts))
      << "the first program and kRestarts started again";
  EXPECT_TRUE(frame.RunUntil([&] { return EditorChildren() == 0; })) << "every program reaped";
  EXPECT_TRUE(frame.RunUntil([&] {
    return PixelsOf(mDisplay, frame.window, 1300, 800, 0xe0e0e0) > 50 &&
           PixelsOf(mDisplay, frame.window, 1300, 800, 0x606f77) > 1300 * 800 * 9 / 10;
  })) << "no line of text on the page's background";
  EXPECT_FALSE(socketGone);
  frame.Turn();
  EXPECT_EQ(EditorPids().size(), static_cast<std::size_t>(1 + kRestarts)) << "none started after giving up";

  // Removed: the module's window goes (and the socket with it, as a GTK 2 one would); the next
  // open starts afresh.
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(Children(mDisplay, socket).empty());
  view->release();
  frame.Turn();
  frame.onEvent = nullptr;
  XSetErrorHandler(previousHandler);
  SizeParent(1180, 760);
  IPlugView* again = Attach();
  ASSERT_NE(again, nullptr) << LogText();
  EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); }));
  EXPECT_EQ(again->removed(), kResultOk);
  EXPECT_TRUE(frame.RunUntil([&] { return EditorChildren() == 0; }));
  again->release();
}

// The middle of the text of colour `rgb` in the window; {-1, -1} when none shows.
std::pair<int, int> TextCentre(Display* d, Window w, int width, int height, unsigned long rgb) {
  XImage* image = XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return {-1, -1};
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((XGetPixel(image, x, y) & 0xffffff) == rgb) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  XDestroyImage(image);
  if (right < 0) return {-1, -1};
  return {(left + right) / 2, (top + bottom) / 2};
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A host that sizes the module's window itself (as a GTK 2 socket sizes its child), never
// calling onSize, and that only hides and shows its editor: once the program ended too often
// the line shows in the middle of the window's real size, and the window shown again after
// being hidden, or a click on the line, starts a new program.
TEST_F(PlugViewTest, AGivenUpEditorSaysSoAtTheRealSizeAndComesBackWhenShownAgainOrClicked) {
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  const std::vector<Window> own = Children(mDisplay, frame.window);
  ASSERT_EQ(own.size(), 1u);
  SizeParent(1300, 800);
  XResizeWindow(mDisplay, own[0], 1300, 800);
  XSync(mDisplay, False);
  // Every program killed as soon as it shows in the log, until the window gives up.
  const auto endsUntilGivenUp = [&] {
    const std::size_t givenUp = Occurrences(LogText(), "the editor could not start");
    std::size_t killed = EditorPids().size() - 1;
    return frame.RunUntil([&] {
      if (Occurrences(LogText(), "the editor could not start") > givenUp) return true;
      if (EditorPids().size() > killed) ::kill(EditorPids()[killed++], SIGKILL);
      return false;
    });
  };
  const auto lineInTheMiddle = [&] {
    const auto [x, y] = TextCentre(mDisplay, frame.window, 1300, 800, 0xe0e0e0);
    return std::abs(x - 650) < 20 && std::abs(y - 400) < 20;
  };
  ASSERT_TRUE(endsUntilGivenUp()) << LogText();
  EXPECT_TRUE(frame.RunUntil(lineInTheMiddle, 10000))
      << "centred at " << TextCentre(mDisplay, frame.window, 1300, 800, 0xe0e0e0).first;

  // Hidden and shown again, as such a host closes and opens its editor.
  std::size_t programs = EditorPids().size();
  XUnmapWindow(mDisplay, frame.window);
  XSync(mDisplay, False);
  const auto hidden = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  frame.RunUntil([&] { return std::chrono::steady_clock::now() >= hidden; });
  EXPECT_EQ(EditorPids().size(), programs) << "started while hidden";
  XMapWindow(mDisplay, frame.window);
  XSync(mDisplay, False);
  EXPECT_TRUE(frame.RunUntil([&] { return EditorPids().size() > programs; })) << LogText();

  // Given up again: a click on the line.
  ASSERT_TRUE(endsUntilGivenUp()) << LogText();
  ASSERT_TRUE(frame.RunUntil(lineInTheMiddle, 10000));
  programs = EditorPids().size();
  XWarpPointer(mDisplay, 0, frame.window, 0, 0, 0, 0, 650, 400);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XFlush(mDisplay);
  EXPECT_TRUE(frame.RunUntil([&] { return EditorPids().size() > programs; })) << LogText();
  EXPECT_TRUE(frame.RunUntil([&] {
    return TextCentre(mDisplay, frame.window, 1300, 800, 0xe0e0e0).first < 0;
  })) << "the line stayed";
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
  EXPECT_TRUE(frame.RunUntil([&] { return EditorChildren() == 0; }));
}

TEST_F(PlugViewTest, AWindowThatCannotTakeTheEditorLeavesNoProcess) {
  IPlugView* view = plugin->Controller()->createView("editor");
  ASSERT_NE(view, nullptr);
  view->setFrame(&frame);
  const Window gone = XCreateSimpleWindow(mDisplay, frame.window, 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(mDisplay, gone);
  XSync(mDisplay, False);
  // The module's window cannot be made there: refused at once, no program started.
  EXPECT_NE(view->attached(reinterpret_cast<void*>(gone), kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_NE(LogText().find("cannot take the editor"), std::string::npos) << LogText();
  EXPECT_TRUE(frame.RunUntil([&] { return EditorChildren() == 0; }));
  EXPECT_EQ(view->removed(), kResultFalse) << "nothing attached";
  view->release();
  // The plug-in is unharmed: a view in a real window opens.
  IPlugView* real = Attach();
  ASSERT_NE(real, nullptr) << LogText();
  EXPECT_EQ(real->removed(), kResultOk);
  real->release();
}

TEST_F(PlugViewTest, WithoutADisplayTheHostIsToldNoViewCanBeEmbedded) {
  const std::string display = std::getenv("DISPLAY");
  ::unsetenv("DISPLAY");
  EXPECT_EQ(plugin->Controller()->createView("editor"), nullptr);
  ::setenv("DISPLAY", display.c_str(), 1);
  IPlugView* view = plugin->Controller()->createView("editor");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  ::unsetenv("DISPLAY");
  EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_NE(view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID), kResultOk);
  ::setenv("DISPLAY", display.c_str(), 1);
  EXPECT_NE(LogText().find("no editor can be embedded: no X display is named"), std::string::npos)
      << LogText();
  view->release();
}

TEST_F(PlugViewTest, ADragOnThePageReachesTheHostAsAGesture) {
  UsePage("knob");
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  ASSERT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); }));
  ASSERT_TRUE(WaitForLog("OnWebContentLoaded")) << LogText();
  const auto calls = [&] {
    std::vector<std::string> seen;
    for (const auto& c : plugin->Handler().Calls())
      if (c.id == 5) seen.push_back(c.what);
    return seen;
  };
  XWarpPointer(mDisplay, 0, frame.window, 0, 0, 0, 0, 300, 380);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  for (int x = 320; x <= 600; x += 40) XTestFakeMotionEvent(mDisplay, -1, x, 380, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XFlush(mDisplay);
  ASSERT_TRUE(frame.RunUntil([&] {
    const auto seen = calls();
    return !seen.empty() && seen.back() == "end";
  })) << LogText();
  const auto seen = calls();
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), "begin");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "begin"), 1);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "end"), 1);
  EXPECT_GE(std::count(seen.begin(), seen.end(), "perform"), 1);
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
}

TEST_F(PlugViewTest, TheClipboardRoundTripsThroughTheEditorProgram) {
  UsePage("clipboard");
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  // The page's copy reaches the X clipboard: another program reads it.
  std::string text;
  ASSERT_TRUE(frame.RunUntil([&] { return (text = ClipboardFromOutside()) == "from the page"; }))
      << "\"" << text << "\"\n"
      << LogText();
  // Another program's copy reaches the page, which copies it back.
  const auto in = MakeTempDir("xclip-in") / "in.txt";
  std::ofstream(in) << "from outside, 100% \u00e9";
  // xclip serves the selection in the foreground (-quiet): a forked server would go with the
  // process group this test's helpers end with. It ends once the page's echo takes the selection.
  const pid_t xclip =
      Spawn({"xclip", "-quiet", "-i", "-selection", "clipboard"}, MakeTempDir("xclip-log") / "log.txt", in);
  EXPECT_TRUE(frame.RunUntil([&] {
    return (text = ClipboardFromOutside()) == "echo:from outside, 100% \u00e9";
  })) << "\""
      << text << "\"\n"
      << LogText();
  EXPECT_EQ(Wait(xclip, 10000), 0);
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
}

TEST_F(PlugViewTest, AFileChooserOpensInTheEditorProgramAndItsAnswerReachesThePlugin) {
  UsePage("save-map");
  // The user, on a connection of their own: the host's thread waits for the chooser's answer.
  std::atomic<bool> stop{false}, answered{false};
  std::thread user([&] {
    Display* d = XOpenDisplay(mXvfb->Display().c_str());
    if (!d) return;
    const auto end = std::chrono::steady_clock::now() + Within(std::chrono::seconds(60));
    while (!stop && std::chrono::steady_clock::now() < end) {
      if (const Window chooser = FindWindow(d, DefaultRootWindow(d), "Save File")) {
        XSetInputFocus(d, chooser, RevertToParent, CurrentTime);
        const KeyCode enter = XKeysymToKeycode(d, XK_Return);
        XTestFakeKeyEvent(d, enter, True, CurrentTime);
        XTestFakeKeyEvent(d, enter, False, CurrentTime);
        XFlush(d);
        answered = true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    XCloseDisplay(d);
  });
  IPlugView* view = Attach();
  EXPECT_NE(view, nullptr) << LogText();
  const auto saved = [] {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::getenv("HOME"), ec))
      if (e.path().filename() == "MidiMap.mvm") return true;
    return false;
  };
  EXPECT_TRUE(frame.RunUntil(saved, 60000)) << "the chosen file was not written\n" << LogText();
  EXPECT_TRUE(answered);
  stop = true;
  user.join();
  if (view) {
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
  }
}

// A chooser the user leaves open for seconds holds nothing of the host's: its run loop turns
// on, and another host thread's getState (an autosave) answers at once.
TEST_F(PlugViewTest, AChooserLeftOpenHoldsNeitherTheHostsLoopNorItsOtherThreads) {
  UsePage("save-map");
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  Display* user = XOpenDisplay(mXvfb->Display().c_str());
  ASSERT_NE(user, nullptr);
  const Window chooser = WaitForChooser(user);
  ASSERT_NE(chooser, 0u) << LogText();
  std::atomic<bool> stop{false};
  std::atomic<long> slowestState{0};
  std::atomic<int> states{0};
  std::thread autosave([&] {
    while (!stop) {
      std::vector<std::uint8_t> state;
      const auto start = std::chrono::steady_clock::now();
      if (plugin->GetState(state)) ++states;
      const long ms = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
              .count());
      slowestState = std::max<long>(slowestState, ms);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  // Five seconds of the host's loop, turn by turn, with the chooser open.
  long slowestTurn = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    const auto start = std::chrono::steady_clock::now();
    frame.Turn();
    slowestTurn =
        std::max<long>(slowestTurn, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                          std::chrono::steady_clock::now() - start)
                                                          .count()));
  }
  stop = true;
  autosave.join();
  EXPECT_GT(states.load(), 10);
  // A few milliseconds each on a quiet machine; the bounds leave room for a loaded one.
  EXPECT_LT(slowestState.load(), 1000) << "getState waited for the chooser";
  EXPECT_LT(slowestTurn, 1000) << "the host's loop waited for the chooser";
  EXPECT_NE(FindWindow(user, DefaultRootWindow(user), "Save File"), 0u) << "the chooser went by itself";
  // Closing the editor with the chooser open answers it "cancelled" to the page's plug-in.
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(frame.RunUntil([&] { return EditorChildren() == 0; }));
  XCloseDisplay(user);
  view->release();
}

// Whether the "save-map" page's chosen file was written somewhere under HOME.
bool MidiMapSaved() {
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(std::getenv("HOME"), ec))
    if (e.path().filename() == "MidiMap.mvm") return true;
  return false;
}

// The user presses Enter in `window`, on a connection of their own.
void PressEnterIn(Display* d, Window window) {
  XSetInputFocus(d, window, RevertToParent, CurrentTime);
  const KeyCode enter = XKeysymToKeycode(d, XK_Return);
  XTestFakeKeyEvent(d, enter, True, CurrentTime);
  XTestFakeKeyEvent(d, enter, False, CurrentTime);
  XFlush(d);
}

// A user takes their time over a chooser, while the host keeps sending to the page (its
// parameter changes): the program reads its link all the while, so the module's hang check
// never ends it, and the answer reaches the plug-in. The check is shortened for the test; a
// program that truly stops reading is still ended (EditorProcess_test).
TEST_F(PlugViewTest, AChooserHeldOpenPastTheHangCheckIsAnsweredAndNothingRestarts) {
  constexpr int kHungMs = 1500;
  ::setenv("MV7_EDITOR_HUNG_MS", std::to_string(kHungMs).c_str(), 1);
  UsePage("save-map");
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  Display* user = XOpenDisplay(mXvfb->Display().c_str());
  ASSERT_NE(user, nullptr);
  const Window chooser = WaitForChooser(user);
  ASSERT_NE(chooser, 0u) << LogText();
  // Held open for several times the check, the host's changes reaching the page every turn.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3 * kHungMs);
  for (int turn = 0; std::chrono::steady_clock::now() < end; ++turn) {
    for (int param = 0; param < 16; ++param)
      plugin->Controller()->setParamNormalized(param, (turn + param) % 100 / 100.0);
    frame.Turn();
  }
  EXPECT_EQ(LogText().find("hung"), std::string::npos) << LogText();
  PressEnterIn(user, chooser);
  EXPECT_TRUE(frame.RunUntil(MidiMapSaved, 60000)) << "the chosen file was not written\n" << LogText();
  EXPECT_EQ(EditorPids().size(), 1u) << "the program was started again\n" << LogText();
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(frame.RunUntil([&] { return EditorChildren() == 0; }));
  view->release();
  XCloseDisplay(user);
  ::unsetenv("MV7_EDITOR_HUNG_MS");
}

TEST_F(PlugViewTest, AKeyThePageForwardsReachesTheHostsWindow) {
  UsePage("key");
  XSelectInput(mDisplay, frame.window, KeyPressMask);
  XSync(mDisplay, False);
  const KeyCode a = XKeysymToKeycode(mDisplay, XStringToKeysym("a"));
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  bool pressed = false;
  frame.onEvent = [&](const XEvent& e) {
    if (e.type == KeyPress && e.xkey.window == frame.window && e.xkey.keycode == a) pressed = true;
  };
  EXPECT_TRUE(frame.RunUntil([&] { return pressed; })) << LogText();
  frame.onEvent = nullptr;
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
}

TEST_F(PlugViewTest, AContentScaleAsksForTheScaledSizeAndThePageLaysOutAtTheLogicalOne) {
  IPlugView* view = plugin->Controller()->createView("editor");
  ASSERT_NE(view, nullptr);
  FUnknownPtr<IPlugViewContentScaleSupport> support(view);
  ASSERT_TRUE(support);
  for (float bad :
       {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_EQ(support->setContentScaleFactor(bad), kResultFalse) << bad;
  view->release();

  IPlugView* scaled = Attach(1.5f);
  ASSERT_NE(scaled, nullptr) << LogText();
  ASSERT_TRUE(frame.RunUntil([&] { return !frame.asked.empty(); })) << LogText();
  EXPECT_EQ(frame.asked.front(), std::make_pair(1770, 1140));
  ASSERT_TRUE(WaitForLog("Viewport: {")) << LogText();
  const std::string log = LogText();
  EXPECT_NE(log.find("Viewport: {\"iw\":1180,"), std::string::npos) << log;
  EXPECT_EQ(scaled->removed(), kResultOk);
  scaled->release();
}

TEST_F(PlugViewTest, GtkScaleWithoutAFactorAsksForTheScaledSize) {
  ::setenv("GDK_SCALE", "2", 1);  // read once, when GTK starts at the first attach
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  ASSERT_TRUE(frame.RunUntil([&] { return !frame.asked.empty(); })) << LogText();
  EXPECT_EQ(frame.asked.front(), std::make_pair(2360, 1520));
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
}

TEST_F(PlugViewTest, APageResizeRequestReachesTheHost) {
  UsePage("resize");
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  ASSERT_TRUE(frame.RunUntil([&] { return !frame.asked.empty(); })) << LogText();
  EXPECT_EQ(frame.asked.front(), std::make_pair(1300, 900));
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 1300);
  EXPECT_EQ(size.getHeight(), 900);
  EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1300, 900); }));
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
  // The size the window took is kept for the next editor, written by the instance's worker.
  const std::string file = (GetSettingsFolder() / "window-state.json").string();
  EXPECT_TRUE(frame.RunUntil([&] {
    return ReadText(file).find("\"editorWidth\": 1300") != std::string::npos;
  })) << ReadText(file)
      << LogText();
  EXPECT_NE(ReadText(file).find("\"editorHeight\": 900"), std::string::npos);
}

TEST_F(PlugViewTest, AContentScaleChangedWhileAttachedLaysThePageOutAgain) {
  // The page reports its width (as a resize request, logged) whenever it changes.
  UsePage("report-width");
  SizeParent(1770, 1140);
  IPlugView* view = Attach(1.5f);
  ASSERT_NE(view, nullptr) << LogText();
  ASSERT_TRUE(WaitForLog("OnMessage[ResizeEditor]: logical=1180x760")) << LogText();
  FUnknownPtr<IPlugViewContentScaleSupport> support(view);
  ASSERT_TRUE(support);
  EXPECT_EQ(support->setContentScaleFactor(1.0f), kResultOk);
  EXPECT_TRUE(WaitForLog("OnMessage[ResizeEditor]: logical=1770x1140")) << "the zoom stayed at 1.5\n"
                                                                        << LogText();
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
}

TEST_F(PlugViewTest, TheEditorProgramWritesToTheModulesLog) {
  UsePage("missing");
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  ASSERT_TRUE(WaitForLog("WebView: not served:")) << LogText();
  // One file: a log of the program's own would have moved the module's lines aside.
  EXPECT_NE(LogText().find("OpenWindow: "), std::string::npos) << LogText();
  EXPECT_FALSE(std::filesystem::exists(Logger::TempFolder() + "/morva7-vst3-prev.log"));
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
}

TEST_F(PlugViewTest, AClickGivesTheViewTheKeyboardFocus) {
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  ASSERT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); }));
  // The program's plug, in the module's window in the host's.
  const std::vector<Window> own = Children(mDisplay, frame.window);
  ASSERT_EQ(own.size(), 1u);
  const std::vector<Window> plugs = Children(mDisplay, own[0]);
  ASSERT_EQ(plugs.size(), 1u);
  const Window plug = plugs[0];
  const auto focused = [&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(mDisplay, &focus, &revert);
    return focus == plug;
  };
  EXPECT_FALSE(focused());
  XWarpPointer(mDisplay, 0, frame.window, 0, 0, 0, 0, 590, 380);
  XTestFakeButtonEvent(mDisplay, 1, True, CurrentTime);
  XTestFakeButtonEvent(mDisplay, 1, False, CurrentTime);
  XFlush(mDisplay);
  EXPECT_TRUE(frame.RunUntil(focused)) << "the click left the keyboard focus elsewhere";
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
}

// GTK 2 cannot share a process with GTK 3, and need not: the editor runs in its own program.
// In a process of its own, so GTK 2 never meets the other tests.
TEST_F(PlugViewTest, AHostRunningGtk2GetsTheEditorInAProgramOfItsOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const char* failed = nullptr;
        IPlugView* view = nullptr;
        if (!dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL)) {
          failed = "GTK 2 did not load";
        } else if (!(view = Attach())) {
          failed = "not attached under GTK 2";
        } else if (!frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); })) {
          failed = "the page did not show";
        } else if (!ToolkitMapped().empty()) {
          failed = "GTK 3 or WebKit mapped into the host";
        } else if (view->removed() != kResultOk || !frame.RunUntil([&] { return EditorChildren() == 0; })) {
          failed = "the editor program was not closed and reaped";
        } else if (!plugin->Start(48000.0, 256) || plugin->Process(256).result != kResultOk) {
          failed = "no audio after the editor";
        }
        if (view) view->release();
        if (failed) std::fprintf(stderr, "%s\n%s\n", failed, LogText().c_str());
        TearDown();
        mXvfb.reset();
        std::_Exit(failed ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A host that dies with the editor open takes the program with it: its socket closes. The host
// is a process of its own here (forked before any plug-in thread exists), which ends without a
// word to the view; the X server stays up, so the program cannot end by losing its display.
TEST(PlugViewHostDeath, TheEditorProgramEndsWithAHostThatDied) {
  XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  PlugViewTest::UsePage("");
  const auto note = MakeTempDir("died") / "editor.txt";
  const pid_t host = ::fork();
  if (host == 0) {
    Frame frame;
    frame.display = XOpenDisplay(xvfb.Display().c_str());
    if (!frame.display) std::_Exit(2);
    frame.window =
        XCreateSimpleWindow(frame.display, DefaultRootWindow(frame.display), 0, 0, 1180, 760, 0, 0, 0);
    XMapWindow(frame.display, frame.window);
    XSync(frame.display, False);
    auto* module = new vst3host::Vst3Module(MV7_VST3_BUNDLE);
    PClassInfo info;
    if (module->Factory()->getClassInfo(0, &info) != kResultOk) std::_Exit(3);
    auto* plugin = new vst3host::PluginInstance(module->Factory(), info.cid);
    if (!plugin->Initialize()) std::_Exit(4);
    IPlugView* view = plugin->Controller()->createView("editor");
    if (!view) std::_Exit(5);
    view->setFrame(&frame);
    if (view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID) != kResultOk)
      std::_Exit(6);
    if (!frame.RunUntil([&] { return ShowsPageAllOver(frame.display, frame.window, 1180, 760); }))
      std::_Exit(7);
    std::ofstream(note) << EditorPids().back() << "\n";
    std::_Exit(0);  // no removed, no terminate: the host is gone
  }
  ASSERT_EQ(Wait(host, 120000), 0) << LogText();
  std::ifstream in(note);
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  const auto end = std::chrono::steady_clock::now() + Within(std::chrono::seconds(30));
  while (ProcessesInGroups({pid}) > 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ProcessesInGroups({pid}), 0) << "the editor program outlived its host";
}

TEST_F(PlugViewTest, WithoutARunLoopTheIdleThreadRunsTheViewAndNeverCallsTheHost) {
  frame.withRunLoop = false;
  UsePage("resize");
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  EXPECT_EQ(ChildCount(mDisplay, frame.window), 1);
  // Nothing here pumps the toolkit: the page shows all the same.
  EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); }));
  // The page's own resize request starts on the idle thread: logged, never sent to the host.
  EXPECT_TRUE(WaitForLog("resize to 1300x900 not asked")) << LogText();
  EXPECT_TRUE(frame.asked.empty());
  // The host's resizes still reach the page.
  SizeParent(1300, 800);
  ViewRect r(0, 0, 1300, 800);
  EXPECT_EQ(view->onSize(&r), kResultOk);
  EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1300, 800); }));
  ViewRect size;
  ASSERT_EQ(view->getSize(&size), kResultOk);
  EXPECT_EQ(size.getWidth(), 1300);
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(ChildCount(mDisplay, frame.window), 0) << "the plug's window is gone when removed returns";
  EXPECT_EQ(view->removed(), kResultFalse) << "nothing left to remove";
  view->release();
  ASSERT_TRUE(plugin->Start(48000.0, 256));
  EXPECT_EQ(plugin->Process(256).result, kResultOk);
}

// A host that takes its frame away before it removes the view: its run loop hears no more of
// the view (it would call a released view on a closed descriptor); the idle thread serves it.
TEST_F(PlugViewTest, TakingTheFrameAwayWhileAttachedUnregistersFromItsRunLoop) {
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  EXPECT_FALSE(frame.timers.empty());
  EXPECT_FALSE(frame.handlers.empty());
  EXPECT_EQ(view->setFrame(nullptr), kResultOk);
  EXPECT_TRUE(frame.timers.empty()) << "a timer left with the released run loop";
  EXPECT_TRUE(frame.handlers.empty()) << "a descriptor handler left with the released run loop";
  // Nothing of the host serves the link now: the page shows all the same.
  EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); }));
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(ChildCount(mDisplay, frame.window), 0);
  EXPECT_TRUE(frame.RunUntil([&] { return EditorChildren() == 0; }));
  view->release();
}

TEST_F(PlugViewTest, WithoutARunLoopTerminatingWithTheViewAttachedClosesIt) {
  frame.withRunLoop = false;
  IPlugView* view = Attach();
  ASSERT_NE(view, nullptr) << LogText();
  EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, 1180, 760); }));
  plugin.reset();  // terminate and release with the view still attached
  EXPECT_EQ(ChildCount(mDisplay, frame.window), 0);
  EXPECT_EQ(view->removed(), kResultFalse);
  view->release();
}

// A host whose window is still 1 x 1 when it attaches the view: the instrument asks for the
// size it remembers (window-state.json, else its default) and keeps that file as it was.
TEST_F(PlugViewTest, AOneByOneParentAsksForTheRememberedSizeAndLeavesTheWindowStateAlone) {
  struct Case {
    const char* what;
    std::string saved;  // window-state.json before the instance is made; empty: none
    int width, height;
  };
  const Case cases[] = {
      {"no window state", "", 1180, 760},
      {"a remembered size", "{ \"editorWidth\": 1300, \"editorHeight\": 900 }\n", 1300, 900}};
  const std::filesystem::path file = GetSettingsFolder() / "window-state.json";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin.reset();
    std::filesystem::remove(file);
    if (!c.saved.empty()) {
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << c.saved;
    }
    PClassInfo info;
    ASSERT_EQ(module->Factory()->getClassInfo(0, &info), kResultOk);
    plugin = std::make_unique<vst3host::PluginInstance>(module->Factory(), info.cid);
    ASSERT_TRUE(plugin->Initialize());
    SizeParent(1, 1);
    IPlugView* view = Attach();
    ASSERT_NE(view, nullptr) << LogText();
    ASSERT_TRUE(frame.RunUntil([&] { return !frame.asked.empty(); })) << LogText();
    EXPECT_EQ(frame.asked.front(), std::make_pair(c.width, c.height));
    EXPECT_TRUE(frame.RunUntil([&] { return ShowsPageAllOver(mDisplay, frame.window, c.width, c.height); }));
    // Closing hands a size still waiting to the instance's worker, which writes it off the
    // host's thread: the file is final once the instance is gone.
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
    plugin.reset();
    if (c.saved.empty()) {
      EXPECT_FALSE(std::filesystem::exists(file)) << ReadText(file.string());
    } else {
      EXPECT_EQ(ReadText(file.string()), c.saved);
    }
  }
}

// The effect's view: a fixed size, asked for in the host's pixels.
struct FxPlugViewTest : PlugViewTest {
  const char* BundlePath() const override { return MV7_VST3_FX_BUNDLE; }
};

TEST_F(FxPlugViewTest, AtAScaleOfOneAndAHalfTheEffectAsksFor1350By300AndCannotBeResized) {
  IPlugView* view = Attach(1.5f);
  ASSERT_NE(view, nullptr) << LogText();
  EXPECT_EQ(view->canResize(), kResultFalse);
  ASSERT_TRUE(frame.RunUntil([&] { return !frame.asked.empty(); })) << LogText();
  EXPECT_EQ(frame.asked.front(), std::make_pair(1350, 300));
  EXPECT_EQ(view->removed(), kResultOk);
  EXPECT_EQ(ChildCount(mDisplay, frame.window), 0);
  view->release();
}

TEST_F(FxPlugViewTest, AOneByOneParentAsksForTheEffectsSizeAtTheScale) {
  const std::pair<float, std::pair<int, int>> cases[] = {{0.0f, {900, 200}}, {2.0f, {1800, 400}}};
  for (const auto& [scale, size] : cases) {
    SCOPED_TRACE(scale);
    SizeParent(1, 1);
    IPlugView* view = Attach(scale);
    ASSERT_NE(view, nullptr) << LogText();
    ASSERT_TRUE(frame.RunUntil([&] { return !frame.asked.empty(); })) << LogText();
    EXPECT_EQ(frame.asked.front(), size);
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
  }
}

}  // namespace
}  // namespace mv7::test
