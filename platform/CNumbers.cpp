/*
 * Parses number texts independently of the process locale, with from_chars for the normal case and
 * the C library under a private "C" locale for the rest.
 */
#include "platform/CNumbers.h"

#include <charconv>
#include <locale.h>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace jx::platform {

namespace {

locale_t CLocale()
{
    static const locale_t L = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return L;
}

} // namespace

bool ReadCDouble(const char* AText, size_t ALength, double& AValue)
{
    AValue = 0;
    if (ALength == 0 || AText[0] == '+')
        return false;
    double v = 0;
    const char* const end = AText + ALength;
    const auto r = std::from_chars(AText, end, v, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == end) {
        AValue = v;
        return true;
    }
    // The end check also applies to out-of-range numbers: "1e999" goes on to strtod_l and becomes
    // infinity, "1e999x" is refused.
    if (r.ec != std::errc::result_out_of_range || r.ptr != end)
        return false;
    // Beyond the range of a double: what strtod gives (infinity, zero or a denormal).
    const std::string text(AText, ALength);
    AValue = strtod_l(text.c_str(), nullptr, CLocale());
    return true;
}

long double StrToLongDoubleC(const char* AText, char** AEnd) { return strtold_l(AText, AEnd, CLocale()); }

} // namespace jx::platform
