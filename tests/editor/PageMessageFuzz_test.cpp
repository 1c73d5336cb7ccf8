// Seeded fuzz of the page-message reader: messages built from a model whose fields are dropped,
// retyped or given extreme numbers, and whose text is sometimes truncated, given bad UTF-8 or
// nested deeply. An oracle of its own, working from the model and never from the reader, says
// whether the message may act and with what. Bounded in time; the seed is fixed and printed
// (common/FuzzSeed.h: MV7_FUZZ_SEED=<n> repeats a run, =random tries a new one).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/FuzzSeed.h"
#include "editor/PageMessage.h"
#include "support/Base64.h"

using mv7::editor::PageMessage;
using mv7::editor::PageMessageKind;
using mv7::editor::ParsePageMessage;

namespace {

// Passed to ParsePageMessage as the parameter count, so valid parameter indices run from 0 to 377.
constexpr int kParams = 378;

// One field of the model: its JSON text, and what the oracle makes of it.
struct Field {
  std::string text;
  enum Type { kAbsent, kNumber, kString, kBool, kOther } type = kAbsent;
  double number = 0.0;  // kNumber: the value written
  bool boolean = false;
  std::string string;               // kString: the text
  std::vector<std::uint8_t> bytes;  // data fields: the bytes when valid base64
  bool base64Valid = false;
};

// Owns the one random engine. Every pick, and the shuffle in MakeCase, draws from it, so a seed
// fixes the whole stream of messages.
class Generator {
 public:
  explicit Generator(std::uint32_t seed) : mRng(seed) {}

  // Uniform over 0..n-1, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(mRng); }

  Field Number(double v, const std::string& text) {
    Field f;
    f.type = Field::kNumber;
    f.number = v;
    f.text = text;
    return f;
  }

  // An integer-ish field: mostly good, sometimes extreme, fractional or the wrong type.
  Field IntField(int lo, int hi) {
    // Twelve outcomes, each equally likely. Cases 0 to 5 are one fixed extreme or fractional value
    // each, and case 6 is the wrong type. The five default outcomes are in range. 4294967308 is
    // 2^32 + 12, beyond int32.
    switch (Pick(12)) {
      case 0:
        return Number(4294967308.0, "4294967308");
      case 1:
        return Number(1e20, "1e20");
      case 2:
        return Number(-3e9, "-3000000000");
      case 3: {
        // For example lo = -2 gives -1.25, written by to_string as "-1.250000". The oracle
        // truncates this toward zero, to -1.
        const double v = std::uniform_int_distribution<int>(lo, hi)(mRng) + 0.75;
        return Number(v, std::to_string(v));
      }
      case 4:
        return Number(2147483647.0, "2147483647");
      case 5:
        return Number(-2147483648.0, "-2147483648");
      case 6:
        return Other();
      default: {
        const int v = std::uniform_int_distribution<int>(lo, hi)(mRng);
        return Number(v, std::to_string(v));
      }
    }
  }

  Field Other() {
    static const char* kinds[] = {"\"7\"", "true", "null", "[1]", "{\"a\":1}"};
    Field f;
    const int k = Pick(5);
    f.text = kinds[k];
    // Only "\"7\"" counts as a string and only "true" as a bool. The array, object and null become
    // kOther, which no oracle check accepts.
    f.type = k == 0 ? Field::kString : k == 1 ? Field::kBool : Field::kOther;
    if (k == 0) f.string = "7";
    if (k == 1) f.boolean = true;
    return f;
  }

  Field BoolField() {
    if (Pick(8) == 0) return Other();
    Field f;
    f.type = Field::kBool;
    f.boolean = Pick(2) == 1;
    f.text = f.boolean ? "true" : "false";
    return f;
  }

  Field StringField() {
    if (Pick(8) == 0) return Other();
    Field f;
    f.type = Field::kString;
    static const char* texts[] = {"a", "Enter", "\\u00e9", "1"};
    const int k = Pick(4);
    f.text = std::string("\"") + texts[k] + "\"";
    // The third text is written as a JSON escape. The oracle expects the reader to hold its
    // decoded UTF-8 bytes, C3 A9.
    f.string = k == 2 ? "\xC3\xA9" : texts[k];
    return f;
  }

  Field DataField() {
    Field f;
    if (Pick(10) == 0) return Other();
    // Zero to 39 random bytes, so the encoded text may be empty.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Pick(40)));
    for (auto& b : bytes) b = static_cast<std::uint8_t>(Pick(256));
    std::string text = Base64Encode(bytes.data(), bytes.size());
    f.base64Valid = true;
    // Forms 3 to 5 leave the text as encoded. When the text is empty, form 1 changes nothing, and
    // the field stays valid.
    const int form = Pick(6);
    if (form == 0) {
      while (!text.empty() && text.back() == '=') text.pop_back();  // unpadded: still fine
    } else if (form == 1 && !text.empty()) {
      text.insert(static_cast<std::size_t>(Pick(static_cast<int>(text.size()))), "!");
      f.base64Valid = false;
    } else if (form == 2) {
      text += "A";  // one letter over a whole group (or after the padding): never valid
      f.base64Valid = false;
    }
    // The bytes are kept even when the text is damaged. The oracle only uses them when base64Valid
    // is true.
    f.type = Field::kString;
    f.string = text;
    f.bytes = bytes;
    f.text = "\"" + text + "\"";
    return f;
  }

