#include "plugin/framework/IPlugProcessor.h"

#include <algorithm>
#include <cstring>

namespace iplug {

IPlugProcessor::IPlugProcessor(const PluginConfig& config)
    : mLatency(config.latency),
      mPluginType(config.pluginType),
      mMidiIn(config.midiIn),
      mMidiOut(config.midiOut),
      mIoConfigs(ParseChannelIo(config.channelIo)) {
  for (const IoConfig& io : mIoConfigs) {
    for (Direction d : {kInput, kOutput}) {
      mMaxChannels[d] = std::max(mMaxChannels[d], io.totalChannels[d]);
      mMaxBuses[d] = std::max(mMaxBuses[d], io.NBuses(d));
    }
  }
  for (Direction d : {kInput, kOutput}) {
    mChannels[d].resize(static_cast<std::size_t>(mMaxChannels[d]));
    mPointers[d].assign(static_cast<std::size_t>(mMaxChannels[d]), nullptr);
  }
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::RenderBlock(double** inputs, double** outputs, int frames) {
  if (!outputs || frames <= 0) return;
  const int nIn = NChannels(kInput);
  for (int i = 0; i < NChannels(kOutput); ++i) {
    double* out = outputs[i];
    if (!out) continue;
    if (i < nIn && inputs && inputs[i]) {
      std::memmove(out, inputs[i], sizeof(double) * static_cast<std::size_t>(frames));
    } else {
      std::fill(out, out + frames, 0.0);
    }
  }
}

void IPlugProcessor::HandleMidiMsg(const MidiMsg& msg) { SendMidiOut(msg); }

bool IPlugProcessor::SendMidiOutList(std::span<const MidiMsg> msgs) {
  bool all = true;
  for (const MidiMsg& msg : msgs) all = SendMidiOut(msg) && all;
  return all;
}

void IPlugProcessor::GetBusName(Direction direction, int busIndex, int nBuses, std::string& name) const {
  if (direction == kOutput) {
    name = nBuses == 1 ? "Output" : "Output " + std::to_string(busIndex);
  } else if (nBuses == 1) {
    name = "Input";
  } else if (nBuses == 2) {
    name = busIndex == 0 ? "Main" : "Aux";
  } else {
    name = "Input " + std::to_string(busIndex);
  }
}

void IPlugProcessor::ChangeBlockSize(int frames) {
  frames = std::max(frames, 0);
  if (frames == mBlockSize) return;
  for (Direction d : {kInput, kOutput}) {
    for (std::size_t i = 0; i < mChannels[d].size(); ++i) {
      Channel& ch = mChannels[d][i];
      ch.scratch.assign(static_cast<std::size_t>(frames), 0.0);
      // The old scratch memory is gone: an unconnected channel must follow its buffer.
      if (!ch.connected) mPointers[d][i] = ch.scratch.data();
    }
  }
  mBlockSize = frames;
}

bool IPlugProcessor::IsChannelConnected(Direction d, int channel) const {
  return channel >= 0 && channel < NChannels(d) && mChannels[d][static_cast<std::size_t>(channel)].connected;
}

double* IPlugProcessor::ChannelData(Direction d, int channel) const {
  return channel >= 0 && channel < NChannels(d) ? mPointers[d][static_cast<std::size_t>(channel)] : nullptr;
}

void IPlugProcessor::SetChannelsConnected(Direction d, int first, int count, bool connected) {
  const int begin = std::max(first, 0);
  const int end = std::min(first + count, NChannels(d));
  for (int i = begin; i < end; ++i) {
    Channel& ch = mChannels[d][static_cast<std::size_t>(i)];
    ch.connected = connected;
    if (!connected) mPointers[d][static_cast<std::size_t>(i)] = ch.scratch.data();
  }
}

void IPlugProcessor::AttachChannelBuffers(Direction d, int first, int count, double* const* buffers) {
  if (!buffers) return;
  const int begin = std::max(first, 0);
  const int end = std::min(first + count, NChannels(d));
  int next = 0;
  for (int i = begin; i < end; ++i) {
    if (mChannels[d][static_cast<std::size_t>(i)].connected)
      mPointers[d][static_cast<std::size_t>(i)] = buffers[next++];
  }
}

int IPlugProcessor::CountConnectedChannels(Direction d) const {
  return static_cast<int>(std::count_if(mChannels[d].begin(), mChannels[d].end(),
                                        [](const Channel& ch) { return ch.connected; }));
}

void IPlugProcessor::RunRenderBlock(int frames) {
  frames = std::clamp(frames, 0, mBlockSize);
  double** inputs = mPointers[kInput].empty() ? nullptr : mPointers[kInput].data();
  double** outputs = mPointers[kOutput].empty() ? nullptr : mPointers[kOutput].data();
  RenderBlock(inputs, outputs, frames);
}

}  // namespace iplug
