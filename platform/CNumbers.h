#pragma once
// Reading number texts the way the C locale reads them, whatever locale the
// process runs under. A Qt program takes the desktop's locale at start, and
// under a German one the C library reads "1.5" as 1: every number text of
// the program and of its files uses "." (converted before they get here).
#include <cstddef>

namespace jx::platform {

// The double of AText[0 .. ALength): an optional "-", digits with an optional
// "." and more digits, an optional exponent ("e" or "E", sign, digits); no
// blanks, no "+". Correctly rounded as strtod in the C locale rounds it, also
// for values out of range (infinity or zero, or the denormal strtod gives).
// False, and AValue 0, when the text is not completely such a number.
bool ReadCDouble(const char* AText, size_t ALength, double& AValue);

// strtold in the C locale: the same arguments and result.
long double StrToLongDoubleC(const char* AText, char** AEnd);

} // namespace jx::platform
