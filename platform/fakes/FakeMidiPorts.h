// A fake MIDI system for tests: the port names are scripted, a port can be made busy (held by
// another program, so opening it fails), and a test delivers messages from a named input port,
// on whatever thread it likes; they reach every input object with that port open (its callback,
// else its polling queue), honouring its IgnoreTypes. Outputs record what they sent. Objects
// share the system's state, so they may outlive it. Each object holds its client name as this
// process's own (platform/OwnMidiClients) while it lives. Used by tests/app, tests/mkslink and
// tests/plugin.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/MidiPorts.h"

namespace mv7::platform {

class FakeMidiPorts final : public MidiPorts {
 public:
  FakeMidiPorts();
  ~FakeMidiPorts() override;

  std::string ApiName() const override { return "Fake"; }
  std::unique_ptr<MidiIn> CreateInput(const std::string& clientName, unsigned queueLimit,
                                      std::string& error) override;
  std::unique_ptr<MidiOut> CreateOutput(const std::string& clientName, std::string& error) override;

  // --- The machine ---
  void SetInputPorts(std::vector<std::string> names);
  void SetOutputPorts(std::vector<std::string> names);
  // Ports that come and go while a port is chosen: the next time a name of that direction is
  // read, the list becomes `names` right after.
  void ChangePortsAfterNextName(bool inputs, std::vector<std::string> names);
  // Opening a busy port fails, as when another program holds it.
  void SetBusy(const std::string& port, bool busy);
  // While set, CreateInput / CreateOutput fail.
  void FailCreate(bool inputs, bool outputs);
  // While set, reading the name of `port` fails.
  void FailName(const std::string& port, bool fail);
  // While set, polling an input object with `port` open fails.
  void FailPoll(const std::string& port, bool fail);

  // --- Traffic ---
  // Delivers one message from input port `port`, on the caller's thread; returns how many
  // input objects took it (an object ignoring the message's type does not count).
  int Deliver(const std::string& port, const std::vector<std::uint8_t>& bytes);
  // Every input object with `port` open tells `n` more messages dropped for `why`, as a library
  // whose queue filled does (a full polling queue counts by itself).
  void CountDrops(const std::string& port, MidiIn::Drop why, std::uint64_t n);
  // Every message sent through output port `port`, in order.
  std::vector<std::vector<std::uint8_t>> Sent(const std::string& port) const;
  // The same, forgotten afterwards (a long run keeps no history).
  std::vector<std::vector<std::uint8_t>> TakeSent(const std::string& port);
  // Sends that overlapped another send on any output (each send lasts about 20 us).
  int OverlappingSends() const;

  // --- What is open ---
  // The input ports open in any object, one entry per object, in the order they opened.
  std::vector<std::string> OpenInputs() const;
  // The output ports open in any object.
  std::vector<std::string> OpenOutputs() const;
  int LiveInputs() const;
  int LiveOutputs() const;

  struct State;  // shared with the objects; opaque outside the .cpp

 private:
  std::shared_ptr<State> mState;
};

}  // namespace mv7::platform
