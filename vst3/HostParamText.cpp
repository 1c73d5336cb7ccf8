#include "vst3/HostParamText.h"

#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace iplug {
namespace {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Switches this thread to the C locale for printf-style formatting, and back.
class ScopedCLocale {
 public:
  ScopedCLocale() : mPrevious(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
  ~ScopedCLocale() {
    if (mPrevious) uselocale(mPrevious);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t mPrevious;
};

// Cuts to at most `bytes` bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

// A value that rounds to zero shows as zero, without a sign ("-0.0" and "+0.0" become "0.0"), so
// that its text read back shows the same.
void DropSignOfZero(char* text) {
  if (text[0] != '-' && text[0] != '+') return;
  for (const char* c = text + 1; *c != '\0'; ++c) {
    if (*c != '0' && *c != '.') return;
  }
  std::memmove(text, text + 1, std::strlen(text));
}

std::string FormatNumber(const IParam& param, double value) {
  if ((param.Flags() & ParamFlagNegateDisplay) != 0) value = -value;
  if (value == 0.0) value = 0.0;  // -0 shows as 0
  const int precision = param.DisplayPrecision();
  char buffer[400];  // wide enough for any double in fixed notation
  ScopedCLocale cLocale;
  if (!std::isfinite(value)) {
    std::snprintf(buffer, sizeof buffer, "%f", value);
  } else if (precision <= 0) {
    const double rounded = std::round(value);  // halves away from zero
    if (std::fabs(rounded) < 9.2e18) {
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(rounded));
    } else {
      std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
    }
  } else if ((param.Flags() & ParamFlagSignDisplay) != 0 && value != 0.0) {
    char format[16];
    std::snprintf(format, sizeof format, "%%+.%df", precision);
    std::snprintf(buffer, sizeof buffer, format, value);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
  }
  DropSignOfZero(buffer);
  return buffer;
}

// The leading number of the text as strtod reads it in the C locale; 0 when there is none or
// it is not a number.
double LeadingNumber(std::string_view text) {
  const std::string copy(text);  // strtod needs a terminated string
  char* end = nullptr;
  const double value = CLocale() ? strtod_l(copy.c_str(), &end, CLocale()) : std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || std::isnan(value)) return 0.0;
  return value;
}

}  // namespace

std::string FormatDisplayText(const IParam& param, double value, bool normalized, bool useDisplayTexts) {
  if (normalized) value = param.ValueFromNormalized(value);
  std::string text;
  if (const IParam::DisplayFunc& display = param.GetDisplayFunc()) {
    display(value, text);
    CutUtf8(text, kMaxDisplayTextBytes);
    return text;
  }
  if (useDisplayTexts) {
    for (int i = 0; i < param.NDisplayTexts(); ++i) {
      const IParam::DisplayText* entry = param.DisplayTextAt(i);
      if (entry->value != value) continue;
      if (entry->text[0] == '\0') break;  // an empty text ends the search without a text
      text = entry->text;
      CutUtf8(text, kMaxDisplayTextBytes);
      return text;
    }
  }
  text = FormatNumber(param, value);
  CutUtf8(text, kMaxDisplayTextBytes);
  return text;
}

std::string GroupName(const IParam& param) { return param.Group(); }

std::string DisplayLabel(const IParam& param) {
  const double value = param.Value();
  if (std::isfinite(value) && std::fabs(value) < 2147483648.0) {
    const double truncated = std::trunc(value);
    for (int i = 0; i < param.NDisplayTexts(); ++i) {
      const IParam::DisplayText* entry = param.DisplayTextAt(i);
      if (entry->value == truncated) {
        if (entry->text[0] != '\0') return {};
        break;
      }
    }
  }
  return param.Label();
}

bool LookupDisplayText(const IParam& param, std::string_view text, double& value) {
  for (int i = 0; i < param.NDisplayTexts(); ++i) {
    const IParam::DisplayText* entry = param.DisplayTextAt(i);
    if (text == entry->text) {
      value = entry->value;
      return true;
    }
  }
  return false;
}

int DisplayTextCount(const IParam& param) { return param.NDisplayTexts(); }

double ParseText(const IParam& param, std::string_view text) {
  double value = 0.0;
  if (LookupDisplayText(param, text, value)) return value;
  if (param.Type() == kTypeBool || param.Type() == kTypeEnum) return 0.0;
  value = LeadingNumber(text);
  if ((param.Flags() & ParamFlagNegateDisplay) != 0) value = -value;
  return param.ClampValue(value);
}

}  // namespace iplug
