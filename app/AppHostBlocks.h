// AppBlockSlicer: cuts the device's buffers, of whatever size, into the plug-in's fixed blocks
// of 64 frames. A device buffer that is a multiple of 64 frames is rendered in place, block
// after block, with no delay. Other sizes (32 and 96 are offered; JACK imposes its own period;
// a back-end may grant what it likes) go through a 64-frame FIFO of the host's own that carries
// frames from one callback to the next, so no block reaches past a buffer and no frame is left
// unwritten:
// - without inputs (the instrument) a block is rendered as soon as output is needed and what
//   the buffer cannot take waits for the next callback: still no delay;
// - with inputs (the effect) a block needs 64 frames of input first, so the output runs one
//   block (64 frames) late from the first buffer that is not a multiple of 64 to the end of the
//   stream.
//
// Threads: Prepare and Reset while no stream runs (Prepare allocates); Process on the audio
// thread (no allocation, no lock). Tests: tests/app/host/AppBlocks_test.cpp.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

namespace mv7::app {

inline constexpr int kAppBlockFrames = 64;

class AppBlockSlicer {
 public:
  // Channel counts of the stream's two sides (0 inputs: output only).
  void Prepare(int inputs, int outputs) {
    mIn = std::max(inputs, 0);
    mOut = std::max(outputs, 0);
    mInBlock.assign(static_cast<std::size_t>(mIn) * kAppBlockFrames, 0.0);
    mOutBlock.assign(static_cast<std::size_t>(mOut) * kAppBlockFrames, 0.0);
    mInPtrs.assign(static_cast<std::size_t>(mIn), nullptr);
    mOutPtrs.assign(static_cast<std::size_t>(mOut), nullptr);
    Reset();
  }

  // A new stream: nothing carried over, no delay.
  void Reset() {
    std::fill(mInBlock.begin(), mInBlock.end(), 0.0);
    std::fill(mOutBlock.begin(), mOutBlock.end(), 0.0);
    mPos = mIn > 0 ? 0 : kAppBlockFrames;
    mDelayed = false;
  }

  // Frames the output runs late (0 or 64).
  int LatencyFrames() const { return mDelayed ? kAppBlockFrames : 0; }
  // Frames into the current block (0..63): input gathered, or rendered output already played.
  int BlockPosition() const { return mPos % kAppBlockFrames; }

  // One device buffer of `frames` frames (non-interleaved: channel c at buffer + c * frames).
  // Calls render(inputs, outputs) once per 64-frame block with one pointer per channel.
  template <class Render>
  void Process(double* output, const double* input, int frames, Render&& render) {
    if (mIn == 0) {
      ProcessOutputOnly(output, frames, render);
    } else {
      ProcessWithInput(output, input, frames, render);
    }
  }

 private:
  template <class Render>
  void ProcessOutputOnly(double* output, int frames, Render& render) {
    int i = 0;
    while (i < frames) {
      if (mPos == kAppBlockFrames) {
        if (frames - i >= kAppBlockFrames) {
          for (int c = 0; c < mOut; ++c) mOutPtrs[c] = output + c * frames + i;
          render(static_cast<double**>(nullptr), mOutPtrs.data());
          i += kAppBlockFrames;
          continue;
        }
        // Less than a block left: render the next block now and keep what does not fit.
        for (int c = 0; c < mOut; ++c) mOutPtrs[c] = mOutBlock.data() + c * kAppBlockFrames;
        render(static_cast<double**>(nullptr), mOutPtrs.data());
        mPos = 0;
      }
      const int take = std::min(kAppBlockFrames - mPos, frames - i);
      for (int c = 0; c < mOut; ++c) {
        std::memcpy(output + c * frames + i, mOutBlock.data() + c * kAppBlockFrames + mPos,
                    static_cast<std::size_t>(take) * sizeof(double));
      }
      mPos += take;
      i += take;
    }
  }

  template <class Render>
  void ProcessWithInput(double* output, const double* input, int frames, Render& render) {
    if (!mDelayed && mPos == 0 && frames % kAppBlockFrames == 0 && input) {
      for (int i = 0; i < frames; i += kAppBlockFrames) {
        for (int c = 0; c < mIn; ++c) mInPtrs[c] = const_cast<double*>(input) + c * frames + i;
        for (int c = 0; c < mOut; ++c) mOutPtrs[c] = output + c * frames + i;
        render(mInPtrs.data(), mOutPtrs.data());
      }
      return;
    }
    // From here on every frame passes through the FIFO: input in, the block rendered one block
    // earlier out.
    mDelayed = true;
    int i = 0;
    while (i < frames) {
      const int take = std::min(kAppBlockFrames - mPos, frames - i);
      for (int c = 0; c < mIn; ++c) {
        double* to = mInBlock.data() + c * kAppBlockFrames + mPos;
        if (input) {
          std::memcpy(to, input + c * frames + i, static_cast<std::size_t>(take) * sizeof(double));
        } else {
          std::fill(to, to + take, 0.0);
        }
      }
      for (int c = 0; c < mOut; ++c) {
        std::memcpy(output + c * frames + i, mOutBlock.data() + c * kAppBlockFrames + mPos,
                    static_cast<std::size_t>(take) * sizeof(double));
      }
      mPos += take;
      i += take;
      if (mPos == kAppBlockFrames) {
        for (int c = 0; c < mIn; ++c) mInPtrs[c] = mInBlock.data() + c * kAppBlockFrames;
        for (int c = 0; c < mOut; ++c) mOutPtrs[c] = mOutBlock.data() + c * kAppBlockFrames;
        render(mInPtrs.data(), mOutPtrs.data());
        mPos = 0;
      }
    }
  }

  int mIn = 0;
  int mOut = 0;
  std::vector<double> mInBlock;
  std::vector<double> mOutBlock;
  std::vector<double*> mInPtrs;
  std::vector<double*> mOutPtrs;
  int mPos = kAppBlockFrames;  // output-only: frames of mOutBlock played; with input: frames gathered
  bool mDelayed = false;
};

}  // namespace mv7::app
