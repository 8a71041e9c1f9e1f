#include "bus/CommIFace.h"

#include "foundation/WinTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace jx::bus {

TCommErrorHook CommErrorHook = nullptr;

TCommIFace::TCommIFace(QObject* AOwner) : QObject(AOwner) {}

TCommIFace::~TCommIFace() = default;

void TCommIFace::BeginDestroy()
{
    if (FDestroying)
        return;
    FDestroying = true;
    emit Destroying();
}

void TCommIFace::Error(int16_t AnErrorCode)
{
    ErrorCode = AnErrorCode;
    if (CommErrorHook)
        CommErrorHook(&ErrorCode, AnErrorCode);
}

void TCommIFace::Open() { FIsOpen = true; }

void TCommIFace::Close() { FIsOpen = false; }

bool TCommIFace::ClearBuff() { return true; }

void TCommIFace::ReadCh(char&) {}

void TCommIFace::WriteCh(char) {}

void TCommIFace::SendStr(const QByteArray& AString) { TraceLine(Output, AString); }

void TCommIFace::ReceiveStr(QByteArray& AString) { TraceLine(Input, AString); }

void TCommIFace::SendData(void*, uint16_t& MaxLength) { MaxLength = 0; }

void TCommIFace::ReceiveData(void*, uint16_t& MaxLength) { MaxLength = 0; }

bool TCommIFace::Present() { return true; }

QByteArray TCommIFace::TerminatorOf(TEndOfSequence AEOS)
{
    switch (AEOS) {
    case eosCR: return "\r";
    case eosLF:
    case eosEOILF: return "\n";
    case eosCRLF: return "\r\n";
    case eosEOT: return QByteArray(1, '\x04');
    default: return {};
    }
}

TCommIFace::TLineState TCommIFace::AddToLine(QByteArray& ALine, const char* AData, qsizetype ASize,
                                             const QByteArray& ATerminator)
{
    ALine.append(AData, ASize);
    if (ATerminator.isEmpty())
        return lsComplete;
    if (ALine.endsWith(ATerminator)) {
        ALine.chop(ATerminator.size());
        return lsComplete;
    }
    return ALine.size() >= cMaxLine ? lsOverflow : lsOpen;
}

TCommIFace::TLineState TCommIFace::AddToLine(QByteArray& ALine, const char* AData, qsizetype ASize,
                                             const QByteArray& ATerminator, QByteArray& ARest)
{
    const qsizetype from = std::max<qsizetype>(0, ALine.size() - ATerminator.size() + 1);
    ALine.append(AData, ASize);
    if (ATerminator.isEmpty())
        return lsComplete;
    const qsizetype at = ALine.indexOf(ATerminator, from);
    if (at >= 0) {
        ARest.prepend(ALine.mid(at + ATerminator.size()));
        ALine.truncate(at);
        return lsComplete;
    }
    return ALine.size() >= cMaxLine ? lsOverflow : lsOpen;
}

int16_t TCommIFace::LineError(TLineState AState)
{
    switch (AState) {
    case lsComplete: return ceOk;
    case lsOverflow: return ceInputOverflow;
    case lsOpen: break;
    }
    return ceTimeOut;
}

namespace {
thread_local int tTraceMuted = 0;
} // namespace

TCommIFace::TTraceMute::TTraceMute() { ++tTraceMuted; }

TCommIFace::TTraceMute::~TTraceMute() { --tTraceMuted; }

void TCommIFace::TraceLine(const TTraceWindow& AWindow, const QByteArray& AText)
{
    if (tTraceMuted > 0)
        return;
    QObject* w = AWindow.data();
    if (!w)
        return;
    // From a worker thread the append is queued: the transport never waits
    // for the window's thread.
    jx::foundation::AppendToEdit(w, QString::fromLatin1(AText) + QStringLiteral("\r\n"));
}

void Delay(uint32_t Milliseconds)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (static_cast<uint64_t>(t.elapsed()) > Milliseconds)
            break;
        // Yield between rounds so the wait does not occupy a core fully.
        QThread::usleep(200);
    } while (true);
}

} // namespace jx::bus
