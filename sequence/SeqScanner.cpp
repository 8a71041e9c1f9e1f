#include "sequence/SeqScanner.h"

#include "foundation/StrTools.h"
#include "sequence/SeqErrors.h"

#include <QFile>
#include <cmath>
#include <cstring>

namespace jx::sequence {

namespace {
int UpCase(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// A decimal text of digits only that fits 32 bits.
bool StrictInt32(const QByteArray& t, int32_t& v)
{
    if (t.isEmpty() || t.size() > 10) return false;
    int64_t r = 0;
    for (char c : t) {
        if (!IsDecDigit(c)) return false;
        r = r * 10 + (c - '0');
    }
    if (r > INT32_MAX) return false;
    v = static_cast<int32_t>(r);
    return true;
}
} // namespace

TSeqScanner::TSeqScanner()
{
    Reset();
    prevCh = -1;
    ErrorAnsiString.clear();
    ErrorPos = 0;
    FMemo = nullptr;
    IsUpcase = true;
    Quite = false;
}

void TSeqScanner::EnterKeyword(const char* Word, Symboltype Sym)
{
    AddToBuffer(QByteArray(Word));
    const int pos = idPos;
    KeepId();
    // insert sorted by length, then by characters
    int i = lastKey;
    while (i > 0 && Diff(KeyTab[i - 1].Pos, pos) > 0) {
        KeyTab[i] = KeyTab[i - 1];
        --i;
    }
    KeyTab[i] = {Sym, pos};
    ++lastKey;
}

void TSeqScanner::Reset()
{
    buf.fill(0);
    idPos = 0;
    id1 = 0;
    lastKey = 0;
    const bool up = IsUpcase;
    IsUpcase = true;   // keywords match upper-cased identifiers
    for (const TKeyword& k : Keywords)
        EnterKeyword(KeywordText<TSeqScanner>(k), k.Sym);
    IsUpcase = up;
    ErrorCode = 0;
    Line = 1;
    Colum = 1;
    NrOfChar = 0;
    ch = ' ';
    Overflow = false;
}

bool TSeqScanner::OpenSourceFile(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    OpenSourceText(f.readAll());
    return true;
}

void TSeqScanner::OpenSourceText(const QByteArray& Source)
{
    FSrc = Source;
    FSrcPos = 0;
    Line = 1;
    Colum = 1;
    NrOfChar = 0;
    ch = ' ';
    prevCh = -1;
    sym = NoSym;
}

void TSeqScanner::CloseSourceFile()
{
    FSrc.clear();
    FSrcPos = 0;
}

void TSeqScanner::SetMemo(TSeqMemo* AMemo)
{
    FMemo = AMemo;
    if (FMemo) FMemo->Clear();
}

void TSeqScanner::NextCh()
{
    // A line is counted when its line feed is passed, not when the line feed
    // is read ahead behind a symbol: an error found at the ";" that ends a
    // line is reported on that line.
    if (ch == '\n') {
        ++Line;
        Colum = 1;
    }
    if (prevCh >= 0) {
        ch = prevCh;
        prevCh = -1;
        return;
    }
    if (FSrcPos >= FSrc.size()) {
        ch = -1;
        return;
    }
    ch = static_cast<uint8_t>(FSrc[FSrcPos++]);
    ++NrOfChar;
    ++ErrorPos;
    ++Colum;
    if (FMemo && !Quite) {
        if (ch == '\n') FMemo->NewLine();
        else if (ch != '\r') FMemo->AppendText(QString(QChar(ch)));
    }
}

QByteArray TSeqScanner::GetIdent(int Pos) const
{
    if (Pos < 0 || Pos >= BufSize) return {};
    const int len = buf[Pos];
    return QByteArray(reinterpret_cast<const char*>(buf.data() + Pos + 1), len);
}

bool TSeqScanner::AddToBuffer(const QByteArray& Name)
{
    QByteArray n = Name.left(255);
    if (IsUpcase)
        for (char& c : n) c = static_cast<char>(UpCase(static_cast<uint8_t>(c)));
    const bool fits = idPos + 1 + n.size() <= BufSize;
    // The scratch area behind the buffer always takes one name for look-ups.
    buf[idPos] = static_cast<uint8_t>(n.size());
    std::memcpy(buf.data() + idPos + 1, n.constData(), n.size());
    id1 = idPos + 1 + n.size();
    Overflow = !fits;
    if (!fits) ErrorCode = seIdentifierTooLong;
    return fits;
}

bool TSeqScanner::KeepId()
{
    if (Overflow || id1 > BufSize) return false;
    idPos = id1;
    return true;
}

int TSeqScanner::Diff(int Pos1, int Pos2) const
{
    const int l1 = buf[Pos1], l2 = buf[Pos2];
    if (l1 != l2) return l1 - l2;
    return std::memcmp(buf.data() + Pos1 + 1, buf.data() + Pos2 + 1, l1);
}

int TSeqScanner::FindKey(int Pos) const
{
    int lo = 0, hi = lastKey - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int d = Diff(Pos, KeyTab[mid].Pos);
        if (d == 0) return mid;
        if (d < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return -1;
}

void TSeqScanner::Mark(int n, const QString& Text)
{
    lastError = Text;
    if (!Quite) {
        ErrorAnsiString = QString("%1 %2").arg(n).arg(Text);
        if (FMemo) {
            FMemo->NewLine();
            FMemo->AppendText(ErrorAnsiString);
            FMemo->NewLine();
        }
    }
    if (FOnError)
        FOnError(this, QPoint(n - 1, Line - 1), n, Text);
}

void TSeqScanner::ReadIdent()
{
    QByteArray n;
    while (ch >= 0 && (IsNameLetter(ch) || IsDecDigit(ch))) {
        if (n.size() < 255)   // longer names are cut to the length byte's range
            n.append(static_cast<char>(IsUpcase ? UpCase(ch) : ch));
        NextCh();
    }
    AddToBuffer(n);
    const int k = FindKey(idPos);
    sym = k >= 0 ? KeyTab[k].Sym : Ident;
}

void TSeqScanner::ReadNumber(bool Hex)
{
    QByteArray t;
    bool dot = false, exp = false;
    for (;;) {
        if (ch < 0 || t.size() >= 255) break;
        const int c = UpCase(ch);
        bool take = false;
        if (IsDecDigit(c)) take = true;
        else if (Hex) take = c >= 'A' && c <= 'F';
        else if (c == '.' && !dot) { take = true; dot = true; }
        else if (c == 'E' && !exp) { take = true; exp = true; }
        // A minus belongs to the number only as the sign of its exponent, so
        // that 10-1 reads as 10, "-", 1.
        else if (c == '-' && !t.isEmpty() && t.endsWith('E')) take = true;
        if (!take) break;
        t.append(static_cast<char>(c));
        NextCh();
    }
    if (t.endsWith('.')) {
        t.chop(1);
        prevCh = ch;
        ch = '.';
    }
    intVal = 0;
    reVal = 0.0;
    if (Hex) {
        // At most 8 significant hexadecimal digits fit 32 bits.
        int first = 0;
        while (first < t.size() - 1 && t[first] == '0') ++first;
        int err = 1;
        int32_t v = 0;
        if (!t.isEmpty() && t.size() - first <= 8)
            v = foundation::BaseToIntA(t, 16, err);
        if (err == 0) {
            intVal = v;
            sym = IntNum;
        } else {
            sym = IntNum;
            ErrorCode = seNumberFormat;
        }
        return;
    }
    int32_t v = 0;
    if (StrictInt32(t, v)) {
        intVal = v;
        sym = IntNum;
        return;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d)) {
        reVal = d;
        sym = ReNum;
        return;
    }
    sym = ReNum;
    ErrorCode = seNumberFormat;
}

void TSeqScanner::ReadString(int Quote)
{
    sVal.clear();
    NextCh();
    sym = StrConst;
    for (;;) {
        if (ch == Quote) {
            NextCh();
            return;
        }
        // the literal ends with its line, whatever the line ending
        if (ch < 0 || ch == '\r' || ch == '\n' || sVal.size() >= MaxStrLiteral) {
            ErrorCode = seStringExceedsLine;
            return;
        }
        sVal.append(static_cast<char>(ch));
        NextCh();
    }
}

void TSeqScanner::GetSym()
{
    ScanSymbol(*this);
}

} // namespace jx::sequence
