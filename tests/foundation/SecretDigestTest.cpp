// The salted digest of the remote password and the service code: a digest
// stored by earlier versions (the plain chain of hashes over the digest, the
// salt and the text) still verifies, a wrong text does not.
#include "foundation/SecretDigest.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using jx::foundation::TSecretDigest;

namespace {

// The digest as it has always been defined, written out plainly.
QByteArray ChainDigest(const QByteArray& Salt, const QByteArray& Plain)
{
    QByteArray H = QCryptographicHash::hash(Salt + Plain, QCryptographicHash::Sha256);
    for (int i = 0; i < 20000; ++i)
        H = QCryptographicHash::hash(H + Salt + Plain, QCryptographicHash::Sha256);
    return H;
}

} // namespace

TEST(SecretDigest, StoredDigestsOfTheChainVerify)
{
    struct TCase {
        QByteArray Salt, Plain;
    };
    const TCase Cases[] = {
        {QByteArray(16, '\0'), "secret"},
        {QByteArray::fromHex("00112233445566778899aabbccddeeff"), QByteArray("\xc3\xa4x", 3)},
        {QByteArray::fromHex("ffeeddccbbaa99887766554433221100"), QByteArray(300, 'p')},
    };
    for (const TCase& C : Cases) {
        const QString Stored = QStringLiteral("$JXPW1$") + QString::fromLatin1(C.Salt.toHex()) + QLatin1Char('$') +
                               QString::fromLatin1(ChainDigest(C.Salt, C.Plain).toHex());
        const TSecretDigest D = TSecretDigest::FromStored(Stored);
        EXPECT_TRUE(D.Verify(C.Plain)) << C.Plain.constData();
        EXPECT_FALSE(D.Verify(C.Plain + "x"));
        EXPECT_EQ(D.StoredText(), Stored);
    }
}
