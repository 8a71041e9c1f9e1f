#include "app/JXServiceAccess.h"

#include "platform/IniFile.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace jx::app {

namespace {
const QString Section = QStringLiteral("JXMain");
const QString Key = QStringLiteral("ServiceCode");
constexpr int Rounds = 20000;

bool ReadCode(const QString& AEntry, int& ACode)
{
    bool Ok = false;
    const QString T = AEntry.trimmed();
    ACode = T.toInt(&Ok);
    return Ok && !T.isEmpty();
}

// Compares without an early exit.
bool SameText(const QString& A, const QString& B)
{
    const QByteArray a = A.toLatin1(), b = B.toLatin1();
    if (a.size() != b.size())
        return false;
    unsigned char d = 0;
    for (int i = 0; i < a.size(); ++i)
        d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}
} // namespace

QString TJXServiceAccess::HashCode(int ACode, const QByteArray& ASalt)
{
    QByteArray H = ASalt + QByteArray::number(ACode);
    for (int i = 0; i < Rounds; ++i)
        H = QCryptographicHash::hash(ASalt + H, QCryptographicHash::Sha256);
    return QStringLiteral("sha256:%1:%2").arg(QString::fromLatin1(ASalt.toHex()), QString::fromLatin1(H.toHex()));
}

bool TJXServiceAccess::CheckServiceCode(const QString& AEntry) const
{
    int Code = 0;
    if (!ReadCode(AEntry, Code))
        return false;
    QString Stored;
    if (!FCfgFileName.isEmpty()) {
        jx::platform::TMemIniFile Ini(FCfgFileName);
        Stored = Ini.ReadString(Section, Key, QString());
    }
    if (Stored.isEmpty())
        return Code == DefaultServiceCode;
    const QStringList P = Stored.split(QLatin1Char(':'));
    if (P.size() != 3 || P[0] != QLatin1String("sha256"))
        return Code == DefaultServiceCode;
    return SameText(HashCode(Code, QByteArray::fromHex(P[1].toLatin1())), Stored);
}

bool TJXServiceAccess::SetServiceCode(int ACode) const
{
    if (ACode < 0 || ACode > 9999 || FCfgFileName.isEmpty())
        return false;
    QByteArray Salt(16, Qt::Uninitialized);
    for (char& c : Salt)
        c = char(QRandomGenerator::system()->bounded(256));
    jx::platform::TMemIniFile Ini(FCfgFileName);
    Ini.WriteString(Section, Key, HashCode(ACode, Salt));
    return Ini.UpdateFile();
}

bool TJXServiceAccess::CheckUserPassword(const QString& ACandidate, const QString& AUserPWD)
{
    return !AUserPWD.isEmpty() && ACandidate.compare(AUserPWD, Qt::CaseInsensitive) == 0;
}

} // namespace jx::app
