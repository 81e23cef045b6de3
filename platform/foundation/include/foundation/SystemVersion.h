#pragma once
// SystemVersion: the running system's version as the system's code tests it, the one way product and
// engine ask which system they run on. The version text ("8.4", "9.0.2") is read as NSString floatValue
// reads it, in single precision. Each test names the first version it admits and compares the way the
// system's code does:
//   - 6.0, 7.0, 8.0 and 9.0 in single precision;
//   - 6.9, 7.2, 7.99 and 8.39 after widening to double. 8.4 reads as 8.39999962 and 8.3 as 8.30000019,
//     so isAtLeast8_4 tests >= 8.39; 6.9 itself reads as 6.90000010 and passes isAtLeast6_9 but not
//     isAtLeast7_0.
// "Below" is the negation of the same test (floatValue never gives NaN).
//
// A value type; current() reads the emulated device (DeviceProfile) anew at each call and is safe from
// any thread.

#include <string_view>

namespace foundation {

class SystemVersion {
public:
    // The emulated device's version now (DeviceProfile::current()).
    static SystemVersion current();
    // The version text read as floatValue reads it.
    static SystemVersion fromText(std::string_view text);
    explicit constexpr SystemVersion(float value) : value_(value) {}

    constexpr float floatValue() const { return value_; }

    // Single precision.
    constexpr bool isAtLeast6_0() const { return value_ >= 6.0f; }
    constexpr bool isAtLeast7_0() const { return value_ >= 7.0f; }
    constexpr bool isAtLeast8_0() const { return value_ >= 8.0f; }
    constexpr bool isAtLeast9_0() const { return value_ >= 9.0f; }
    // Widened to double.
    constexpr bool isAtLeast6_9() const { return widened() >= 6.9; }
    constexpr bool isAtLeast7_2() const { return widened() >= 7.2; }
    constexpr bool isAtLeast7_99() const { return widened() >= 7.99; }
    constexpr bool isAtLeast8_4() const { return widened() >= 8.39; }

    // kCFCoreFoundationVersionNumber of the emulated device (DeviceProfile::current()).
    static double coreFoundationVersionNumber();
    // Core Foundation newer than the 6.x releases' 793.0.
    static bool coreFoundationIsAbove6() { return coreFoundationVersionNumber() > 793.0; }

private:
    constexpr double widened() const { return static_cast<double>(value_); }

    float value_;
};

}  // namespace foundation
