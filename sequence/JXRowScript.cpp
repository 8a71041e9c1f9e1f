#include "sequence/JXRowScript.h"

#include "foundation/StrTools.h"

namespace jx::sequence {

using namespace jx::foundation;

QString RowProcName(int ARow, bool AAfter)
{
    return QStringLiteral("Line_%1_%2").arg(ARow).arg(AAfter ? QStringLiteral("After") : QStringLiteral("Before"));
}

namespace {

enum TMarker { mkNone, mkBefore, mkAfter, mkGlobal, mkEnd };

TMarker MarkerOf(const QString& AWord)
{
    const QString U = AWord.trimmed().toUpper();
    if (U == QLatin1String("#BEFORE")) return mkBefore;
    if (U == QLatin1String("#AFTER")) return mkAfter;
    if (U == QLatin1String("#GLOBAL")) return mkGlobal;
    if (U == QLatin1String("#END")) return mkEnd;
    return mkNone;
}

} // namespace

QStringList BuildRowScriptSource(const QStringList& ARowTexts, QList<int>* AEndMissing)
{
    QStringList L{QStringLiteral("program JXSequence;"), QString()};
    const QString WordDelims = QStringLiteral(" \r\n");
    const QString LineDelims = QStringLiteral("\r\n");
    for (int i = 0; i < ARowTexts.size(); ++i) {
        const int Row = i + 1;
        QString T = ARowTexts[i];
        while (!IsBlank(T)) {
            QChar D;
            const TMarker M = MarkerOf(ExtractTokenFirstOf(T, WordDelims, D));
            if (M == mkNone || M == mkEnd)
                continue;
            if (M != mkGlobal)
                L << QStringLiteral("procedure %1;").arg(RowProcName(Row, M == mkAfter));
            bool Ended = false;
            while (!IsBlank(T)) {
                const QString Line = ExtractTokenFirstOf(T, LineDelims, D);
                const TMarker LM = MarkerOf(Line);
                if (LM != mkNone) {
                    Ended = LM == mkEnd;
                    break;
                }
                if (!IsBlank(Line))
                    L << Line;
            }
            if (!Ended) {
                if (AEndMissing)
                    *AEndMissing << Row;
                break;
            }
            L << QString();
        }
    }
    L << QStringLiteral("begin") << QStringLiteral("end.");
    return L;
}

} // namespace jx::sequence
