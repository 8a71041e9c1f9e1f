#include "signal/SignalText.h"

#include <cmath>

namespace jx::signal {

QString FloatToStrG(double AValue)
{
    if (std::isnan(AValue))
        return QStringLiteral("NAN");
    if (std::isinf(AValue))
        return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(AValue, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e < 0)
        return s;
    QString mant = s.left(e);
    QString exp = s.mid(e + 1);
    QString sign;
    if (exp.startsWith(QLatin1Char('-')))
        sign = QStringLiteral("-");
    if (exp.startsWith(QLatin1Char('-')) || exp.startsWith(QLatin1Char('+')))
        exp.remove(0, 1);
    while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
        exp.remove(0, 1);
    return mant + QLatin1Char('E') + sign + exp;
}

QString FloatToStrSci(double AValue)
{
    if (!std::isfinite(AValue))
        return FloatToStrG(AValue);
    return QString::asprintf("%.15E", AValue);
}

bool TryStrToFloat(const QString& AText, double& AValue)
{
    bool ok = false;
    const QString t = AText.trimmed();
    if (t.isEmpty())
        return false;
    const double v = t.toDouble(&ok); // C locale: "." decimal point, optional exponent
    if (ok)
        AValue = v;
    return ok;
}

bool TryStrToInt(const QString& AText, int& AValue)
{
    bool ok = false;
    const QString t = AText.trimmed();
    if (t.isEmpty())
        return false;
    const int v = t.toInt(&ok, 10);
    if (ok)
        AValue = v;
    return ok;
}

} // namespace jx::signal
