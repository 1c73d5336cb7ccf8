// One plug-in parameter: its real value (one atomic 64-bit word, written by exchange from the
// audio and user-interface threads), its range, step and default, the shape that maps it to
// and from the normalised 0..1 form every interface uses, and its texts.
//
// Everything but the value is fixed by the declaration (Define/DefineEnum/DefineGain), which
// runs on the constructing thread before the parameter is shared. The conversions allocate
// nothing and take no lock: they run on the audio thread for every automation point.
// A value that is not a number never gets in: ClampValue keeps the current value for NaN.
// Tests: tests/params/IParam_test.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace iplug {

enum ParamType : int32_t { kTypeNone = 0, kTypeBool = 1, kTypeInt = 2, kTypeEnum = 3, kTypeFloat = 4 };

enum ParamFlags : int32_t {
  ParamFlagCannotAutomate = 1,  // the host must not automate it
  ParamFlagStepped = 2,         // values snap to the step
  ParamFlagNegateDisplay = 4,   // the number is shown negated
  ParamFlagSignDisplay = 8,     // non-zero numbers are shown with a sign
};

inline constexpr int32_t kDefaultUnit = 21;
inline constexpr int32_t kGainUnit = 4;

class IParam {
 public:
  // The curve between the normalised and the real value. A shape holds no state: its
  // mappings read only the parameter's min and max, so any thread may call them at once.
  class Shape {
   public:
    virtual ~Shape() = default;
    virtual std::unique_ptr<Shape> Clone() const = 0;
    virtual void Attach(const IParam& param) {}
    // Sent to the page as "display_type": 0 plain, 1 frequency-like, 6 time-like.
    virtual int DisplayKind() const = 0;
    virtual double MapToValue(double x, const IParam& param) const = 0;
    virtual double MapToNormalized(double v, const IParam& param) const = 0;
  };

  // min + x * (max - min) and back; no clamping of its own.
  class ShapeLinear : public Shape {
   public:
    std::unique_ptr<Shape> Clone() const override { return std::make_unique<ShapeLinear>(); }
    int DisplayKind() const override { return 0; }
    double MapToValue(double x, const IParam& param) const override;
    double MapToNormalized(double v, const IParam& param) const override;
  };

  // Replaces the numeric display (value in, text out). No declaration of this system sets one.
  using DisplayFunc = std::function<void(double value, std::string& text)>;

  struct DisplayText {
    double value = 0.0;
    char text[32] = {};  // at most 31 bytes, cut if longer
  };

  IParam();
  ~IParam();
  IParam(const IParam&) = delete;
  IParam& operator=(const IParam&) = delete;

  // --- Declaration (constructing thread, before the parameter is shared) ---

  void Define(const char* name, double defaultValue, double minValue, double maxValue, double step,
              const char* label = "", int32_t flags = 0, const char* group = "",
              const Shape& shape = ShapeLinear(), int32_t unit = kDefaultUnit,
              DisplayFunc displayFunc = nullptr);

  // An enumerated parameter of `count` values 0..count-1. With no texts (or a null first
  // text) the display texts are left to AddDisplayText.
  void DefineEnum(const char* name, int defaultValue, int count, const char* label, int32_t flags,
                  const char* group, std::initializer_list<const char*> texts = {});
  void DefineEnum(const char* name, int defaultValue, int count, const char* label, int32_t flags,
                  const char* group, std::span<const char* const> texts);

  // A float in dB: label "dB", linear shape, unit 4.
  void DefineGain(const char* name, double defaultValue, double minValue, double maxValue, double step,
                  int32_t flags = 0, const char* group = "");

  void AddDisplayText(double value, const char* text);

  // --- Conversions (any thread; no allocation, no lock) ---

  // Snaps a stepped parameter to its step (halves away from zero), then limits to
  // [min, max]; NaN keeps the current value.
  double ClampValue(double v) const;
  // shape.MapToValue(x), clamped; x outside 0..1 is left to the shape.
  double ValueFromNormalized(double x) const;
  // shape.MapToNormalized(ClampValue(v)), limited to 0..1.
  double NormalizeValue(double v) const;

  // --- Value (any thread) ---

  double Value() const { return mValue.load(); }
  double NormalizedValue() const { return NormalizeValue(Value()); }
  // Stores ClampValue(v) by atomic exchange; returns the previous real value.
  double Set(double v) { return mValue.exchange(ClampValue(v)); }
  // Stores ValueFromNormalized(x) by atomic exchange; returns the previous real value.
  double SetNormalized(double x) { return mValue.exchange(ValueFromNormalized(x)); }
  // The declared default, as it was declared (not clamped), or normalised.
  double DefaultValue(bool normalized = false) const {
    return normalized ? NormalizeValue(mDefault) : mDefault;
  }
  void SetToDefault() { Set(mDefault); }

  // --- Read-only description ---

  ParamType Type() const { return mType; }
  int32_t Unit() const { return mUnit; }
  double MinValue() const { return mMin; }
  double MaxValue() const { return mMax; }
  double Step() const { return mStep; }
  int32_t DisplayPrecision() const { return mDisplayPrecision; }
  int32_t Flags() const { return mFlags; }
  bool CanAutomate() const { return (mFlags & ParamFlagCannotAutomate) == 0; }
  bool Stepped() const { return (mFlags & ParamFlagStepped) != 0; }
  const char* Name() const { return mName.c_str(); }
  const char* Label() const { return mLabel.c_str(); }
  const char* Group() const { return mGroup.c_str(); }
  const Shape& GetShape() const { return *mShape; }
  const DisplayFunc& GetDisplayFunc() const { return mDisplayFunc; }
  int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
  // Record i in the order added, or null.
  const DisplayText* DisplayTextAt(int i) const;
  // The text recorded for exactly this value, or null.
  const char* DisplayTextForValue(double value) const;

  // Appends one object: {"id":N, "name":"...", "type":"float", "min":..., "max":...,
  // "default":..., "display_type":N, "rate":"control"}. Numbers never depend on the locale.
  void AppendJsonDescription(std::string& buffer, int id) const;

 private:
  ParamType mType = kTypeNone;
  int32_t mUnit = kDefaultUnit;
  std::atomic<double> mValue{0.0};
  double mMin = 0.0;
  double mMax = 1.0;
  double mStep = 1.0;
  double mDefault = 0.0;
  int32_t mDisplayPrecision = 0;
  int32_t mFlags = 0;
  std::string mName;
  std::string mLabel;
  std::string mGroup;
  std::unique_ptr<Shape> mShape;
  DisplayFunc mDisplayFunc;
  std::vector<DisplayText> mDisplayTexts;

  static_assert(std::atomic<double>::is_always_lock_free);
};

}  // namespace iplug
