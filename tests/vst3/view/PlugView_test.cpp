// The editor's view in the test host under Xvfb: a parent window made with Xlib alone, a frame
// whose run loop is a poll() of the test's own; attach, resize and remove twenty times, the
// content scale factor asking the host for the scaled size, and no view without a run loop.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <map>
#include <vector>

#include "platform/XvfbServer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tools/vst3host/HostObjects.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/Vst3Module.h"

// Last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xlib.h>

namespace mv7::test {
namespace {

using namespace Steinberg;

// The host's frame: a run loop served by Run(), and resize requests it follows.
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
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* h) override {
    handlers.erase(h);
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
  // Serves the loop for `ms`, as a host's UI thread does.
  void Run(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      std::vector<pollfd> fds;
      std::vector<Linux::IEventHandler*> who;
      for (auto [h, fd] : handlers) {
        fds.push_back({fd, POLLIN, 0});
        who.push_back(h);
      }
      ::poll(fds.data(), fds.size(), 10);
      for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & POLLIN) who[i]->onFDIsSet(fds[i].fd);
      for (auto* t : std::vector<Linux::ITimerHandler*>(timers)) t->onTimer();
      while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
      }
    }
  }
  bool withRunLoop = true;
  Display* display = nullptr;
  Window window = 0;
  std::vector<std::pair<int, int>> asked;
  std::map<Linux::IEventHandler*, int> handlers;
  std::vector<Linux::ITimerHandler*> timers;
};

int ChildCount(Display* d, Window w) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  XQueryTree(d, w, &root, &parent, &children, &n);
  if (children) XFree(children);
  return static_cast<int>(n);
}

TEST(PlugView, AttachResizeAndRemoveManyTimesAndAScaleAsksForTheScaledSize) {
  XvfbServer x;
  ASSERT_TRUE(x.Ok());
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Frame frame;
  frame.display = d;
  frame.window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1180, 760, 0, 0, 0);
  XMapWindow(d, frame.window);
  XSync(d, False);
  {
    vst3host::Vst3Module module(MV7_VST3_BUNDLE);
    PClassInfo info;
    ASSERT_EQ(module.Factory()->getClassInfo(0, &info), kResultOk);
    vst3host::PluginInstance plugin(module.Factory(), info.cid);
    ASSERT_TRUE(plugin.Initialize());
    for (int cycle = 0; cycle < 20; ++cycle) {
      SCOPED_TRACE(cycle);
      IPlugView* view = plugin.Controller()->createView("editor");
      ASSERT_NE(view, nullptr);
      view->setFrame(&frame);
      XResizeWindow(d, frame.window, 1180, 760);
      XSync(d, False);
      ASSERT_EQ(view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID),
                kResultOk);
      frame.Run(cycle == 0 ? 3000 : 200);
      EXPECT_EQ(ChildCount(d, frame.window), 1) << "the plug in the host's window";
      ViewRect r(0, 0, 1300, 800);
      EXPECT_EQ(view->onSize(&r), kResultOk);
      frame.Run(50);
      ViewRect size;
      ASSERT_EQ(view->getSize(&size), kResultOk);
      EXPECT_EQ(size.getWidth(), 1300);
      EXPECT_EQ(view->removed(), kResultOk);
      EXPECT_EQ(ChildCount(d, frame.window), 0) << "the plug's window is gone when removed returns";
      frame.Run(20);
      view->release();
    }
    // At 1.5 the host attaching at the unscaled default is asked for the scaled size.
    IPlugView* view = plugin.Controller()->createView("editor");
    ASSERT_NE(view, nullptr);
    FUnknownPtr<IPlugViewContentScaleSupport> scale(view);
    ASSERT_TRUE(scale);
    EXPECT_EQ(scale->setContentScaleFactor(0.0f), kResultFalse);
    EXPECT_EQ(scale->setContentScaleFactor(1.5f), kResultOk);
    view->setFrame(&frame);
    frame.asked.clear();
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    frame.Run(300);
    ASSERT_FALSE(frame.asked.empty());
    EXPECT_EQ(frame.asked.front(), std::make_pair(1770, 1140));
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();

    // A frame without a run loop: no view, logged; the plug-in plays on.
    frame.withRunLoop = false;
    view = plugin.Controller()->createView("editor");
    view->setFrame(&frame);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(frame.window), kPlatformTypeX11EmbedWindowID),
              kResultFalse);
    view->release();
    ASSERT_TRUE(plugin.Start(48000.0, 256));
    EXPECT_EQ(plugin.Process(256).result, kResultOk);
  }
  XCloseDisplay(d);
}

}  // namespace
}  // namespace mv7::test
