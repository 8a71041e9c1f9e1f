#pragma once
// Line assembly of one server connection: received pieces in, messages of
// complete lines out. Lines that arrived together travel together as long as
// the joined message fits a command line of the parser; a line of MaxPiece
// bytes or more (terminator included) is reported once as an overflow and
// skipped up to its end. Without a terminator every piece is a message.
#include <QByteArray>

#include <cstddef>
#include <vector>

namespace jx::bus {

class TLineSplitter {
public:
    struct TMessage {
        QByteArray Raw; // complete lines with their terminators
        bool Overflow = false;
    };

    TLineSplitter(qsizetype AMaxPiece, qsizetype AMaxJoined, qsizetype AMaxWithoutLineEnd)
        : FMaxPiece(AMaxPiece), FMaxJoined(AMaxJoined), FMaxWithoutLineEnd(AMaxWithoutLineEnd)
    {
    }

    // Appends the messages that Data completes to AOut. False when the
    // connection has now sent MaxWithoutLineEnd bytes or more since its last
    // line end (nothing is added then: the connection is to be closed).
    bool Feed(const QByteArray& ATerm, const char* Data, size_t Len, std::vector<TMessage>& AOut);

    // Bytes received since the last line end.
    qsizetype Unterminated() const { return FUnterminated; }

    // The lines of one message as the parser takes them: terminators between
    // lines become ";", the last one goes.
    static QByteArray JoinLines(const QByteArray& ARaw, const QByteArray& ATerm);

private:
    const qsizetype FMaxPiece;
    const qsizetype FMaxJoined;
    const qsizetype FMaxWithoutLineEnd;
    QByteArray FPending;      // bytes of a line not yet complete
    bool FDiscarding = false; // skipping the rest of an over-long line
    qsizetype FUnterminated = 0;
    QByteArray FTail; // the last bytes seen, for a terminator split across pieces
};

} // namespace jx::bus