  std::mt19937 mRng;
};

// Accepts only JSON numbers. These are truncated toward zero and kept if they fit int32. So
// 2147483647 passes, while 4294967308, -3e9 and 1e20 are refused.
std::optional<std::int32_t> OracleInt(const Field& f) {
  if (f.type != Field::kNumber) return std::nullopt;
  const double t = std::trunc(f.number);
  if (t < -2147483648.0 || t > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(t);
}

struct Case {
  std::string json;
  bool acts = false;
  PageMessage expected;
};

Case MakeCase(Generator& g) {
  static const char* names[] = {"SPVFUI", "BPCFUI", "EPCFUI", "SAMFUI", "SMMFUI", "SKPFUI", "OTHER"};
  const int which = g.Pick(7);
  std::vector<std::pair<std::string, Field>> fields;
  // A dropped field is still pushed, as an absent one. This keeps the indices that intOf reads
  // fixed to the order of the add calls. The shuffle comes only after the oracle has read them.
  auto add = [&](const char* name, Field f) {
    if (g.Pick(14) == 0) f = Field{};  // dropped
    fields.emplace_back(name, std::move(f));
  };
  Case c;
  // Only the six known kinds can act. "OTHER" starts, and stays, refused.
  bool ok = which < 6;
  PageMessage& m = c.expected;
  auto intOf = [&](std::size_t i) { return OracleInt(fields[i].second); };
  switch (which) {
    case 0: {
      m.kind = PageMessageKind::kSetParam;
      add("paramIdx", g.IntField(-2, kParams + 1));
      add("value", g.Pick(6) == 0 ? g.Other() : g.Number(0.5, "0.5"));
      const auto idx = intOf(0);
      // The value is always written as 0.5 whenever it is a number, so the expected value is
      // exact.
      ok = idx && *idx >= 0 && *idx < kParams && fields[1].second.type == Field::kNumber;
      if (ok) {
        m.paramIdx = *idx;
        m.value = 0.5;
      }
      break;
    }
    case 1:
    case 2: {
      m.kind = which == 1 ? PageMessageKind::kBeginEdit : PageMessageKind::kEndEdit;
      add("paramIdx", g.IntField(-2, kParams + 1));
      const auto idx = intOf(0);
      ok = idx && *idx >= 0 && *idx < kParams;
      if (ok) m.paramIdx = *idx;
      break;
    }
    case 3: {
      m.kind = PageMessageKind::kArbitrary;
      add("msgTag", g.IntField(-1, 230));
      add("ctrlTag", g.IntField(-1, 5));
      add("data", g.DataField());
      const auto tag = intOf(0), ctrl = intOf(1);
      const Field& d = fields[2].second;
      // Tags need only fit int32; no range is checked. The data may be absent, or valid base64,
      // padded or not.
      ok = tag && ctrl && (d.type == Field::kAbsent || (d.type == Field::kString && d.base64Valid));
      if (ok) {
        m.msgTag = *tag;
        m.ctrlTag = *ctrl;
        // When data is absent, the expected bytes stay at PageMessage's default.
        if (d.type == Field::kString) m.data = d.bytes;
      }
      break;
    }
    case 4: {
      m.kind = PageMessageKind::kMidi;
      add("statusByte", g.IntField(0, 1000));
      add("dataByte1", g.IntField(0, 300));
      add("dataByte2", g.IntField(-5, 300));
      const auto s = intOf(0), d1 = intOf(1), d2 = intOf(2);
      ok = s && d1 && d2;
      if (ok) {
        // Any int32 is reduced modulo 256 through uint32. For example -5 becomes 4294967291,
        // giving 251, and 300 gives 44.
        m.status = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*s) % 256);
        m.data1 = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*d1) % 256);
        m.data2 = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*d2) % 256);
      }
      break;
    }
    case 5: {
      m.kind = PageMessageKind::kKey;
      add("keyCode", g.IntField(0, 200));
      add("utf8", g.StringField());
      add("S", g.BoolField());
      add("C", g.BoolField());
      add("A", g.BoolField());
      add("isUp", g.BoolField());
      const auto code = intOf(0);
      // keyCode may be any int32; utf8 must be a string and all four flags must be bools.
      ok = code.has_value() && fields[1].second.type == Field::kString;
      for (std::size_t i = 2; i < 6; ++i) ok = ok && fields[i].second.type == Field::kBool;
      if (ok) {
        m.keyCode = *code;
        m.utf8 = fields[1].second.string;
        m.shift = fields[2].second.boolean;
        m.control = fields[3].second.boolean;
        m.alt = fields[4].second.boolean;
        m.isUp = fields[5].second.boolean;
      }
      break;
    }
    // "OTHER" is given a field so its text looks like the rest, but ok stays false.
    default:
      add("paramIdx", g.IntField(0, 10));
      break;
  }

  // The text, fields in a shuffled order.
  std::shuffle(fields.begin(), fields.end(), g.mRng);
  std::string json = "{";
  bool first = true;
  auto member = [&](const std::string& name, const std::string& value) {
    json += (first ? "" : ",") + ("\"" + name + "\":" + value);
    first = false;
  };
  // One message in 20 has no "msg" member and can never act.
  if (g.Pick(20) != 0) {
    member("msg", std::string("\"") + names[which] + "\"");
  } else {
    ok = false;  // no "msg"
  }
  for (const auto& [name, f] : fields)
    if (f.type != Field::kAbsent) member(name, f.text);

  // Whole-text damage.
  switch (g.Pick(16)) {
    case 0: {  // nested past any reader's limit: refused
      // Depth 65 to 3064.
      const int depth = 65 + g.Pick(3000);
      member("deep", std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'));
      ok = false;
      break;
    }
    case 1: {  // shallow nesting is just another field
      // Depth 1 to 40 is an unknown member, which the reader must ignore. The expected verdict is
      // unchanged.
      const int depth = 1 + g.Pick(40);
      member("shallow", std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']'));
      break;
    }
    case 2:  // invalid UTF-8 in a string
      // 0xC3 opens a two-byte sequence, but 0x28 is not a continuation byte.
      member("note", "\"\xC3\x28\"");
      ok = false;
      break;
    default:
      break;
  }
  json += "}";
  if (g.Pick(12) == 0) {  // any proper prefix of an object's text is not JSON
    // The new length runs from 0 to one short of the full text.
    json.resize(static_cast<std::size_t>(g.Pick(static_cast<int>(json.size()))));
    ok = false;
  }
  c.json = json;
  c.acts = ok;
  return c;
}

