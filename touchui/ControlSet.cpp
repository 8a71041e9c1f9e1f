#include "touchui/ControlSet.h"

#include "platform/UiServices.h"

#include <QPainter>
#include <cmath>

namespace jx::touchui {

QString ListFileName;

TGridRect MakeGridRect(int Left, int Top, int Right, int Bottom)
{
    return TGridRect{Left, Top, Right, Bottom};
}

QString DoubleAmpersand(const QString& S)
{
    QString R = S;
    const int P = R.indexOf('&');
    if (P >= 0)
        R.insert(P, '&');
    return R;
}

QChar FormatSeparator(const QString& Format)
{
    for (QChar C : Format)
        if (C.unicode() < 'A' || C.unicode() > 'z')
            return C;
    return ' ';
}

QColor LightenColor(const QColor& C, int Amount)
{
    auto L = [Amount](int V) { return std::min(V + Amount, 200); };
    return QColor(L(C.red()), L(C.green()), L(C.blue()));
}

QColor ScaleColor(const QColor& C, double Factor)
{
    auto S = [Factor](int V) {
        const long R = std::lround(V * Factor);
        return (R < 0 || R > 255) ? 255 : int(R);
    };
    return QColor(S(C.red()), S(C.green()), S(C.blue()));
}

QFont CreateRotatedFont(const QFont& Font, int /*Angle*/)
{
    return QFont(Font);
}

void DrawRotatedText(QPainter& P, QPoint At, const QString& Text, int Angle)
{
    P.save();
    P.translate(At);
    P.rotate(-Angle);
    P.drawText(QPoint(0, P.fontMetrics().ascent()), Text);
    P.restore();
}

bool AskYes(const QString& Text)
{
    return jx::platform::UiServices().MessageBox(Text, QString(), {jx::platform::mbYes, jx::platform::mbNo},
                                                 jx::platform::mtConfirmation, jx::platform::mbYes)
        == jx::platform::mrYes;
}

QString StripMnemonic(const QString& S)
{
    QString R;
    R.reserve(S.size());
    for (int i = 0; i < S.size(); ++i) {
        if (S[i] == '&') {
            if (i + 1 < S.size() && S[i + 1] == '&') {
                R += '&';
                ++i;
            }
            continue;
        }
        R += S[i];
    }
    return R;
}

} // namespace jx::touchui
