/*
 * Compares a typed code with the stored digest, or with the default when none is stored, and
 * replaces that digest; both paths must digest the same decimal text.
 */
#include "app/JXServiceAccess.h"

#include "foundation/SecretDigest.h"
#include "platform/IniFile.h"

namespace jx::app {

namespace {
const QString Section = QStringLiteral("JXMain");
const QString Key = QStringLiteral("ServiceCode");

bool ReadCode(const QString& AEntry, int& ACode)
{
    bool Ok = false;
    const QString T = AEntry.trimmed();
    ACode = T.toInt(&Ok);
    return Ok && !T.isEmpty();
}

} // namespace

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
    // Without a file name or a stored entry, the default code applies.
    if (Stored.isEmpty())
        return Code == DefaultServiceCode;
    // Digesting the parsed number, not the typed text, lets "0042" match a stored 42.
    return jx::foundation::TSecretDigest::FromStored(Stored).Verify(QByteArray::number(Code));
}

bool TJXServiceAccess::SetServiceCode(int ACode) const
{
    // Without a file name the digest has nowhere to go.
    if (ACode < 0 || ACode > 9999 || FCfgFileName.isEmpty())
        return false;
    jx::platform::TMemIniFile Ini(FCfgFileName);
    Ini.WriteString(Section, Key, jx::foundation::TSecretDigest::FromPlain(QByteArray::number(ACode)).StoredText());
    return Ini.UpdateFile();
}

} // namespace jx::app