TEST(PageMessageFuzz, ReaderAgreesWithTheOracle) {
  // Seeded from the environment when set, else from the fixed default. RecordProperty then writes
  // the seed into the test's XML report.
  const std::uint32_t seed = mv7::test::FuzzSeed("PageMessageFuzz", 20240612);
  RecordProperty("seed", std::to_string(seed));
  Generator g(seed);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0, acted = 0;
  // Stops at 200000 messages or after three seconds, whichever comes first.
  while (runs < 200000 && std::chrono::steady_clock::now() < end) {
    const Case c = MakeCase(g);
    ++runs;
    std::string reason;
    const auto got = ParsePageMessage(c.json, kParams, reason);
    // ASSERT stops at the first disagreement. The message carries the seed and run number needed
    // to repeat it.
    ASSERT_EQ(got.has_value(), c.acts)
        << "seed " << seed << " run " << runs << ": " << c.json.substr(0, 300) << "\nreason: " << reason;
    if (!got) {
      // Every refusal must explain itself through reason.
      ASSERT_FALSE(reason.empty()) << c.json.substr(0, 300);
      continue;
    }
    ++acted;
    const PageMessage& e = c.expected;
    // Every member is compared, even those the kind does not use. The reader must leave them at
    // PageMessage's defaults, as the expected message does.
    ASSERT_EQ(got->kind, e.kind) << c.json;
    ASSERT_EQ(got->paramIdx, e.paramIdx) << c.json;
    ASSERT_EQ(got->value, e.value) << c.json;
    ASSERT_EQ(got->msgTag, e.msgTag) << c.json;
    ASSERT_EQ(got->ctrlTag, e.ctrlTag) << c.json;
    ASSERT_EQ(got->data, e.data) << c.json;
    ASSERT_EQ(got->status, e.status) << c.json;
    ASSERT_EQ(got->data1, e.data1) << c.json;
    ASSERT_EQ(got->data2, e.data2) << c.json;
    ASSERT_EQ(got->keyCode, e.keyCode) << c.json;
    ASSERT_EQ(got->utf8, e.utf8) << c.json;
    ASSERT_EQ(got->shift, e.shift) << c.json;
    ASSERT_EQ(got->control, e.control) << c.json;
    ASSERT_EQ(got->alt, e.alt) << c.json;
    ASSERT_EQ(got->isUp, e.isUp) << c.json;
  }
  std::cout << runs << " messages, " << acted << " acted" << std::endl;
  // At least one message in 20 must act, so that the checks above are exercised.
  EXPECT_GT(acted, runs / 20) << "the generator should make plenty of good messages too";
}

}  // namespace
