#pragma once
// Line assembly of one server connection: received pieces in, messages of
// complete lines out. A line ends with LF, CR LF or CR alike (hosts and
// tools differ); a CR LF split across two pieces is one line end. Lines that
// arrived together travel together as long as the joined message fits a
// command line of the parser; a line whose text and a two-byte line end make
// MaxPiece bytes or more is reported once as an overflow and skipped up to
// its end. Without line assembly every piece is a message.
#include <QByteArray>

#include <cstddef>
#include <vector>

namespace jx::bus {

class TLineSplitter {
public:
    struct TMessage {
        QByteArray Raw; // complete lines with the line ends they came with
        bool Overflow = false;
    };

    TLineSplitter(qsizetype AMaxPiece, qsizetype AMaxJoined, qsizetype AMaxWithoutLineEnd)
        : FMaxPiece(AMaxPiece), FMaxJoined(AMaxJoined), FMaxWithoutLineEnd(AMaxWithoutLineEnd)
    {
    }

    // Appends the messages that Data completes to AOut; with ALines False
    // the piece itself is the message. False when the connection has now
    // sent MaxWithoutLineEnd bytes or more since its last line end (nothing
    // is added then: the connection is to be closed).
    bool Feed(bool ALines, const char* Data, size_t Len, std::vector<TMessage>& AOut);

    // Bytes received since the last line end.
    qsizetype Unterminated() const { return FUnterminated; }

    // The lines of one message as the parser takes them: line ends between
    // lines become ";", the last one goes.
    static QByteArray JoinLines(const QByteArray& ARaw);

    static bool IsLineEnd(char C) { return C == '\n' || C == '\r'; }

private:
    const qsizetype FMaxPiece;
    const qsizetype FMaxJoined;
    const qsizetype FMaxWithoutLineEnd;
    QByteArray FPending;      // bytes of a line not yet complete
    bool FDiscarding = false; // skipping the rest of an over-long line
    bool FAfterCR = false;    // the last line ended with CR: an LF next belongs to it
    qsizetype FUnterminated = 0;
};

} // namespace jx::bus
