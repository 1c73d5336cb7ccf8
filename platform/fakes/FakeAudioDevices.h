// Fake audio back-ends for tests. A FakeAudioSystem, owned by the test, plays the machine's
// audio: its devices, its failures and its audio thread. It makes FakeAudioDevices objects (one
// per driver, as the host asks for them) that share its state, so the test keeps driving and
// reading the stream after the host has replaced or deleted the object it was given.
//
// Callbacks run either on the test's thread (RunCallback: one buffer of any size) or, with
// SetAutoRun, on a thread of the fake's own that calls back one buffer after another while the
// stream runs (for the stop handshake). Every buffer is a separate heap block of exactly
// channels x frames samples with guard samples on both sides, so a write past its end is caught
// by the address sanitizer and by the guard check alike; output starts filled with NaN, so a
// frame the callback leaves unwritten shows. Used by tests/app (host/, MainHost_test.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioDevices.h"

namespace mv7::platform {

class FakeAudioSystem {
 public:
  struct Device {
    std::string name;
    unsigned inputs = 0;
    unsigned outputs = 0;
    bool defaultInput = false;
    bool defaultOutput = false;
    std::vector<unsigned> rates = {44100, 48000};
    // Non-zero: a server's device (JACK) that runs at this period, whatever is asked.
    unsigned serverPeriod = 0;
  };
  // Channel c of one callback's buffer, c * frames + i.
  struct Buffer {
    unsigned frames = 0;
    unsigned channels = 0;
    std::vector<double> samples;
    double At(unsigned channel, unsigned frame) const { return samples[channel * frames + frame]; }
  };
  using InputSignal = std::function<double(unsigned channel, std::int64_t frame)>;

  FakeAudioSystem();
  ~FakeAudioSystem();
  FakeAudioSystem(const FakeAudioSystem&) = delete;
  FakeAudioSystem& operator=(const FakeAudioSystem&) = delete;

  // --- The machine ---
  // The devices of a driver (0, 1, ...). A driver without devices still makes an object.
  void SetDevices(int driver, std::vector<Device> devices);
  // Drivers for which MakeDevices returns null (an unknown driver).
  void SetUnknownDriver(int driver);
  // The buffer size the back-end grants; 0 grants what is asked.
  void SetGrantedFrames(unsigned frames);
  // The next OpenStream fails with this text; so do the next `times` StartStream calls.
  void FailNextOpen(const std::string& error);
  void FailNextStart(const std::string& error, int times = 1);

  // The factory the host gets: a new object for `driver`, or null for an unknown driver.
  std::unique_ptr<AudioDevices> MakeDevices(int driver);

  // --- The audio thread ---
  // Test thread plays the audio thread: one callback of `frames` frames (0 runs nothing) with
  // the input signal; false when no stream runs.
  bool RunCallback(unsigned frames);
  // While a stream runs, a thread of the fake's calls back with the granted frames every
  // `periodMicroseconds`; 0 turns it off (the test's thread drives the stream).
  void SetAutoRun(unsigned periodMicroseconds);
  // An auto-run device that stops calling back while its stream counts as running.
  void SetStalled(bool stalled);
  void SetInput(InputSignal signal);

  // --- What happened (any thread) ---
  // "open", "start", "abort", "close" in order, for every object of the system.
  std::vector<std::string> Events() const;
  std::vector<AudioStreamRequest> OpenedRequests() const;
  // A copy of every callback's output, in order.
  std::vector<Buffer> Outputs() const;
  void ClearOutputs();
  int CallbackCount() const;
  // Callbacks that wrote outside their buffers (guard samples changed).
  int GuardViolations() const;
  // Objects made and not yet destroyed.
  int LiveObjects() const;
  AudioStreamState CurrentState() const;
  unsigned GrantedFrames() const;

 private:
  friend class FakeAudioDevices;
  struct State;
  std::shared_ptr<State> mState;
};

}  // namespace mv7::platform
