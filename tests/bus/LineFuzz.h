#pragma once
// Fuzz body of line assembly: the remote server's connections, the TCP client's receive and
// the serial port's byte-by-byte receive. The first byte picks the terminator, the second
// how the rest is cut into pieces as the network or the port would deliver it. Each path is
// checked against a plain split of the whole stream: the pieces must never change the lines.
#include "bus/CommIFace.h"
#include "bus/LANServer.h"
#include "bus/LineSplitter.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace jx::bus::fuzz {

inline void Check(bool ACondition)
{
    if (!ACondition)
        __builtin_trap();
}

// Lines of a stream split at the first terminator, left to right, and the incomplete rest.
inline QList<QByteArray> SplitStream(const QByteArray& AStream, const QByteArray& ATerm, QByteArray& ARest)
{
    QList<QByteArray> Lines;
    qsizetype Pos = 0;
    for (qsizetype At; (At = AStream.indexOf(ATerm, Pos)) >= 0; Pos = At + ATerm.size())
        Lines.append(AStream.mid(Pos, At - Pos));
    ARest = AStream.mid(Pos);
    return Lines;
}

// The pieces: sizes 1..64 (or up to 4096 with the high bit of the seed) from a small generator.
inline QList<QByteArray> CutIntoPieces(const QByteArray& AStream, uint8_t ASeed)
{
    QList<QByteArray> Pieces;
    uint32_t State = 0x9E3779B9u ^ ASeed;
    const uint32_t Max = (ASeed & 0x80) ? 4096 : 64;
    for (qsizetype Pos = 0; Pos < AStream.size();) {
        State = State * 1664525u + 1013904223u;
        const qsizetype Len = qsizetype(1 + (State >> 8) % Max);
        Pieces.append(AStream.mid(Pos, Len));
        Pos += Len;
    }
    return Pieces;
}

// Lines of a stream as the server takes them: each ends with LF, CR LF or CR, and the
// incomplete rest.
inline QList<QByteArray> SplitAnyLineEnd(const QByteArray& AStream, QByteArray& ARest)
{
    QList<QByteArray> Lines;
    qsizetype Pos = 0;
    for (qsizetype i = 0; i < AStream.size(); ++i) {
        const char C = AStream[i];
        if (C != '\n' && C != '\r')
            continue;
        Lines.append(AStream.mid(Pos, i - Pos));
        if (C == '\r' && i + 1 < AStream.size() && AStream[i + 1] == '\n')
            ++i;
        Pos = i + 1;
    }
    ARest = AStream.mid(Pos);
    return Lines;
}

// The server's connection: the same events (a line, or one overflow per over-long line) in
// the same order whatever the pieces, whatever line ends the host uses; joined messages
// within their bound; the connection refused exactly when the bytes without a line end
// reach the bound.
inline void FuzzServerLines(const QByteArray& AStream, const QList<QByteArray>& APieces, bool AByLines,
                            qsizetype AMaxPiece, qsizetype AMaxJoined, qsizetype AMaxUnterminated)
{
    TLineSplitter S(AMaxPiece, AMaxJoined, AMaxUnterminated);
    std::vector<TLineSplitter::TMessage> Out;
    qsizetype Fed = 0;
    qsizetype RefusedLen = -1; // the size of the piece that was refused
    for (const QByteArray& P : APieces) {
        if (!S.Feed(AByLines, P.constData(), size_t(P.size()), Out)) {
            RefusedLen = P.size();
            break;
        }
        Fed += P.size();
    }
    const QByteArray Seen = AStream.left(Fed);
    if (!AByLines) {
        Check(RefusedLen < 0 && Out.size() == size_t(APieces.size()));
        for (const auto& M : Out)
            Check(M.Overflow ? M.Raw.isEmpty() : M.Raw.size() < AMaxPiece);
        return;
    }
    // What a plain split of the bytes taken gives; a line is measured with a two-byte end.
    auto TooLong = [&](const QByteArray& AText) { return AText.size() + 2 >= AMaxPiece; };
    QByteArray Rest;
    QList<QByteArray> Expect;
    for (const QByteArray& L : SplitAnyLineEnd(Seen, Rest))
        Expect.append(TooLong(L) ? QByteArray("<overflow>") : L);
    const bool RestOverflow = TooLong(Rest);
    QList<QByteArray> Got;
    for (const auto& M : Out) {
        if (M.Overflow) {
            Check(M.Raw.isEmpty());
            Got.append("<overflow>");
            continue;
        }
        Check(!M.Raw.isEmpty() && (M.Raw.endsWith('\n') || M.Raw.endsWith('\r')));
        QByteArray R;
        const QList<QByteArray> Lines = SplitAnyLineEnd(M.Raw, R);
        Check(R.isEmpty());
        Check(Lines.size() == 1 || M.Raw.size() <= AMaxJoined);
        Got.append(Lines);
        // What the parser gets: the lines with ";" between them.
        Check(TLineSplitter::JoinLines(M.Raw) == Lines.join(';'));
    }
    if (RestOverflow) {
        // The over-long line without its end yet is reported once, when it grew past the bound.
        Check(!Got.isEmpty() && Got.last() == "<overflow>");
        Got.removeLast();
    }
    // Also where a CR LF is cut between two pieces: one line end, not two.
    Check(Got == Expect);
    // The bound on bytes without a line end, over the whole connection.
    auto SinceLineEnd = [&](const QByteArray& B) {
        const qsizetype At = std::max(B.lastIndexOf('\n'), B.lastIndexOf('\r'));
        return B.size() - (At + 1);
    };
    Check(S.Unterminated() == SinceLineEnd(Seen));
    Check(SinceLineEnd(Seen) < AMaxUnterminated);
    if (RefusedLen >= 0)
        Check(SinceLineEnd(AStream.left(Fed + RefusedLen)) >= AMaxUnterminated);
}

