#include "bus/LineSplitter.h"

namespace jx::bus {

namespace {
// Position of the first line end in [AFrom, ALen), or ALen.
size_t FindLineEnd(const char* Data, size_t AFrom, size_t ALen)
{
    size_t i = AFrom;
    while (i < ALen && !TLineSplitter::IsLineEnd(Data[i]))
        ++i;
    return i;
}
} // namespace

bool TLineSplitter::Feed(bool ALines, const char* Data, size_t Len, std::vector<TMessage>& AOut)
{
    if (!ALines) {
        TMessage m;
        if (Len >= size_t(FMaxPiece))
            m.Overflow = true;
        else
            m.Raw = QByteArray(Data, qsizetype(Len));
        AOut.push_back(std::move(m));
        return true;
    }
    // Bytes since the last line end over the whole connection.
    size_t last = Len;
    while (last > 0 && !IsLineEnd(Data[last - 1]))
        --last;
    const qsizetype unterminated = last > 0 ? qsizetype(Len - last) : FUnterminated + qsizetype(Len);
    if (unterminated >= FMaxWithoutLineEnd)
        return false;
    FUnterminated = unterminated;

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
    // A line is measured as a host ending it with CR LF sends it, so that
    // where the pieces cut it never changes whether it is taken.
    auto tooLong = [&](qsizetype AText) { return AText + 2 >= FMaxPiece; };

    size_t i = 0;
    if (FAfterCR && Len > 0) {
        // The LF of a CR LF that the piece before ended in.
        if (Data[0] == '\n')
            i = 1;
        FAfterCR = false;
    }
    while (i < Len) {
        const size_t at = FindLineEnd(Data, i, Len);
        if (at == Len) {
            // No line end yet: the line waits for the next piece.
            if (!FDiscarding) {
                FPending.append(Data + i, qsizetype(Len - i));
                if (tooLong(FPending.size())) {
                    // Reported once, at once, and skipped up to its end.
                    overflow();
                    FPending.clear();
                    FDiscarding = true;
                }
            }
            break;
        }
        size_t end = at + 1;
        if (Data[at] == '\r') {
            if (end < Len) {
                if (Data[end] == '\n')
                    ++end;
            } else {
                FAfterCR = true;
            }
        }
        if (FDiscarding) {
            FDiscarding = false; // the over-long line ends here; it was reported
        } else if (tooLong(FPending.size() + qsizetype(at - i))) {
            overflow();
        } else {
            const qsizetype lineLen = FPending.size() + qsizetype(end - i);
            // A line that is refused for its length never takes the next one with it.
            if (!m.Raw.isEmpty() && m.Raw.size() + lineLen > FMaxJoined)
                flush();
            if (!FPending.isEmpty())
                m.Raw.append(FPending);
            m.Raw.append(Data + i, qsizetype(end - i));
        }
        FPending.clear();
        i = end;
    }
    flush();
    return true;
}

QByteArray TLineSplitter::JoinLines(const QByteArray& ARaw)
{
    const char* p = ARaw.constData();
    const size_t n = size_t(ARaw.size());
    QByteArray out;
    out.reserve(ARaw.size());
    size_t i = 0;
    while (i < n) {
        const size_t at = FindLineEnd(p, i, n);
        out.append(p + i, qsizetype(at - i));
        if (at == n)
            break;
        i = at + 1;
        if (p[at] == '\r' && i < n && p[i] == '\n')
            ++i;
        if (i < n)
            out.append(';');
    }
    return out;
}

} // namespace jx::bus
