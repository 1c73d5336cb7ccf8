// Shared pieces of the link's tests on JACK: the plug-in object made for the harness, the idle
// timer ticked until a condition holds (the test's thread is the user-interface thread), and the
// simulated unit's ports chosen on the page.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/Mks80SimRun.h"
#include "common/TestTime.h"
#include "plugin/link/LinkFixture.h"

namespace mv7::test {

inline PluginHarness::Factory MakeMorva() {
  return [](const iplug::InstanceInfo& info) { return plugin::CreatePluginInstance(info); };
}

// Ticks the idle timer until `done` holds; false when it did not within `limit`.
inline bool TickUntil(PluginHarness& h, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + Within(limit);
  while (std::chrono::steady_clock::now() < deadline) {
    h.Tick();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

inline void SelectUnitPorts(PluginHarness& h, const Mks80SimRun& sim) {
  M(h).MidiPortSelect(R"({"direction":"in","name":")" + sim.OutPort() + "\"}");
  M(h).MidiPortSelect(R"({"direction":"out","name":")" + sim.InPort() + "\"}");
  const auto lists = PortLists(h.TakeScripts());
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[1]["selectedIn"], sim.OutPort());
  EXPECT_EQ(lists[1]["selectedOut"], sim.InPort());
  EXPECT_FALSE(lists[1].contains("openFailed")) << lists[1].dump();
  EXPECT_TRUE(sim.WaitForLink()) << sim.Log();
}

}  // namespace mv7::test
