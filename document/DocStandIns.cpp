#include "document/DocStandIns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace jx::document::standin {

namespace {

// Length of the longest prefix of AText that reads as a decimal number.
int NumberPrefixLength(const QString& AText)
{
    int i = 0, n = AText.size();
    if (i < n && (AText[i] == '+' || AText[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && AText[i].isDigit() && AText[i].unicode() < 128) { ++i; ++digits; }
    if (i < n && AText[i] == '.') {
        ++i;
        while (i < n && AText[i].isDigit() && AText[i].unicode() < 128) { ++i; ++digits; }
    }
    if (digits == 0)
        return 0;
    if (i < n && (AText[i] == 'e' || AText[i] == 'E')) {
        int j = i + 1;
        if (j < n && (AText[j] == '+' || AText[j] == '-'))
            ++j;
        int ed = 0;
        while (j < n && AText[j].isDigit() && AText[j].unicode() < 128) { ++j; ++ed; }
        if (ed > 0)
            i = j;
    }
    return i;
}

bool Prepare(const QString& AText, QString& AText2)
{
    if (AText.isEmpty())
        return false;
    QString s = AText;
    s.remove(QChar(' '));
    if (s.isEmpty())
        return false;
    int k = 0;
    while (k < s.size()) {
        ushort c = s[k].unicode();
        if (c == '+' || c == ',' || c == '-' || c == '.' || c == '/' || (c >= '0' && c <= '9'))
            break;
        if (c < 0x13 || c >= 0x100)
            break;
        if ((c >= 0x13 && c <= 0x2A) || (c >= 0x3A && c <= 0xFF))
            ++k;
        else
            break;
    }
    AText2 = s.mid(k);
    return true;
}

double Factor(const QString& ARest, bool AStartsWith, bool AAcceptU)
{
    if (ARest.isEmpty())
        return 1.0;
    static const struct { ushort c; double f; } tab[] = {
        {'f', 1e-15}, {'p', 1e-12}, {'n', 1e-9}, {0x03BC, 1e-6}, {'m', 1e-3},
        {'k', 1e3}, {'M', 1e6}, {'G', 1e9}, {'T', 1e12}, {'P', 1e15}};
    ushort c = ARest[0].unicode();
    if (!AStartsWith && ARest.size() != 1)
        return 1.0;
    for (auto& e : tab)
        if (e.c == c)
            return e.f;
    if (!AStartsWith && c == 0x00B5)
        return 1e-6;
    if (AAcceptU && c == 'u')
        return 1e-6;
    return 1.0;
}

} // namespace

bool SIStrToFloat(const QString& AText, double& AValue)
{
    QString s;
    if (!Prepare(AText, s))
        return false;
    s.replace(',', '.');
    int len = NumberPrefixLength(s);
    AValue = 0;
    if (len == 0)
        return false;
    bool ok = false;
    double v = s.left(len).toDouble(&ok);
    if (!ok)
        return false;
    QString rest = s.mid(len);
    if (!rest.isEmpty()) {
        // The first character selects the prefix; anything after it is a unit.
        double f = Factor(rest.left(1), false, false);
        v *= f;
    }
    AValue = v;
    return true;
}

bool SIStrToFloatUnit(const QString& AText, double& AValue, QString& AUnit)
{
    QString s;
    if (!Prepare(AText, s))
        return false;
    AUnit.clear();
    s.replace(',', '.');
    int len = NumberPrefixLength(s);
    AValue = 0;
    if (len == 0)
        return false;
    bool ok = false;
    double v = s.left(len).toDouble(&ok);
    if (!ok)
        return false;
    QString rest = s.mid(len);
    if (!rest.isEmpty()) {
        AUnit = rest;
        double f = Factor(rest, true, true);
        if (f != 1.0) {
            v *= f;
            AUnit.remove(0, 1);
        }
    }
    AValue = v;
    return true;
}

bool UnitStrToFloat(const QString& AText, double& AValue, const QString& AUnit)
{
    QString s = AText;
    if (!AUnit.isEmpty()) {
        int p = s.lastIndexOf(AUnit);
        if (p >= 0)
            s.remove(p, AUnit.size());
    }
    return SIStrToFloat(s, AValue);
}

double UnitStrToFloatVal(const QString& AText, const QString& AUnit)
{
    double v = 0;
    if (!UnitStrToFloat(AText, v, AUnit))
        return 0;
    return v;
}

QString EscapeStr(const QString& AText)
{
    QString r;
    r.reserve(AText.size());
    for (QChar ch : AText) {
        ushort c = ch.unicode();
        if (c == '\\') r += QLatin1String("\\\\");
        else if (c == '\t') r += QLatin1String("\\t");
        else if (c == '\n') r += QLatin1String("\\n");
        else if (c == '\r') r += QLatin1String("\\r");
        else if (c >= 0x20) r += ch;
    }
    return r;
}

QString UnescapeStr(const QString& AText)
{
    QString r;
    r.reserve(AText.size());
    for (int i = 0; i < AText.size(); ++i) {
        QChar ch = AText[i];
        if (ch != '\\') { r += ch; continue; }
        if (i + 1 >= AText.size())
            break;
        QChar n = AText[i + 1];
        if (n == '\\') r += '\\';
        else if (n == 'n') r += '\n';
        else if (n == 'r') r += '\r';
        else if (n == 't') r += '\t';
        else { r += ch; r += n; }
        ++i;
    }
    return r;
}

QString ExtractFileNameNoExt(const QString& AFileName)
{
    QString name = AFileName;
    int slash = std::max(name.lastIndexOf('/'), name.lastIndexOf('\\'));
    if (slash >= 0)
        name = name.mid(slash + 1);
    int dot = name.lastIndexOf('.');
    if (dot < 0)
        return name;
    QString ext = name.mid(dot);
    return name.left(name.indexOf(ext));
}

QString FloatToStrGeneral(double AValue)
{
    if (std::isnan(AValue))
        return QStringLiteral("NAN");
    if (std::isinf(AValue))
        return AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (AValue == 0)
        return QStringLiteral("0");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14E", AValue);
    // buf: [-]d.ddddddddddddddE[+-]xx
    QString s = QString::fromLatin1(buf);
    int ePos = s.indexOf('E');
    int exp = s.mid(ePos + 1).toInt();
    QString mant = s.left(ePos);
    bool neg = mant.startsWith('-');
    if (neg) mant.remove(0, 1);
    QString digits = mant;
    digits.remove('.');
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);
    QString out;
    if (exp >= 15 || exp < -5) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += '.' + digits.mid(1);
        out += 'E' + QString::number(exp);
    } else if (exp < 0) {
        out = QStringLiteral("0.") + QString(-exp - 1, '0') + digits;
    } else {
        if (digits.size() <= exp + 1)
            out = digits + QString(exp + 1 - digits.size(), '0');
        else
            out = digits.left(exp + 1) + '.' + digits.mid(exp + 1);
    }
    return neg ? '-' + out : out;
}

const QStringList& ConnectionStrings()
{
    static const QStringList list = {"UST A", "UST B", "UST A&B", "GST A&B", "GSTg A", "GSTg B", "GSTg A&B"};
    return list;
}

bool WriteFileAtomic(const QString& AFileName, const QByteArray& AData, QString* AError)
{
    QSaveFile f(AFileName);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly)) {
        if (AError) *AError = f.errorString();
        return false;
    }
    if (f.write(AData) != AData.size() || !f.flush() || ::fsync(f.handle()) != 0) {
        if (AError) *AError = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (AError) *AError = f.errorString();
        return false;
    }
    return true;
}

} // namespace jx::document::standin
