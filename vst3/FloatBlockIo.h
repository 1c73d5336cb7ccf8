// The 32-bit float side of the processor. The plug-in computes in 64-bit floats; a host that
// hands it float buffers gets them through scratch buffers of block-size doubles, one per
// channel, that this class owns: an input is converted into its scratch buffer before the
// block, an output is rendered into its scratch buffer and converted into the host's buffer
// after it. Also the pass-through used when the host bypasses the plug-in (with the latency
// delay line when the build has a latency; this program's is 0, so it is a plain copy).
//
// Threads: Prepare and ResizeLatencyLine allocate and run while no block runs; everything
// else is audio-thread code that neither allocates nor locks.
// Tests: tests/vst3/FloatBlockIo_test.cpp.
#pragma once

#include <vector>

#include "plugin/framework/IPlugProcessor.h"

namespace iplug {

// Element-wise; nothing for n <= 0. A value that would be a subnormal float becomes 0.
void ConvertFloatToDouble(double* out, const float* in, int n);
void ConvertDoubleToFloat(float* out, const double* in, int n);

class FloatBlockIo {
 public:
  explicit FloatBlockIo(IPlugProcessor& processor);

  // Sizes every scratch buffer to the processor's block size, zeroed. While no block runs.
  void Prepare();
  // How many frames one block may have (the processor's block size when Prepare ran).
  int Capacity() const { return mCapacity; }

  // For the connected channels of `direction` from `first` to first + count - 1 (and below
  // the channel count), each taking the next of the host's `buffers`: an input's samples are
  // converted into its scratch buffer, which the channel then reads; an output writes into its
  // scratch buffer and remembers the host's buffer. A null host buffer reads as silence (input)
  // or is not written (output). At most Capacity() frames are used.
  void AttachFloatInputs(Direction direction, int first, int count, float* const* buffers, int frames);
  // RenderBlock through the processor, then each connected output's scratch buffer converted
  // into its host buffer.
  void RenderFloatBlock(int frames);
  // PassThroughBlock, then the outputs converted as in RenderFloatBlock.
  void BypassFloatBlock(int frames);
  // Outputs take their inputs: delayed through the latency line when there is one, else the
  // first min(inputs, outputs) copied and the others silent. Works on the channels' current
  // buffers (host doubles or scratch).
  void PassThroughBlock(int frames);
  // Every scratch buffer to 0.
  void ClearScratchBuffers();
  // With input channels: a new latency line for the current channel counts and latency, all
  // zero. While no block runs.
  void ResizeLatencyLine();

 private:
  void ConvertOutputs(int frames);

  IPlugProcessor& mProcessor;
  int mCapacity = 0;
  std::vector<std::vector<double>> mScratch[2];
  std::vector<float*> mHostOutputs;  // per output channel; null when not attached
  std::vector<double*> mAttachList;  // the pointers handed to AttachChannelBuffers
  std::vector<double> mLatencyLine;  // latency x input channels
  int mLineInputs = 0;
  int mLineOutputs = 0;
  int mLineLatency = 0;
  int mLinePosition = 0;
};

}  // namespace iplug