// The TCP client: one line per receive, the bytes after it kept for the next.
inline void FuzzClientLines(const QList<QByteArray>& APieces, const QByteArray& AStream, const QByteArray& ATerm)
{
    QList<QByteArray> Got;
    QByteArray Line, Rx;
    TCommIFace::TLineState State = TCommIFace::lsOpen;
    for (const QByteArray& P : APieces) {
        State = TCommIFace::AddToLine(Line, P.constData(), P.size(), ATerm, Rx);
        // A receive ends with its line; the next begins with what was kept.
        while (State != TCommIFace::lsOpen) {
            Check(State == TCommIFace::lsComplete || Line.size() >= TCommIFace::cMaxLine);
            Check(State != TCommIFace::lsComplete || ATerm.isEmpty() || !Line.contains(ATerm));
            Got.append(State == TCommIFace::lsComplete ? Line : QByteArray("<overflow>"));
            Line.clear();
            if (Rx.isEmpty())
                break;
            const QByteArray Kept = std::exchange(Rx, QByteArray());
            State = TCommIFace::AddToLine(Line, Kept.constData(), Kept.size(), ATerm, Rx);
        }
    }
    if (ATerm.isEmpty()) {
        Check(Got.size() == APieces.size());
        return;
    }
    if (AStream.size() >= TCommIFace::cMaxLine)
        return; // an over-long line ends where the pieces cut it
    QByteArray Rest;
    Check(Got == SplitStream(AStream, ATerm, Rest));
    Check(Line == Rest);
}

// The serial port: byte by byte, NUL bytes dropped, a line ends with its terminator.
inline void FuzzSerialLines(const QByteArray& AStream, const QByteArray& ATerm)
{
    if (ATerm.isEmpty())
        return;
    QList<QByteArray> Got;
    QByteArray Line;
    for (const char Ch : AStream) {
        if (TCommIFace::AddToLine(Line, &Ch, Ch != 0 ? 1 : 0, ATerm) != TCommIFace::lsOpen) {
            Got.append(Line);
            Line.clear();
        }
    }
    QByteArray Clean = AStream;
    Clean.replace(QByteArray(1, '\0'), QByteArray());
    if (Clean.size() >= TCommIFace::cMaxLine)
        return;
    QByteArray Rest;
    Check(Got == SplitStream(Clean, ATerm, Rest));
    Check(Line == Rest);
}

inline int FuzzLines(const uint8_t* Data, size_t Size)
{
    if (Size < 2)
        return 0;
    static const QByteArray Terms[] = {"\r\n", "\n", "\r", QByteArray(1, '\x04'), QByteArray()};
    const QByteArray Term = Terms[Data[0] % 5];
    const QByteArray Stream(reinterpret_cast<const char*>(Data + 2), qsizetype(Size - 2));
    const QList<QByteArray> Pieces = CutIntoPieces(Stream, Data[1]);
    // The server with its own bounds, and with small ones that short inputs reach.
    // The server takes lines whatever its own terminator; without one, pieces.
    const bool ByLines = Term == "\r\n" || Term == "\n" || Term == "\r";
    FuzzServerLines(Stream, Pieces, ByLines, TLANServer::cMaxPiece, TLANServer::cMaxJoined,
                    TLANServer::cMaxBytesWithoutLineEnd);
    FuzzServerLines(Stream, Pieces, ByLines, 12, 30, 100);
    FuzzClientLines(Pieces, Stream, Term);
    FuzzSerialLines(Stream, Term);
    return 0;
}

} // namespace jx::bus::fuzz
