#include "params/IParam.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "dsp/voice/Clamp.h"

namespace iplug {
namespace {

// Locale-free "%f" (six decimals): the schema is read by machines.
void AppendFixed6(std::string& out, double v) {
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  out.append(buf, res.ptr);
}

void AppendInt(std::string& out, long long v) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

const char* TypeText(ParamType type) {
  switch (type) {
    case kTypeBool:
      return "bool";
    case kTypeInt:
      return "int";
    case kTypeEnum:
      return "enum";
    case kTypeFloat:
      return "float";
    default:
      return nullptr;
  }
}

// Decimals needed to show a multiple of `step`: 1 -> 0, 0.5 -> 1, 0.01 -> 2, capped at 6.
int32_t PrecisionForStep(double step) {
  double d = step;
  int32_t i = 0;
  while (i <= 5 && std::floor(d) != d) {
    ++i;
    d *= 10.0;
  }
  return i;
}

}  // namespace

double IParam::ShapeLinear::MapToValue(double x, const IParam& param) const {
  return param.MinValue() + x * (param.MaxValue() - param.MinValue());
}

double IParam::ShapeLinear::MapToNormalized(double v, const IParam& param) const {
  return (v - param.MinValue()) / (param.MaxValue() - param.MinValue());
}

IParam::IParam() : mShape(std::make_unique<ShapeLinear>()) {}

IParam::~IParam() = default;

void IParam::Define(const char* name, double defaultValue, double minValue, double maxValue, double step,
                    const char* label, int32_t flags, const char* group, const Shape& shape, int32_t unit,
                    DisplayFunc displayFunc) {
  if (mType == kTypeNone) mType = kTypeFloat;
  mName = name ? name : "";
  mLabel = label ? label : "";
  mGroup = group ? group : "";
  mMin = minValue;
  mMax = std::fmax(maxValue, minValue + step);  // a range never collapses below one step
  mStep = step;
  mDefault = defaultValue;
  mUnit = unit;
  mFlags = flags;
  mDisplayFunc = std::move(displayFunc);
  mDisplayTexts.clear();  // a new declaration replaces everything
  mValue.exchange(ClampValue(defaultValue));
  mDisplayPrecision = PrecisionForStep(step);
  mShape = shape.Clone();
  mShape->Attach(*this);
}

void IParam::DefineEnum(const char* name, int defaultValue, int count, const char* label, int32_t flags,
                        const char* group, std::initializer_list<const char*> texts) {
  DefineEnum(name, defaultValue, count, label, flags, group,
             std::span<const char* const>(texts.begin(), texts.size()));
}

void IParam::DefineEnum(const char* name, int defaultValue, int count, const char* label, int32_t flags,
                        const char* group, std::span<const char* const> texts) {
  if (mType == kTypeNone) mType = kTypeEnum;
  Define(name, defaultValue, 0.0, count - 1, 1.0, label, flags | ParamFlagStepped, group, ShapeLinear(),
         kDefaultUnit, nullptr);
  if (texts.empty() || texts[0] == nullptr) return;  // texts added one by one by the caller
  const size_t n = std::min<size_t>(texts.size(), count > 0 ? static_cast<size_t>(count) : 0);
  for (size_t i = 0; i < n && texts[i] != nullptr; ++i) AddDisplayText(static_cast<double>(i), texts[i]);
}

void IParam::DefineGain(const char* name, double defaultValue, double minValue, double maxValue, double step,
                        int32_t flags, const char* group) {
  Define(name, defaultValue, minValue, maxValue, step, "dB", flags, group, ShapeLinear(), kGainUnit, nullptr);
}

void IParam::AddDisplayText(double value, const char* text) {
  DisplayText rec;
  rec.value = value;
  if (text) std::strncpy(rec.text, text, sizeof rec.text - 1);
  mDisplayTexts.push_back(rec);
}

const IParam::DisplayText* IParam::DisplayTextAt(int i) const {
  if (i < 0 || i >= NDisplayTexts()) return nullptr;
  return &mDisplayTexts[static_cast<size_t>(i)];
}

const char* IParam::DisplayTextForValue(double value) const {
  for (const DisplayText& rec : mDisplayTexts)
    if (rec.value == value) return rec.text;
  return nullptr;
}

double IParam::ClampValue(double v) const {
  // NaN would poison every engine it reaches: keep what the parameter holds now. The held
  // value still goes through snapping and limiting, since a redeclaration may have moved
  // the range under it.
  if (std::isnan(v)) v = Value();
  if (std::isnan(v)) v = mMin;
  // Snap first, then limit: the result stays inside [min, max] even when max is not a step
  // multiple, and +-infinity ends at the range's ends.
  if ((mFlags & ParamFlagStepped) && mStep > 0.0 && std::isfinite(v)) v = std::round(v / mStep) * mStep;
  return mv7::dsp::Clamp(v, mMin, mMax) + 0.0;  // + 0.0 turns -0 into 0
}

double IParam::ValueFromNormalized(double x) const { return ClampValue(mShape->MapToValue(x, *this)); }

double IParam::NormalizeValue(double v) const {
  return mv7::dsp::Clamp(mShape->MapToNormalized(ClampValue(v), *this), 0.0, 1.0) + 0.0;
}

void IParam::AppendJsonDescription(std::string& buffer, int id) const {
  buffer += "{\"id\":";
  AppendInt(buffer, id);
  buffer += ", \"name\":\"";
  buffer += mName;  // names hold no quote or backslash (checked by the tests)
  buffer += '"';
  if (const char* type = TypeText(mType)) {
    buffer += ", \"type\":\"";
    buffer += type;
    buffer += '"';
  }
  buffer += ", \"min\":";
  AppendFixed6(buffer, mMin);
  buffer += ", \"max\":";
  AppendFixed6(buffer, mMax);
  buffer += ", \"default\":";
  AppendFixed6(buffer, mDefault);
  buffer += ", \"display_type\":";
  AppendInt(buffer, mShape->DisplayKind());
  buffer += ", \"rate\":\"control\"}";
}

}  // namespace iplug
