#include "plugin/harness/PageScripts.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "support/Base64.h"

namespace mv7::test {
namespace {

// The arguments of "NAME(a, b, ...)", split at ", " (a quoted last argument is kept whole).
std::optional<std::vector<std::string_view>> Arguments(std::string_view script, std::string_view name) {
  if (script.size() < name.size() + 2 || script.substr(0, name.size()) != name ||
      script[name.size()] != '(' || script.back() != ')')
    return std::nullopt;
  std::string_view inner = script.substr(name.size() + 1, script.size() - name.size() - 2);
  std::vector<std::string_view> args;
  while (!inner.empty()) {
    if (inner.front() == '\'') {  // a quoted text runs to the end
      if (inner.size() < 2 || inner.back() != '\'') return std::nullopt;
      args.push_back(inner.substr(1, inner.size() - 2));
      break;
    }
    const std::size_t comma = inner.find(", ");
    args.push_back(inner.substr(0, comma));
    if (comma == std::string_view::npos) break;
    inner.remove_prefix(comma + 2);
  }
  return args;
}

std::optional<int> Int(std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> Double(std::string_view text) {
  double value = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<PageParamValue> ParamValuesIn(const std::vector<std::string>& scripts) {
  std::vector<PageParamValue> out;
  for (const std::string& s : scripts) {
    const auto args = Arguments(s, "SPVFD");
    if (!args || args->size() != 2) continue;
    const auto index = Int((*args)[0]);
    const auto value = Double((*args)[1]);
    if (index && value) out.push_back({*index, *value});
  }
  return out;
}

std::vector<PageControlValue> ControlValuesIn(const std::vector<std::string>& scripts) {
  std::vector<PageControlValue> out;
  for (const std::string& s : scripts) {
    const auto args = Arguments(s, "SCVFD");
    if (!args || args->size() != 2) continue;
    const auto tag = Int((*args)[0]);
    const auto value = Double((*args)[1]);
    if (tag && value) out.push_back({*tag, *value});
  }
  return out;
}

std::vector<PageMessage> MessagesIn(const std::vector<std::string>& scripts) {
  std::vector<PageMessage> out;
  for (const std::string& s : scripts) {
    const auto args = Arguments(s, "SAMFD");
    if (!args || args->size() != 3) continue;
    const auto tag = Int((*args)[0]);
    const auto length = Int((*args)[1]);
    if (!tag || !length) continue;
    PageMessage msg;
    msg.msgTag = *tag;
    msg.announcedLength = *length;
    if (!Base64Decode(std::string((*args)[2]), msg.data)) continue;
    out.push_back(std::move(msg));
  }
  return out;
}

std::vector<PageMidi> MidiIn(const std::vector<std::string>& scripts) {
  std::vector<PageMidi> out;
  for (const std::string& s : scripts) {
    const auto args = Arguments(s, "SMMFD");
    if (!args || args->size() != 3) continue;
    const auto a = Int((*args)[0]);
    const auto b = Int((*args)[1]);
    const auto c = Int((*args)[2]);
    if (a && b && c) out.push_back({*a, *b, *c});
  }
  return out;
}

}  // namespace mv7::test
