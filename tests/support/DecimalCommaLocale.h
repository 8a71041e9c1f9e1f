#pragma once
// The C library's number locale switched to German (decimal comma) for as
// long as the guard lives, as a Qt program on a German desktop runs: Qt takes
// the desktop's locale at start. The locale is compiled once per test run
// into a temporary folder (localedef and the locale sources of the "locales"
// package); Active() is false where that cannot be done.
#include <string>

namespace jx::testsupport {

class TDecimalCommaLocale {
public:
    TDecimalCommaLocale();
    ~TDecimalCommaLocale();
    TDecimalCommaLocale(const TDecimalCommaLocale&) = delete;
    TDecimalCommaLocale& operator=(const TDecimalCommaLocale&) = delete;
    bool Active() const { return FActive; }

private:
    std::string FOld;
    bool FActive = false;
};

} // namespace jx::testsupport
