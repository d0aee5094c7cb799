#pragma once
// Locale-free number formatting and strict parsing. Nothing here reads the process locale, so a
// German or French desktop still gets "1.5", never "1,5".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellora::base {

// Which leading signs a parser accepts.
enum class SignRule : std::uint8_t {
    none,         // digits only
    minusOnly,    // an optional "-"
    plusOrMinus,  // an optional "+" or "-"
};

// A whole number: the entire text is an optional sign (as the rule allows) and one or more ASCII
// digits, within the type's range. Nothing is trimmed.
std::optional<std::int64_t> parseInt64(std::string_view text, SignRule signs = SignRule::plusOrMinus);
std::optional<std::uint64_t> parseUInt64(std::string_view text);
std::optional<int> parseInt(std::string_view text, SignRule signs = SignRule::plusOrMinus);

// A decimal floating-point number in C-locale syntax: optional sign, digits with an optional full
// stop (at least one digit in all), an optional exponent. The whole text must be consumed; leading or
// trailing white space, hexadecimal forms, "inf", "nan" and results too large to be finite give no
// value. A value too small to represent reads as (signed) zero or the nearest subnormal.
std::optional<double> parseDouble(std::string_view text, SignRule signs = SignRule::plusOrMinus);

// printf "%.Nf": fixed notation with `decimals` digits after a full stop, rounded half to even on
// the binary value as printf does; "nan", "inf" and "-inf" for the special values.
std::string formatFixed(double value, int decimals);

// The shortest text that reads back as the same double, in the style of Swift's description:
// "30.0", "0.1", "1e-05", "1e+16", "-0.0", "inf", "nan". Fixed notation for magnitudes from 1e-4
// up to below 1e16, exponent notation outside.
std::string formatShortest(double value);

// printf "%0Nd": at least `width` characters, zero-padded after the sign ("-0042" for -42, 5).
std::string formatZeroPadded(std::int64_t value, int width);

}  // namespace pellora::base
