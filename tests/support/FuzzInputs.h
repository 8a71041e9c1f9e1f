#pragma once
// Deterministic inputs for the bounded runs of the fuzz bodies: seeds, random
// strings over an alphabet, and seeds with a few bytes replaced, removed or
// repeated. Each call of Next() gives the next input of a fixed sequence.
// With JX_FUZZ_SEED_DIR set, the seeds of a named fuzz target are also written
// there (one file each, in a folder named after the target): the seed corpus
// of `make fuzz-run`.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <initializer_list>
#include <random>

namespace jx::testsupport {

class TFuzzInputs {
public:
    TFuzzInputs(QList<QByteArray> ASeeds, QByteArray AAlphabet, uint32_t ASeed = 4711, const char* ATarget = nullptr)
        : FSeeds(std::move(ASeeds)), FAlphabet(std::move(AAlphabet)), FRng(ASeed)
    {
        if (ATarget)
            WriteSeeds(ATarget, FSeeds);
    }

    // The seeds as files in $JX_FUZZ_SEED_DIR/ATarget (nothing without the variable).
    static void WriteSeeds(const char* ATarget, const QList<QByteArray>& ASeeds)
    {
        const QString Root = qEnvironmentVariable("JX_FUZZ_SEED_DIR");
        if (Root.isEmpty())
            return;
        const QString Dir = Root + QLatin1Char('/') + QLatin1String(ATarget);
        QDir().mkpath(Dir);
        for (qsizetype i = 0; i < ASeeds.size(); ++i) {
            QFile F(Dir + QStringLiteral("/seed-%1").arg(i, 3, 10, QLatin1Char('0')));
            if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
                F.write(ASeeds[i]);
        }
    }

    // Every fourth input is a random string (up to AMaxLen bytes), the others
    // mutated seeds; the first inputs are the seeds as they are.
    QByteArray Next(int AMaxLen = 120)
    {
        const qsizetype I = FCount++;
        if (I < FSeeds.size())
            return FSeeds[I];
        if (I % 4 == 0 || FSeeds.isEmpty()) {
            QByteArray S;
            const int Len = int(FRng() % uint32_t(AMaxLen + 1));
            for (int k = 0; k < Len; ++k)
                S += Char();
            return S;
        }
        QByteArray M = FSeeds[qsizetype(FRng() % uint32_t(FSeeds.size()))];
        const int Edits = 1 + int(FRng() % 6);
        for (int k = 0; k < Edits && !M.isEmpty(); ++k) {
            const qsizetype Pos = qsizetype(FRng() % uint32_t(M.size()));
            switch (FRng() % 4) {
            case 0: M[Pos] = Char(); break;
            case 1: M[Pos] = char(FRng()); break;
            case 2: M.remove(Pos, 1 + qsizetype(FRng() % 4)); break;
            default: M.insert(Pos, M.mid(qsizetype(FRng() % uint32_t(M.size())), 1 + qsizetype(FRng() % 16))); break;
            }
        }
        return M;
    }

private:
    char Char() { return FAlphabet.isEmpty() ? char(FRng()) : FAlphabet[qsizetype(FRng() % uint32_t(FAlphabet.size()))]; }

    QList<QByteArray> FSeeds;
    QByteArray FAlphabet;
    std::mt19937 FRng;
    qsizetype FCount = 0;
};

// Little-endian 32-bit words, the byte order of the binary files.
inline QByteArray LE32(std::initializer_list<uint32_t> AValues)
{
    QByteArray B;
    for (uint32_t V : AValues)
        for (int k = 0; k < 4; ++k)
            B += char((V >> (8 * k)) & 0xFF);
    return B;
}

template <typename F>
inline int RunFuzzBody(F ABody, const QByteArray& AInput)
{
    return ABody(reinterpret_cast<const uint8_t*>(AInput.constData()), size_t(AInput.size()));
}

} // namespace jx::testsupport
