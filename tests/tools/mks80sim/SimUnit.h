// The simulated unit's logic on its own: what it sends and logs is collected; a few builders of
// the unit's messages in raw bytes, written here as the unit's public format gives them.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "tools/mks80sim/Mks80Sim.h"

namespace mv7::tools {

struct SimUnit {
  explicit SimUnit(int unit = 0)
      : sim(
            unit, [this](const Bytes& m) { sent.push_back(m); },
            [this](const std::string& l) { log.push_back(l); }) {}

  std::vector<Bytes> TakeSent() {
    std::vector<Bytes> out;
    out.swap(sent);
    return out;
  }
  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  // The "edit ..." lines of an edit command.
  std::vector<std::string> Edit() {
    log.clear();
    sim.Command("edit");
    std::vector<std::string> lines;
    for (const std::string& l : log)
      if (l.rfind("edit ", 0) == 0) lines.push_back(l);
    return lines;
  }

  std::vector<Bytes> sent;
  std::vector<std::string> log;
  Mks80Sim sim;
};

inline Bytes Short(std::uint8_t op, std::uint8_t unit = 0) { return {0xF0, 0x41, op, unit, 0x20, 0xF7}; }
inline Bytes FileHeader(std::uint8_t op, std::uint8_t unit = 0) {
  return {0xF0, 0x41, op, unit, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7};
}
inline Bytes Dat(const std::uint8_t* data, std::uint8_t unit = 0, int sumError = 0) {
  Bytes m(255);
  m[0] = 0xF0;
  m[1] = 0x41;
  m[2] = 0x42;
  m[3] = unit;
  m[4] = 0x20;
  int sum = 0;
  for (int i = 0; i < 248; ++i) sum += m[5 + i] = data[i];
  m[253] = static_cast<std::uint8_t>((-sum + sumError) & 0x7F);
  m[254] = 0xF7;
  return m;
}

inline constexpr std::uint8_t kRqf = 0x41, kWsf = 0x40, kDatOp = 0x42, kAck = 0x43, kEof = 0x45, kErr = 0x4E,
                              kRjc = 0x4F;

}  // namespace mv7::tools
