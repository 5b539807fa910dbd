#pragma once
#include <cstdint>
#include <string_view>

namespace ostrel {

// Reads a leading integer: blanks and tabs are passed over, then an optional
// sign and the decimal digits that follow it, up to the first other character.
// Text without such digits reads as 0 ("2.9" -> 2, "12abc" -> 12, "abc" -> 0).
// Values beyond the signed 32-bit range saturate to that range.
std::int32_t readLeadingInteger(std::string_view text);

// Reads a leading decimal number in the usual notation: blanks and tabs are
// passed over, then an optional sign, digits with an optional point as the
// decimal mark (at least one digit), and an optional exponent. Text that does
// not begin with such a number reads as 0; "inf", "nan" and hexadecimal forms
// are not numbers here, and a comma is no decimal mark ("0,05" -> 0).
// Magnitudes beyond the double range give an infinity of the right sign.
double readLeadingDecimal(std::string_view text);

}  // namespace ostrel
