// The plug-in's MIDI system in a host: the system's MIDI ports (platform/rtmidi) for the
// hardware link's own ports, reached only when a port is first asked for. The input and output
// objects handed out are stand-ins that make the real one at the first listing or opening (and
// again after a failure), so loading the module, scanning it and making instances register no
// client with any MIDI system; on a machine without one, asking gives no ports, with the reason,
// and never throws. Send and GetMessage never make anything: with no real object they do nothing. Tests:
// tests/vst3/ModuleServices_test.cpp.
#pragma once

#include <memory>
#include <mutex>

#include "platform/MidiPorts.h"

namespace mv7::vst3 {

class LazyMidiPorts final : public platform::MidiPorts {
 public:
  LazyMidiPorts();
  ~LazyMidiPorts() override;

  std::string ApiName() const override;
  std::unique_ptr<platform::MidiIn> CreateInput(const std::string& clientName, unsigned queueLimit,
                                                std::string& error) override;
  std::unique_ptr<platform::MidiOut> CreateOutput(const std::string& clientName, std::string& error) override;
  // Whether the MIDI system has been reached yet.
  bool Started() const;
  platform::MidiPorts& Ports() const;

 private:
  mutable std::mutex mLock;
  mutable std::unique_ptr<platform::MidiPorts> mPorts;
};

// The module's one instance, shared by its plug-ins.
LazyMidiPorts& ModuleMidiPorts();

}  // namespace mv7::vst3
