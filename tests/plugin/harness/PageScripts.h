// Reading back what the native side sent to the page: the script calls SPVFD, SCVFD, SAMFD and
// SMMFD, parsed out of the scripts a fake web view recorded. Scripts of other kinds are skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mv7::test {

struct PageParamValue {  // SPVFD(index, normalised value)
  int index = 0;
  double normalized = 0.0;
};

struct PageControlValue {  // SCVFD(tag, value)
  int ctrlTag = 0;
  double value = 0.0;
};

struct PageMessage {  // SAMFD(tag, announced length, base64 payload), payload decoded
  int msgTag = 0;
  int announcedLength = 0;
  std::vector<std::uint8_t> data;
  std::string Text() const { return std::string(data.begin(), data.end()); }
};

struct PageMidi {  // SMMFD(status, data1, data2)
  int status = 0, data1 = 0, data2 = 0;
  friend bool operator==(const PageMidi&, const PageMidi&) = default;
};

std::vector<PageParamValue> ParamValuesIn(const std::vector<std::string>& scripts);
std::vector<PageControlValue> ControlValuesIn(const std::vector<std::string>& scripts);
std::vector<PageMessage> MessagesIn(const std::vector<std::string>& scripts);
std::vector<PageMidi> MidiIn(const std::vector<std::string>& scripts);

}  // namespace mv7::test
