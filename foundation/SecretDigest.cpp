#include "foundation/SecretDigest.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringList>
#include <cstring>

namespace jx::foundation {

const char* const TSecretDigest::cTag = "$JXPW1$";

namespace {
#ifdef JX_FUZZ_DIGEST_ROUNDS
constexpr int cRounds = JX_FUZZ_DIGEST_ROUNDS; // the libFuzzer build only (foundation/CMakeLists.txt)
#else
constexpr int cRounds = 20000;
#endif
constexpr int cSaltBytes = 16;
} // namespace

QByteArray TSecretDigest::Digest(const QByteArray& ASalt, const QByteArray& APlain)
{
    // Round after round the digest of the last digest, the salt and the text, in one hash
    // object and one buffer: no round allocates (a stored digest stays what it was).
    QCryptographicHash Hash(QCryptographicHash::Sha256);
    Hash.addData(ASalt);
    Hash.addData(APlain);
    QByteArray H = Hash.result();
    for (int i = 0; i < cRounds; ++i) {
        Hash.reset();
        Hash.addData(H);
        Hash.addData(ASalt);
        Hash.addData(APlain);
        const QByteArrayView R = Hash.resultView();
        std::memcpy(H.data(), R.data(), size_t(R.size()));
    }
    return H;
}

TSecretDigest TSecretDigest::FromPlain(const QByteArray& APlain)
{
    TSecretDigest P;
    if (APlain.isEmpty())
        return P;
    P.FSalt.resize(cSaltBytes);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(P.FSalt.data()), cSaltBytes / 4);
    P.FDigest = Digest(P.FSalt, APlain);
    return P;
}

bool TSecretDigest::IsProtectedText(const QString& AStored) { return AStored.startsWith(QLatin1String(cTag)); }

TSecretDigest TSecretDigest::FromStored(const QString& AStored)
{
    if (!IsProtectedText(AStored)) {
        TSecretDigest P = FromPlain(AStored.toLatin1());
        P.FFromClearText = P.IsSet();
        return P;
    }
    const QStringList Parts = AStored.mid(int(qstrlen(cTag))).split(QLatin1Char('$'));
    TSecretDigest P;
    if (Parts.size() == 2) {
        const QByteArray Salt = QByteArray::fromHex(Parts[0].toLatin1());
        const QByteArray Dig = QByteArray::fromHex(Parts[1].toLatin1());
        if (Salt.size() == cSaltBytes && Dig.size() == 32) {
            P.FSalt = Salt;
            P.FDigest = Dig;
        }
    }
    return P; // a damaged value gives no password: remote enable is refused
}

bool TSecretDigest::Verify(const QByteArray& APlain) const
{
    if (!IsSet())
        return false;
    const QByteArray D = Digest(FSalt, APlain);
    unsigned char Diff = 0;
    for (int i = 0; i < D.size(); ++i)
        Diff |= static_cast<unsigned char>(D[i] ^ FDigest[i]);
    return Diff == 0;
}

QString TSecretDigest::StoredText() const
{
    if (!IsSet())
        return {};
    return QLatin1String(cTag) + QString::fromLatin1(FSalt.toHex()) + QLatin1Char('$')
           + QString::fromLatin1(FDigest.toHex());
}

} // namespace jx::foundation
