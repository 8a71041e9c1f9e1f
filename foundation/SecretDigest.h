#pragma once
// A password or access code kept only as a salted, iterated SHA-256 digest
// (the remote-enable password, the service access code). Its stored text is
// tagged, so that a clear-text value of an older configuration file is told
// apart, still accepted and replaced by the protected form the next time the
// settings are written.
#include <QByteArray>
#include <QString>

namespace jx::foundation {

class TSecretDigest {
public:
    TSecretDigest() = default;
    // Protects a clear-text password (an empty text means: no password).
    static TSecretDigest FromPlain(const QByteArray& APlain);
    // Reads a stored value: the tagged protected form, or an older clear text.
    static TSecretDigest FromStored(const QString& AStored);
    static bool IsProtectedText(const QString& AStored);

    bool IsSet() const { return !FDigest.isEmpty(); }
    // Exact, case-sensitive comparison through the digest.
    bool Verify(const QByteArray& APlain) const;
    // The text for the configuration file (empty when no password is set).
    QString StoredText() const;
    // True when it came from a clear-text value and must be written again.
    bool FromClearText() const { return FFromClearText; }

    static const char* const cTag;

private:
    static QByteArray Digest(const QByteArray& ASalt, const QByteArray& APlain);
    QByteArray FSalt, FDigest;
    bool FFromClearText = false;
};

} // namespace jx::foundation
