#pragma once
// Fuzz body of the instrument's command handling: lines run through the whole
// command tree against a fake program. Every line must end with the parser at
// rest, the results lock released and every value read under it.
#include "FakeRemoteHost.h"

#include "remote/JXRemote.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace jx::remote::test {

inline int FuzzRemote(const uint8_t* Data, size_t Size)
{
    static QTemporaryDir* Dir = new QTemporaryDir;
    static const QString Cfg = [] {
        const QString N = Dir->filePath(QStringLiteral("JX6105a.cfg"));
        QFile F(N);
        if (F.open(QIODevice::WriteOnly))
            F.write("[JXRemote]\r\nLANPort=0\r\n");
        return N;
    }();
    // One module for every input: building it derives the password digest,
    // which is slow on purpose.
    static TFakeRemoteHost* Host = [] {
        auto* H = new TFakeRemoteHost;
        H->ConfigFile = Cfg;
        H->Texts[jx::signal::rlUEff] = QStringLiteral("10.00 kV");
        H->Values[jx::signal::rlUEff] = 10000;
        H->Texts[jx::signal::rlTestResPar] = QStringLiteral("1.20 M\u03A9");
        H->Values[jx::signal::rlTestResPar] = 1.2e6;
        H->DocTexts[QStringLiteral("InsulationDefinition")] = QStringLiteral("Oil");
        return H;
    }();
    static TJXRemote* Remote = [] {
        auto* R = new TJXRemote(Host, nullptr, false);
        R->Parser->SetRENPasswordEnable(false);
        if (JXRemote == R)
            JXRemote = nullptr; // not the program's module
        return R;
    }();
    if (Size == 0)
        return 0;
    // The first byte sets the program's state and the server's mode; the rest
    // are lines, one a line feed (at most eight).
    const uint8_t S = Data[0];
    Host->HVOn = S & 1;
    Host->Alarm = S & 2;
    Host->ExtSource = S & 4;
    Host->Doc = S & 8;
    Host->CorrValid = S & 16;
    Host->TakeLog();
    Remote->Parser->Registers().ClearRegisters488();
    Remote->Parser->SetRemoteControlled(S & 32);
    Remote->Parser->SetReplyError(S & 64);
    Remote->SIValues = S & 128;
    const QList<QByteArray> Lines =
        QByteArray(reinterpret_cast<const char*>(Data + 1), qsizetype(Size - 1)).split('\n');
    for (qsizetype i = 0; i < Lines.size() && i < 8; ++i) {
        Remote->Parser->ExecuteLine(Lines[i]);
        if (!Remote->Parser->CmdList()->IsResting() || !Remote->Parser->InputBuffer()->IsEmpty())
            std::abort();
        if (Host->LockDepth != 0 || Host->ReadsWithoutLock != 0)
            std::abort();
    }
    return 0;
}

} // namespace jx::remote::test
