#include "touchui/GridCells.h"

#include "foundation/StrTools.h"

#include <QRegularExpression>
#include <cmath>

namespace jx::touchui {

namespace {

const QRegularExpression& NumberFront()
{
    static const QRegularExpression R(QStringLiteral("^\\s*[-+]?(\\d+[.,]?\\d*|[.,]\\d+)([eE][-+]?\\d+)?\\s*(.*)$"));
    return R;
}

} // namespace

bool GridCellToFloat(const QString& S, double& V)
{
    if (!NumberFront().match(S).hasMatch())
        return false;
    return jx::foundation::UnitStrToFloat(S, V, QString()) && std::isfinite(V);
}

QString GridCellUnit(const QString& S)
{
    const auto M = NumberFront().match(S);
    if (!M.hasMatch())
        return QString();
    QString U = M.captured(3).trimmed();
    if (U.contains(QLatin1Char('%')))
        return QStringLiteral("%");
    static const QString Prefixes = QStringLiteral("fpn\u00b5\u03bcmkMGTP");
    if (U.size() >= 2 && Prefixes.contains(U[0]))
        U.remove(0, 1);
    return U;
}

} // namespace jx::touchui
