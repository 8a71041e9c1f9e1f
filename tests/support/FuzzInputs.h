#pragma once
// Deterministic inputs for the bounded runs of the fuzz bodies: seeds, random
// strings over an alphabet, and seeds with a few bytes replaced, removed or
// repeated. Each call of Next() gives the next input of a fixed sequence.
// With JX_FUZZ_SEED_DIR set, the seeds of a named fuzz target are also written
// there (one file each, in a folder named after the target): the seed corpus
// of `make fuzz-run`. A delivered file is a seed in pieces no longer than the
// inputs the fuzz targets run with (SplitSeed).
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <algorithm>
#include <initializer_list>
#include <random>

namespace jx::testsupport {

// The longest input of the fuzz targets (`make fuzz-run` passes it as
// -max_len): a longer seed would be cut there, and every input would cost
// as much as the largest delivered file.
inline constexpr qsizetype FuzzMaxLen = 4096;

// A delivered file (INI-like text: sections, one key a line) as seeds of at
// most AMaxLen bytes each, APrefix (the input's leading selector bytes) in
// front of every piece. A piece ends before a section line where one lies in
// it, else after a line end, else at the limit. With AKeepHead every piece
// starts with the file's head, the first section (or only its first line,
// when the section is long), which a reader may need before the rest.
inline QList<QByteArray> SplitSeed(const QByteArray& AFile, const QByteArray& APrefix = {}, bool AKeepHead = false,
                                   qsizetype AMaxLen = FuzzMaxLen)
{
    QByteArray Head;
    qsizetype Pos = 0;
    if (AKeepHead) {
        qsizetype End = AFile.indexOf("\n[");
        if (End < 0 || End + 1 > AMaxLen / 4)
            End = AFile.indexOf('\n');
        if (End >= 0 && End + 1 <= AMaxLen / 4) {
            Head = AFile.left(End + 1);
            Pos = End + 1;
        }
    }
    const qsizetype Room = std::max<qsizetype>(1, AMaxLen - APrefix.size() - Head.size());
    QList<QByteArray> Pieces;
    while (Pos < AFile.size()) {
        qsizetype Cut = std::min(AFile.size(), Pos + Room);
        if (Cut < AFile.size()) {
            const QByteArray Window = AFile.mid(Pos, Cut - Pos);
            qsizetype At = Window.lastIndexOf("\n[");
            if (At <= 0)
                At = Window.lastIndexOf('\n');
            if (At > 0)
                Cut = Pos + At + 1;
        }
        Pieces.append(APrefix + Head + AFile.mid(Pos, Cut - Pos));
        Pos = Cut;
    }
    return Pieces;
}

// A file of the source tree (e.g. "data/Language/English.lan"), empty when it cannot be read.
inline QByteArray SourceFile(const QString& APath)
{
    QFile F(QStringLiteral(JX_SOURCE_DIR "/") + APath);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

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
        // Named by their content, as libFuzzer names its corpus: several tests may
        // give seeds to one target without overwriting each other's.
        for (const QByteArray& S : ASeeds) {
            QFile F(Dir + QStringLiteral("/seed-") +
                    QString::fromLatin1(QCryptographicHash::hash(S, QCryptographicHash::Sha1).toHex()));
            if (F.open(QIODevice::WriteOnly | QIODevice::Truncate))
                F.write(S);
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
