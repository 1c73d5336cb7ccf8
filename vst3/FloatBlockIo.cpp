/*
 * Bridges 32-bit float host buffers to a processor that computes in doubles. Prepare sizes one
 * scratch buffer per channel to the block size; AttachFloatInputs converts inputs into scratch,
 * records host output buffers and hands the scratch pointers to the processor. RenderFloatBlock or
 * BypassFloatBlock then fill the processor's outputs and ConvertOutputs writes them back to the
 * recorded host buffers. PassThroughBlock either delays inputs through a circular latency line set
 * up by ResizeLatencyLine or copies them directly.
 */
#include "vst3/FloatBlockIo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace iplug {

void ConvertFloatToDouble(double* out, const float* in, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<double>(in[i]);
}

void ConvertDoubleToFloat(float* out, const double* in, int n) {
  // A long tail decays through the float's subnormal range for tens of seconds; a host that mixes
  // without flush-to-zero would pay for every such sample, and none of them can be heard.
  constexpr float kSmallestNormal = std::numeric_limits<float>::min();
  for (int i = 0; i < n; ++i) {
    const float f = static_cast<float>(in[i]);
    // Values whose float magnitude lies below the smallest normal, including subnormals, are
    // written as exactly 0.
    out[i] = std::fabs(f) < kSmallestNormal ? 0.0f : f;
  }
}

FloatBlockIo::FloatBlockIo(IPlugProcessor& processor) : mProcessor(processor) { Prepare(); }

void FloatBlockIo::Prepare() {
  // A negative block size is treated as 0, so every frame count is then clamped to 0.
  mCapacity = std::max(mProcessor.BlockSize(), 0);
  for (Direction d : {kInput, kOutput}) {
    mScratch[d].assign(static_cast<std::size_t>(mProcessor.NChannels(d)),
                       std::vector<double>(static_cast<std::size_t>(mCapacity), 0.0));
  }
  mHostOutputs.assign(static_cast<std::size_t>(mProcessor.NChannels(kOutput)), nullptr);
  mAttachList.assign(
      static_cast<std::size_t>(std::max(mProcessor.NChannels(kInput), mProcessor.NChannels(kOutput))),
      nullptr);
}

void FloatBlockIo::AttachFloatInputs(Direction direction, int first, int count, float* const* buffers,
                                     int frames) {
  // Clamping to capacity keeps conversions inside the scratch buffers when a host sends a longer
  // block.
  frames = std::clamp(frames, 0, mCapacity);
  const int end = std::min(first + count, static_cast<int>(mScratch[direction].size()));
  int next = 0;    // the next host buffer
  int listed = 0;  // pointers handed on to the processor
  // Host buffers are taken in order only by connected channels: with first 0, count 2 and channel
  // 0 unconnected, channel 1 takes buffers[0].
  for (int ch = std::max(first, 0); ch < end; ++ch) {
    if (!mProcessor.IsChannelConnected(direction, ch)) {
      if (direction == kOutput) mHostOutputs[static_cast<std::size_t>(ch)] = nullptr;
      continue;
    }
    float* host = buffers ? buffers[next] : nullptr;
    ++next;
    double* scratch = mScratch[direction][static_cast<std::size_t>(ch)].data();
    if (direction == kInput) {
      if (host) {
        ConvertFloatToDouble(scratch, host, frames);
      } else {
        std::fill(scratch, scratch + frames, 0.0);
      }
    } else {
      // Output samples stay in scratch until ConvertOutputs copies them into this host buffer.
      mHostOutputs[static_cast<std::size_t>(ch)] = host;
    }
    mAttachList[static_cast<std::size_t>(listed++)] = scratch;
  }
  // Nothing is attached when the clipped range is empty or starts below 0.
  if (first >= 0 && first < end)
    mProcessor.AttachChannelBuffers(direction, first, end - first, mAttachList.data());
}

void FloatBlockIo::ConvertOutputs(int frames) {
  frames = std::clamp(frames, 0, mCapacity);
  for (int ch = 0; ch < static_cast<int>(mHostOutputs.size()); ++ch) {
    float* host = mHostOutputs[static_cast<std::size_t>(ch)];
    // The processor's current channel pointer is read, which is the scratch buffer after an
    // attach.
    if (host && mProcessor.IsChannelConnected(kOutput, ch))
      ConvertDoubleToFloat(host, mProcessor.ChannelData(kOutput, ch), frames);
  }
}

void FloatBlockIo::RenderFloatBlock(int frames) {
  frames = std::clamp(frames, 0, mCapacity);
  mProcessor.RunRenderBlock(frames);
  ConvertOutputs(frames);
}

void FloatBlockIo::BypassFloatBlock(int frames) {
  frames = std::clamp(frames, 0, mCapacity);
  PassThroughBlock(frames);
  ConvertOutputs(frames);
}

void FloatBlockIo::PassThroughBlock(int frames) {
  if (frames <= 0) return;
  const int nIn = mProcessor.NChannels(kInput);
  const int nOut = mProcessor.NChannels(kOutput);
  // The line is a ring buffer per input channel of mLineLatency slots sharing one position; each
  // slot's old value goes out before the new input is stored, so with latency 3 an input at frame
  // 0 leaves at frame 3.
  if (mLineLatency > 0 && !mLatencyLine.empty()) {
    const int n = std::min({mLineInputs, mLineOutputs, nIn, nOut});
    for (int i = 0; i < frames; ++i) {
      for (int ch = 0; ch < n; ++ch) {
        double& slot = mLatencyLine[static_cast<std::size_t>(ch * mLineLatency + mLinePosition)];
        const double in = mProcessor.ChannelData(kInput, ch)[i];
        mProcessor.ChannelData(kOutput, ch)[i] = slot;
        slot = in;
      }
      // The shared position advances once per frame, after every channel has used it.
      mLinePosition = (mLinePosition + 1) % mLineLatency;
    }
    // Outputs without a delayed input carry silence rather than what they held before.
    for (int ch = n; ch < nOut; ++ch)
      std::fill(mProcessor.ChannelData(kOutput, ch), mProcessor.ChannelData(kOutput, ch) + frames, 0.0);
    // Channel counts captured at the last resize limit which channels pass through the line.
    return;
  }
  const int copied = std::min(nIn, nOut);
  for (int ch = 0; ch < nOut; ++ch) {
    double* out = mProcessor.ChannelData(kOutput, ch);
    if (ch < copied) {
      const double* in = mProcessor.ChannelData(kInput, ch);
      // memmove handles overlapping buffers; identical ones need no copy.
      if (in != out) std::memmove(out, in, static_cast<std::size_t>(frames) * sizeof(double));
    } else {
      std::fill(out, out + frames, 0.0);
    }
  }
}

void FloatBlockIo::ClearScratchBuffers() {
  for (auto& direction : mScratch) {
    for (auto& buffer : direction) std::fill(buffer.begin(), buffer.end(), 0.0);
  }
}

void FloatBlockIo::ResizeLatencyLine() {
  const int nIn = mProcessor.NChannels(kInput);
  // Without inputs the existing line is left unchanged.
  if (nIn <= 0) return;
  mLineInputs = nIn;
  mLineOutputs = mProcessor.NChannels(kOutput);
  mLineLatency = std::max(mProcessor.Latency(), 0);
  // Every resize zeroes the line and resets its position, so the first latency-many outputs are
  // silent.
  mLatencyLine.assign(static_cast<std::size_t>(mLineLatency) * static_cast<std::size_t>(nIn), 0.0);
  mLinePosition = 0;
}

}  // namespace iplug
