#include "platform/glib/GlibUiLoop.h"

#include <algorithm>
#include <utility>

namespace mv7::platform {
namespace {

using Work = std::function<void()>;

gboolean RunRepeating(gpointer data) {
  (*static_cast<Work*>(data))();
  return G_SOURCE_CONTINUE;
}

gboolean RunOnce(gpointer data) {
  (*static_cast<Work*>(data))();
  return G_SOURCE_REMOVE;
}

void DeleteWork(gpointer data) { delete static_cast<Work*>(data); }

}  // namespace

GlibUiLoop::GlibUiLoop(GMainContext* context)
    : mContext(g_main_context_ref(context ? context : g_main_context_default())),
      mLoop(g_main_loop_new(mContext, FALSE)) {}

GlibUiLoop::~GlibUiLoop() {
  std::map<TimerId, GSource*> timers;
  {
    std::lock_guard<std::mutex> lock(mLock);
    timers.swap(mTimers);
  }
  for (auto& [id, source] : timers) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  g_main_loop_unref(mLoop);
  g_main_context_unref(mContext);
}

UiLoop::TimerId GlibUiLoop::StartTimer(int intervalMs, std::function<void()> tick) {
  if (!tick) return kNoTimer;
  GSource* source = g_timeout_source_new(static_cast<guint>(std::max(intervalMs, 1)));
  g_source_set_callback(source, RunRepeating, new Work(std::move(tick)), DeleteWork);
  // The map keeps our reference: ids may be reissued once a source is gone, so a timer is
  // always stopped through its own GSource, never looked up by id in the context.
  std::lock_guard<std::mutex> lock(mLock);
  const TimerId id = g_source_attach(source, mContext);
  mTimers.emplace(id, source);
  return id;
}

void GlibUiLoop::StopTimer(TimerId id) {
  GSource* source = nullptr;
  {
    std::lock_guard<std::mutex> lock(mLock);
    auto it = mTimers.find(id);
    if (it == mTimers.end()) return;
    source = it->second;
    mTimers.erase(it);
  }
  // Safe from any thread and from inside the source's own callback; the callback's data is
  // freed once GLib no longer runs it.
  g_source_destroy(source);
  g_source_unref(source);
}

void GlibUiLoop::Post(std::function<void()> work) {
  if (!work) return;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, RunOnce, new Work(std::move(work)), DeleteWork);
  g_source_attach(source, mContext);  // wakes the context when another thread runs it
  g_source_unref(source);
}

void GlibUiLoop::Run() { g_main_loop_run(mLoop); }

void GlibUiLoop::Quit() { g_main_loop_quit(mLoop); }

}  // namespace mv7::platform
