#include "platform/ui/ProgramFont.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QStringList>
#include <cstdio>

namespace jx::platform {

namespace {

constexpr int cProgramPointSize = 9;

// The files of Debian's fonts-dejavu-core; JX_FONT_DIR points elsewhere.
QString FontDir()
{
    const QByteArray Env = qgetenv("JX_FONT_DIR");
    return Env.isEmpty() ? QStringLiteral("/usr/share/fonts/truetype/dejavu/") : QString::fromLocal8Bit(Env) + '/';
}

// Family names that reach a QFont in this program: the Windows names of the
// original layouts, the generic names of Qt's platform themes and "arial" of
// the chart themes. Without the mapping, fontconfig would hand out a metric
// alias (Liberation Sans, Nimbus Sans, Arimo) or Noto Sans, whichever is there.
const char* const cSansNames[] = {"Arial", "Helvetica", "MS Sans Serif", "MS Shell Dlg", "MS Shell Dlg 2",
                                  "Tahoma", "Segoe UI", "Verdana", "Sans Serif", "sans-serif", "Sans",
                                  "System"};
const char* const cMonoNames[] = {"Courier New", "Courier", "Monospace", "monospace", "Lucida Console",
                                  "Consolas", "Fixedsys"};

} // namespace

QString ProgramFontFamily() { return QStringLiteral("DejaVu Sans"); }
QString ProgramMonoFontFamily() { return QStringLiteral("DejaVu Sans Mono"); }

QFont ProgramFont(int PointSize)
{
    return QFont(ProgramFontFamily(), PointSize > 0 ? PointSize : cProgramPointSize);
}

QFont ProgramMonoFont(int PointSize)
{
    QFont F(ProgramMonoFontFamily(), PointSize > 0 ? PointSize : cProgramPointSize);
    F.setStyleHint(QFont::Monospace);
    return F;
}

bool InstallProgramFont()
{
    bool Ok = true;
    const QString Dir = FontDir();
    for (const char* File : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"}) {
        const QString Path = Dir + QLatin1String(File);
        if (!QFile::exists(Path) || QFontDatabase::addApplicationFont(Path) < 0) {
            std::fprintf(stderr, "font file missing or unreadable: %s (package fonts-dejavu-core)\n", qPrintable(Path));
            Ok = false;
        }
    }
    for (const char* Name : cSansNames)
        QFont::insertSubstitution(QLatin1String(Name), ProgramFontFamily());
    for (const char* Name : cMonoNames)
        QFont::insertSubstitution(QLatin1String(Name), ProgramMonoFontFamily());
    QApplication::setFont(ProgramFont());
    return Ok;
}

} // namespace jx::platform
