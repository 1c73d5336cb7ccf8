// iplug::IPlugProcessor: the audio side of the plug-in object. It keeps the sample rate, block
// size, latency and the host's time information, parses the build's channel-I/O text into its
// bus configurations, and owns one channel record per input and output channel (as many as the
// largest configuration has). A connected channel reads or writes the buffer the framework
// class attaches; an unconnected one uses its own scratch buffer of block-size samples, so
// RenderBlock always gets a valid pointer for every channel.
//
// Threads: the block size, sample rate and latency are set while no block runs (they allocate);
// everything else here is audio-thread code that neither allocates nor locks.
// Tests: tests/plugin/framework/Processor_test.cpp, ChannelIo_test.cpp.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "plugin/framework/ChannelIo.h"
#include "plugin/framework/MidiMsg.h"
#include "plugin/framework/PluginConfig.h"
#include "plugin/framework/TimeInfo.h"

namespace iplug {

inline constexpr int kPluginTypeEffect = 0;
inline constexpr int kPluginTypeInstrument = 1;

class IPlugProcessor {
 public:
  explicit IPlugProcessor(const PluginConfig& config);
  virtual ~IPlugProcessor();
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // --- Operations, in slot order (audio thread unless noted) ---
  // Default: output i copies input i where there is one, else silence.
  virtual void RenderBlock(double** inputs, double** outputs, int frames);
  // Default: SendMidiOut (MIDI thru).
  virtual void HandleMidiMsg(const MidiMsg& msg);
  virtual void HandleSysEx(const SysExMsg& msg) {}
  // While no block runs, after the sample rate or block size was set.
  virtual void OnReset() {}
  // Processing was switched on or off (a notice; nothing by default).
  virtual void OnActivate(bool active) {}
  // The framework class's outputs; false when nothing was sent.
  virtual bool SendMidiOut(const MidiMsg& msg) { return false; }
  // SendMidiOut for each; true when every call returned true.
  virtual bool SendMidiOutList(std::span<const MidiMsg> msgs);
  virtual bool SendSysExOut(const SysExMsg& msg) { return false; }
  // "Output" / "Output %i"; "Input", "Main" / "Aux" (two buses), "Input %i".
  virtual void GetBusName(Direction direction, int busIndex, int nBuses, std::string& name) const;
  // While no block runs.
  virtual void SetLatency(int samples) { mLatency = samples; }

  // --- Settings (while no block runs) ---
  double SampleRate() const { return mSampleRate; }
  void SetSampleRate(double rate) { mSampleRate = rate; }
  int BlockSize() const { return mBlockSize; }
  // Resizes every scratch buffer to `frames` zeroed samples when the size changes.
  void ChangeBlockSize(int frames);
  int Latency() const { return mLatency; }
  int PluginType() const { return mPluginType; }
  bool IsInstrument() const { return mPluginType == kPluginTypeInstrument; }
  bool DoesMidiIn() const { return mMidiIn; }
  bool DoesMidiOut() const { return mMidiOut; }
  // The host renders without a real-time deadline (a bounce); set while no block runs.
  bool RenderingOffline() const { return mRenderingOffline; }
  void SetRenderingOffline(bool offline) { mRenderingOffline = offline; }
  const TimeInfo& GetTimeInfo() const { return mTimeInfo; }
  void SetTimeInfo(const TimeInfo& info) { mTimeInfo = info; }

  // --- Channel layout ---
  const std::vector<IoConfig>& IoConfigs() const { return mIoConfigs; }
  // The largest total over all configurations (never below 0).
  int MaxNChannels(Direction d) const { return mMaxChannels[d]; }
  int MaxNBuses(Direction d) const { return mMaxBuses[d]; }
  // How many channel records the direction has (= MaxNChannels).
  int NChannels(Direction d) const { return static_cast<int>(mChannels[d].size()); }
  bool IsChannelConnected(Direction d, int channel) const;
  // The pointer RenderBlock gets for the channel; null for a channel that does not exist.
  double* ChannelData(Direction d, int channel) const;

  // --- Channel connection (audio thread: no allocation) ---
  // Sets the flag of the existing channels first..first+count-1; a channel that becomes
  // unconnected reads and writes its scratch buffer from then on.
  void SetChannelsConnected(Direction d, int first, int count, bool connected);
  // The connected channels of first..first+count-1, in order, take the next pointer of
  // `buffers` each (so `buffers` holds one pointer per connected channel of the range).
  void AttachChannelBuffers(Direction d, int first, int count, double* const* buffers);
  int CountConnectedChannels(Direction d) const;
  // RenderBlock with the channels' pointers (null for a direction without channels). At most
  // BlockSize() frames are rendered: an unconnected channel's scratch buffer holds no more.
  void RunRenderBlock(int frames);

 private:
  struct Channel {
    bool connected = false;
    std::vector<double> scratch;
  };

  double mSampleRate = 48000.0;
  bool mRenderingOffline = false;
  int mBlockSize = 0;
  int mLatency;
  int mPluginType;
  bool mMidiIn;
  bool mMidiOut;
  TimeInfo mTimeInfo;
  std::vector<IoConfig> mIoConfigs;
  int mMaxChannels[2] = {0, 0};
  int mMaxBuses[2] = {0, 0};
  std::vector<Channel> mChannels[2];
  std::vector<double*> mPointers[2];  // what RenderBlock gets; entry i is channel i's data
};

}  // namespace iplug
