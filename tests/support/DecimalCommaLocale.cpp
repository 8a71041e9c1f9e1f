/*
 * Builds a German locale with localedef on first use, points the C library at its folder through
 * LOCPATH and switches LC_NUMERIC to it. The guard notes the previous locale name first, so that
 * its destructor can put it back.
 */
#include "tests/support/DecimalCommaLocale.h"

#include "tests/support/RunCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace jx::testsupport {

namespace {

const char* const GName = "de_DE.UTF-8";

// The folder holding the compiled locale; empty when it could not be made.
QString LocaleFolder()
{
    // Both statics last for the whole process: later guards reuse the folder, and a failed attempt
    // is not repeated.
    static std::unique_ptr<QTemporaryDir> Dir;
    static bool Tried = false;
    if (!Tried) {
        Tried = true;
        Dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/jxlocale-XXXXXX");
        if (!Dir->isValid() || !QFileInfo::exists("/usr/share/i18n/locales/de_DE") ||
            !RunCommand("localedef", {"-i", "de_DE", "-f", "UTF-8", Dir->filePath(GName)}, nullptr, 60000))
            Dir.reset();
    }
    return Dir ? Dir->path() : QString();
}

} // namespace

TDecimalCommaLocale::TDecimalCommaLocale()
{
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because a later setlocale call may overwrite the returned string.
    FOld = old ? old : "C";
    const QString Folder = LocaleFolder();
    if (Folder.isEmpty())
        return;
    setenv("LOCPATH", Folder.toLocal8Bit().constData(), 1);
    // An accepted name is not enough; the decimal point must really be a comma.
    FActive = std::setlocale(LC_NUMERIC, GName) != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    if (!FActive)
        std::setlocale(LC_NUMERIC, FOld.c_str());
}

TDecimalCommaLocale::~TDecimalCommaLocale()
{
    std::setlocale(LC_NUMERIC, FOld.c_str());
}

} // namespace jx::testsupport
