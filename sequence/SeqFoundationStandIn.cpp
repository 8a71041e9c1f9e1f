#include "sequence/SeqFoundationStandIn.h"

namespace jx::sequence::standin {

int32_t BaseToIntA(const QByteArray& Text, int Base, int& ErrPos)
{
    uint32_t v = 0;
    ErrPos = 0;
    for (int i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
        if (d < 0 || d >= Base) {
            ErrPos = i + 1;
            return static_cast<int32_t>(v);
        }
        v = v * static_cast<uint32_t>(Base) + static_cast<uint32_t>(d);
    }
    return static_cast<int32_t>(v);
}

void DelLeadingBlanksA(QByteArray& S)
{
    int n = 0;
    while (n < S.size() && S[n] == ' ')
        ++n;
    S.remove(0, n);
}

QByteArray IntToStrRight(int32_t Value, int Width)
{
    QByteArray s = QByteArray::number(Value);
    if (s.size() < Width)
        s.prepend(QByteArray(Width - s.size(), ' '));
    return s;
}

QByteArray UpCaseStrA(const QByteArray& S)
{
    QByteArray r = S;
    for (char& ch : r) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= 'a' && c <= 'z') ch = static_cast<char>(c - 32);
        else if (c == 0x81) ch = static_cast<char>(0x9A);               // u umlaut
        else if (c == 0x84) ch = static_cast<char>(0x8E);               // a umlaut
        else if (c == 0x94) ch = static_cast<char>(0x99);               // o umlaut
        else if (c == 0x82 || c == 0x8A || c == 0x88) ch = 'E';        // e acute, grave, circumflex
        else if (c == 0x85) ch = 'A';                                   // a grave
    }
    return r;
}

} // namespace jx::sequence::standin
