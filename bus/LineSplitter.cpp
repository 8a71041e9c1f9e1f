#include "bus/LineSplitter.h"

#include <string_view>

namespace jx::bus {

bool TLineSplitter::Feed(const QByteArray& ATerm, const char* Data, size_t Len, std::vector<TMessage>& AOut)
{
    if (ATerm.isEmpty()) {
        TMessage m;
        if (Len >= size_t(FMaxPiece))
            m.Overflow = true;
        else
            m.Raw = QByteArray(Data, qsizetype(Len));
        AOut.push_back(std::move(m));
        return true;
    }
    // Bytes since the last line end over the whole connection; a terminator
    // may begin in the piece before.
    const std::string_view term(ATerm.constData(), size_t(ATerm.size()));
    const std::string_view piece(Data, Len);
    qsizetype since = -1;
    const size_t last = piece.rfind(term);
    if (last != std::string_view::npos) {
        since = qsizetype(Len - (last + term.size()));
    } else if (!FTail.isEmpty()) {
        QByteArray seam = FTail;
        seam.append(Data, qsizetype(std::min(Len, term.size() - 1)));
        const qsizetype at = seam.lastIndexOf(ATerm);
        if (at >= 0 && at + ATerm.size() > FTail.size())
            since = qsizetype(Len) - (at + ATerm.size() - FTail.size());
    }
    const qsizetype unterminated = since >= 0 ? since : FUnterminated + qsizetype(Len);
    if (unterminated >= FMaxWithoutLineEnd)
        return false;
    FUnterminated = unterminated;
    if (ATerm.size() > 1) {
        FTail.append(Data, qsizetype(Len));
        FTail = FTail.right(ATerm.size() - 1);
    }

    FPending.append(Data, qsizetype(Len));
    if (FDiscarding) {
        const qsizetype idx = FPending.indexOf(ATerm);
        if (idx < 0) {
            FPending = FPending.right(ATerm.size() - 1);
            return true;
        }
        FPending.remove(0, idx + ATerm.size());
        FDiscarding = false;
    }
    TMessage m;
    auto flush = [&] {
        if (!m.Raw.isEmpty()) {
            AOut.push_back(std::move(m));
            m = TMessage{};
        }
    };
    auto overflow = [&] {
        flush();
        TMessage o;
        o.Overflow = true;
        AOut.push_back(std::move(o));
    };
    qsizetype pos = 0;
    for (;;) {
        const qsizetype idx = FPending.indexOf(ATerm, pos);
        if (idx < 0)
            break;
        const qsizetype end = idx + ATerm.size();
        const qsizetype lineLen = end - pos;
        if (lineLen >= FMaxPiece) {
            overflow();
        } else {
            // A line that is refused for its length never takes the next one with it.
            if (!m.Raw.isEmpty() && m.Raw.size() + lineLen > FMaxJoined)
                flush();
            m.Raw.append(FPending.constData() + pos, lineLen);
        }
        pos = end;
    }
    FPending.remove(0, pos);
    flush();
    if (FPending.size() >= FMaxPiece) {
        // An over-long line: reported once and skipped up to its end.
        overflow();
        FPending = FPending.right(ATerm.size() - 1);
        FDiscarding = true;
    }
    return true;
}

QByteArray TLineSplitter::JoinLines(const QByteArray& ARaw, const QByteArray& ATerm)
{
    if (ATerm.isEmpty())
        return ARaw;
    QByteArray out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype idx = ARaw.indexOf(ATerm, pos);
        if (idx < 0) {
            out.append(ARaw.mid(pos));
            break;
        }
        out.append(ARaw.mid(pos, idx - pos));
        pos = idx + ATerm.size();
        if (pos < ARaw.size())
            out.append(';');
    }
    return out;
}

} // namespace jx::bus
