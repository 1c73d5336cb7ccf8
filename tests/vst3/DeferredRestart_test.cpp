// A restart asked for inside a host call reaches the host later, on the loop, once for all the
// requests made before it ran; a delivery that outlives its owner, or finds no handler, calls
// nothing.
#include "vst3/DeferredRestart.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fakes/ManualUiLoop.h"
#include "tools/vst3host/HostObjects.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using mv7::platform::ManualUiLoop;
using mv7::vst3::DeferredRestart;
using mv7::vst3host::RecordingHandler;

TEST(DeferredRestart, RequestsMadeBeforeTheLoopRunsShareOneCallMadeOnTheLoop) {
  ManualUiLoop loop;
  RecordingHandler handler;
  DeferredRestart restart(loop, nullptr);
  restart.SetHandler(&handler);
  restart.Request(kParamValuesChanged);
  restart.Request(kParamValuesChanged);
  restart.Request(kLatencyChanged);
  EXPECT_TRUE(handler.Calls().empty()) << "nothing is said inside the caller's call";
  EXPECT_EQ(loop.RunPosted(), 1);
  ASSERT_EQ(handler.Calls().size(), 1u);
  EXPECT_EQ(handler.Calls()[0].what, "restart");
  EXPECT_EQ(handler.Calls()[0].value, static_cast<double>(kParamValuesChanged | kLatencyChanged));
  // A later load is a new call.
  restart.Request(kParamValuesChanged);
  EXPECT_EQ(loop.RunPosted(), 1);
  EXPECT_EQ(handler.Calls().size(), 2u);
}

TEST(DeferredRestart, ADeliveryWithoutOwnerOrHandlerCallsNothing) {
  ManualUiLoop loop;
  RecordingHandler handler;
  {
    DeferredRestart gone(loop, nullptr);
    gone.SetHandler(&handler);
    gone.Request(kParamValuesChanged);
  }
  loop.RunPosted();
  EXPECT_TRUE(handler.Calls().empty()) << "the instance went before its delivery ran";

  DeferredRestart restart(loop, nullptr);
  restart.SetHandler(&handler);
  restart.Request(kParamValuesChanged);
  restart.SetHandler(nullptr);  // terminate came first
  loop.RunPosted();
  EXPECT_TRUE(handler.Calls().empty()) << "the handler was taken back first";
}

}  // namespace
