#pragma once
// printf-style text formatting as stringWithFormat: and NSLog do it, without C varargs: every argument
// becomes a FormatArg, so a format text from outside (a string table, a setting) can never read memory
// it was not given.
//
// Conversions: %@ (an object's description; none shows "(null)"), %d %i %u %o %x %X %c with the
// length modifiers hh h l ll q j z t, %f %F %e %E %g %G %a %A (l and L accepted), %s, %%; flags
// "-+ #0", width and precision (also "*"), and positional arguments ("%2$@") as string tables use them.
// Integers are cut to the size the length modifier names, as the phone reads them ("%u" with -1 gives
// 4294967295, "%lu" gives 18446744073709551615).
//
// Where the phone's behaviour would be undefined, the text is defined instead:
//   - a missing argument gives "(missing)";
//   - a text or object for a numeric conversion gives "(not a number)";
//   - a number for %@ or %s gives its decimal text; a real for an integer conversion is truncated,
//     an integer for a real conversion is widened;
//   - an unknown conversion, or "%" at the end, stands in the result as written.
// Widths and precisions above 4096 are cut to 4096.

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "foundation/PlistValue.h"

namespace foundation {

// Anything with a description() that yields text can stand for %@ (NSObject's description).
template <class T>
concept Describable = requires(const T& t) {
    { t.description() } -> std::convertible_to<std::string>;
};

// One argument of a format. It holds a copy of its text (an object's description is taken when the
// FormatArg is made), so it may outlive what it was made from.
class FormatArg {
public:
    FormatArg() = default;  // none: "(null)" for %@ and %s
    FormatArg(std::nullptr_t) {}

    template <std::integral T>
    FormatArg(T v) {
        if constexpr (std::is_signed_v<T>) {
            v_ = static_cast<std::int64_t>(v);
        } else {
            v_ = static_cast<std::uint64_t>(v);
        }
    }
    template <class T>
        requires std::is_enum_v<T>
    FormatArg(T v) : FormatArg(static_cast<std::underlying_type_t<T>>(v)) {}
    template <std::floating_point T>
    FormatArg(T v) : v_(static_cast<double>(v)) {}

    FormatArg(const char* s) {
        if (s) v_ = std::string(s);
    }
    FormatArg(std::string_view s) : v_(std::string(s)) {}
    FormatArg(const std::string& s) : v_(s) {}
    FormatArg(const std::optional<std::string>& s) {
        if (s) v_ = *s;
    }
    FormatArg(const PlistValue& v);
    FormatArg(const std::optional<PlistValue>& v) {
        if (v) *this = FormatArg(*v);
    }

    template <Describable T>
        requires(!std::same_as<T, PlistValue>)
    FormatArg(const T& object) : v_(std::string(object.description())) {}
    template <Describable T>
    FormatArg(const std::shared_ptr<T>& object) {
        if (object) v_ = std::string(object->description());
    }

    // What each conversion finds (for the formatter).
    const std::int64_t* asSigned() const { return std::get_if<std::int64_t>(&v_); }
    const std::uint64_t* asUnsigned() const { return std::get_if<std::uint64_t>(&v_); }
    const double* asReal() const { return std::get_if<double>(&v_); }
    // The text of a text or an object; null for numbers and none.
    std::optional<std::string_view> text() const;
    bool isNone() const { return std::holds_alternative<std::monostate>(v_); }

private:
    std::variant<std::monostate, std::int64_t, std::uint64_t, double, std::string> v_;
};

// The core formatter: format filled from args (see the rules at the top of this file).
std::string formatWithArguments(std::string_view format, std::span<const FormatArg> args);

template <class... Args>
std::string formatText(std::string_view fmt, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return formatWithArguments(fmt, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return formatWithArguments(fmt, list);
    }
}

}  // namespace foundation
