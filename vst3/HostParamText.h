// What a plug-in host shows for a parameter and how it reads text typed into it: a value as
// its display text or as a number with the parameter's precision and sign flags, the group and
// unit label, and a text turned back into a value. Only the plug-in deliverables need these;
// the VST 3 wrapper calls them from its parameter queries.
//
// Numbers are written and read in the C locale whatever locale the host set (GTK hosts set the
// user's), so a number shown to the user parses back to the same value. Texts are UTF-8; a
// display text is at most 31 bytes.
// Thread: the host's controller (user-interface) thread; nothing here changes a parameter.
// Tests: tests/vst3/HostParamText_test.cpp.
#pragma once

#include <string>
#include <string_view>

#include "params/IParam.h"

namespace iplug {

inline constexpr int kMaxDisplayTextBytes = 31;

// The text for `value` (a real value, or a normalised one when `normalized`): the parameter's
// display function when it has one; else, with `useDisplayTexts`, the first display text whose
// value equals it exactly (an empty text ends that search); else the number, negated for
// ParamFlagNegateDisplay, with the parameter's precision ("%d" rounded half away from zero for
// precision 0, a leading "+" on non-zero values for ParamFlagSignDisplay). Never "-0".
std::string FormatDisplayText(const IParam& param, double value, bool normalized,
                              bool useDisplayTexts = true);

// The parameter's group text.
std::string GroupName(const IParam& param);

// The unit label, or nothing while the current value (truncated) is shown by a display text.
std::string DisplayLabel(const IParam& param);

// The value of the first display text equal to `text` (exact, case-sensitive); false for none.
bool LookupDisplayText(const IParam& param, std::string_view text, double& value);
int DisplayTextCount(const IParam& param);

// A display text's value; otherwise, for numeric parameters, the leading decimal number of the
// text (0 when there is none), negated for ParamFlagNegateDisplay, snapped and clamped; a
// choice parameter's unknown text gives 0.
double ParseText(const IParam& param, std::string_view text);

}  // namespace iplug
