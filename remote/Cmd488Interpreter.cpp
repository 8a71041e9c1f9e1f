/*
 * Implements the nodes of a remote command tree: headers matched by name, typed arguments that
 * read values from an input buffer and write answers to an output buffer, and the factories that
 * link them. To execute, an argument parses its text, checks what follows it and then calls the
 * Exec callback; to answer, it calls the callback first and formats the value afterwards.
 * InOutString carries unfinished input or output between calls, so a nonzero return (5 for input,
 * 7 for output) means the node has to be called again. Faults are kept in ErrorCode and passed to
 * the list's hook.
 */
#include "remote/Cmd488Interpreter.h"

#include "foundation/StrTools.h"
#include "remote/CmdList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace jx::remote {

namespace {

// A text of blanks only gives an empty result, as the second loop never runs past b.
QByteArray TrimBlanks(const QByteArray& S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && IsBlank488(uint8_t(S[b])))
        ++b;
    while (e > b && IsBlank488(uint8_t(S[e - 1])))
        --e;
    return S.mid(b, e - b);
}

// Blanks are in the set so that a number may contain them; the parser removes them later. The set
// only decides which bytes are collected: "1-2" is gathered here and refused by the conversion.
constexpr TByteSet cNumberChars = TByteSet::Of([](uint8_t B) {
    return IsBlank488(B) || B == '+' || B == '-' || B == '.' || (B >= '0' && B <= '9') || B == 'E' || B == 'e';
});
constexpr TByteSet cIntChars = TByteSet::Of([](uint8_t B) { return IsBlank488(B) || (B >= '0' && B <= '9'); });
constexpr TByteSet cLabelChars = TByteSet::Of(
    [](uint8_t B) { return (B >= '0' && B <= '9') || (B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z'); });

// Empties S; storage of its own is kept for the next text.
void EmptyKeep(QByteArray& S)
{
    if (S.isEmpty())
        return;
    // Shared data has no storage of its own to keep, so only the reference is dropped.
    if (S.isDetached())
        S.resize(0);
    else
        S.clear();
}

// Buf needs room for 24 characters; a uint64_t has at most 20 digits. No terminating null is
// written.
int DecimalTo(char* Buf, uint64_t V)
{
    return int(std::to_chars(Buf, Buf + 24, V).ptr - Buf);
}

} // namespace

// Returns S itself, without a copy, when there is nothing to change. A single byte from 0x80 up
// sends the whole text through UpCaseStr as Latin-1.
QByteArray UpCase488(const QByteArray& S)
{
    // Plain ASCII needs no round trip through the wide helper.
    bool Ascii = true, Lower = false;
    for (char C : S) {
        if (uint8_t(C) >= 0x80) {
            Ascii = false;
            break;
        }
        Lower = Lower || (C >= 'a' && C <= 'z');
    }
    if (!Ascii)
        return jx::foundation::UpCaseStr(QString::fromLatin1(S)).toLatin1();
    if (!Lower)
        return S;
    QByteArray R = S;
    for (char& C : R)
        if (C >= 'a' && C <= 'z')
            C = char(C - 'a' + 'A');
    return R;
}

// Text between two '~' is the optional part of a name. "VOLT~AGE~" gives "VOLTAGE" with Full and
// "VOLT" without; "A~B", with a single mark, gives "AB" either way.
QByteArray StripOptionalIdent(const QByteArray& S, bool Full)
{
    QByteArray R;
    qsizetype i = 0;
    while (i < S.size()) {
        const qsizetype Open = S.indexOf('~', i);
        if (Open < 0) {
            R.append(S.mid(i));
            break;
        }
        R.append(S.mid(i, Open - i));
        const qsizetype Close = S.indexOf('~', Open + 1);
        if (Close < 0) {
            // A mark without partner is only removed.
            R.append(S.mid(Open + 1));
            break;
        }
        if (Full)
            R.append(S.mid(Open + 1, Close - Open - 1));
        i = Close + 1;
    }
    return R;
}

QByteArray FormatArgNumber(double X)
{
    char Buf[cArgNumberMax];
    return QByteArray(Buf, FormatArgNumber(X, Buf));
}

// Buf must hold cArgNumberMax characters. The text is not always null-terminated, so callers have
// to use the returned length. Whole numbers up to 9999 come out plain ("5"), magnitudes above 9999
// or below 0.001 with an exponent and a leading blank or minus (" 2E+0004"), and the rest in fixed
// form ("0.5").
int FormatArgNumber(double X, char* Buf)
{
    auto Copy = [Buf](const char* T) {
        const int n = int(std::strlen(T));
        std::memcpy(Buf, T, size_t(n));
        return n;
    };
    if (std::isnan(X))
        return Copy("NAN");
    if (std::isinf(X))
        return Copy(X > 0 ? "INF" : "-INF");
    const double A = std::fabs(X);
    // Below 1e15 a whole double converts to uint64_t exactly and has at most 15 digits, as many as
    // the general path prints.
    if (A < 1e15 && A == std::floor(A)) {
        // Whole numbers (the usual set-points) without the floating-point
        // formatter; the text is the one the general path gives.
        const auto V = uint64_t(A);
        if (A <= 9999) {
            int n = 0;
            // Negative zero has V == 0 and prints as "0", not "-0".
            if (X < 0 && V != 0)
                Buf[n++] = '-';
            return n + DecimalTo(Buf + n, V);
        }
        char D[24];
        int nd = 0;
        for (uint64_t R = V; R; R /= 10)
            D[nd++] = char('0' + R % 10);
        std::reverse(D, D + nd); // the digits, most significant first
        // Drops trailing zeros but keeps the first digit: 12500 has five digits, of which "125"
        // stay, and becomes " 1.25E+0004".
        int last = nd;
        while (last > 1 && D[last - 1] == '0')
            --last;
        int n = 0;
        Buf[n++] = X < 0 ? '-' : ' ';
        Buf[n++] = D[0];
        if (last > 1) {
            Buf[n++] = '.';
            for (int i = 1; i < last; ++i)
                Buf[n++] = D[i];
        }
        // "E+" and the exponent (below 15) in four digits.
        const int Exp = nd - 1;
        const char Tail[] = {'E', '+', '0', '0', char('0' + Exp / 10), char('0' + Exp % 10)};
        std::memcpy(Buf + n, Tail, sizeof Tail);
        return n + int(sizeof Tail);
    }
    if (A > 9999 || (A < 0.001 && X != 0)) {
        // " 1.5E+0004": sign or blank, the shortest mantissa of 15 digits,
        // the exponent with its sign and four digits.
        char M[cArgNumberMax];
        const int Len = std::snprintf(M, sizeof M, "%.14E", A);
        const char* E = static_cast<const char*>(std::memchr(M, 'E', size_t(Len)));
        // Cuts trailing zeros and then a bare point from the mantissa: 0.0005 is printed as
        // "5.00000000000000E-04", m shrinks to 1 and the result is " 5E-0004".
        int m = int(E - M);
        while (m > 0 && M[m - 1] == '0')
            --m;
        if (m > 0 && M[m - 1] == '.')
            --m;
        const char ExpSign = E[1];
        const int Exp = std::atoi(E + 2);
        return std::snprintf(Buf, size_t(cArgNumberMax), "%c%.*sE%c%04d", X < 0 ? '-' : ' ', m, M, ExpSign, Exp);
    }
    // Fixed form: at most 15 digits before the point here, 10 after it.
    int n = std::snprintf(Buf, size_t(cArgNumberMax), "%.10f", X);
    if (std::memchr(Buf, '.', size_t(n))) {
        while (n > 0 && Buf[n - 1] == '0')
            --n;
        if (n > 0 && Buf[n - 1] == '.')
            --n;
    }
    if (n == 2 && Buf[0] == '-' && Buf[1] == '0')
        return Copy("0");
    return n;
}

// ---------------------------------------------------------------- nodes

TCommandBase::TCommandBase(uint16_t AAnswerOptions, uint16_t AExecOptions, const QByteArray& AIdent,
                           int32_t ACommandId, TCommandBase* ANext, TCommandBase* ASubCmd, TCmd488ExecProc AExec)
    : CommandId(ACommandId), AnswerOptions(AAnswerOptions), ExecOptions(AExecOptions), Ident(TrimBlanks(AIdent)),
      Next(ANext), SubCmd(ASubCmd), Exec(std::move(AExec))
{
    // Both spellings are prepared once, in upper case, so CheckIdent only has to compare.
    // "VOLT~AGE~" accepts "volt" and "Voltage", but not "VOLTA".
    FUpLong = UpCase488(StripOptionalIdent(Ident, true));
    FUpShort = UpCase488(StripOptionalIdent(Ident, false));
}

// Deletes neither Next nor SubCmd; FreeCommandTree walks those links.
TCommandBase::~TCommandBase() = default;

void TCommandBase::Reset()
{
    ErrorCode = 0;
    if (!ErrorInfo.isNull())
        ErrorInfo.clear();
    EmptyKeep(InOutString);
}

void TCommandBase::Error(int32_t ACode, int32_t AnInfo, QByteArray& AText)
{
    // The code is stored even when the node belongs to no list; only the hook call needs one.
    ErrorCode = ACode;
    if (List)
        List->CallErrorHook(ACode, AnInfo, AText);
}

void TCommandBase::Error(int32_t ACode, int32_t AnInfo)
{
    QByteArray Text;
    Error(ACode, AnInfo, Text);
}

// Exec must be set, which both callers test. The callback gets a local copy of the id, so
// CommandId stays unchanged whatever it does with it.
void TCommandBase::CallExec(bool IsAnswer)
{
    int32_t Id = CommandId;
    Exec(this, Id, IsAnswer);
}

// The command runs when AState and ExecOptions share at least one bit. A header without a callback
// is no error as long as it has sub-commands. With ExecOptions 0 nothing runs and no error is
// raised.
int TCommandBase::ExecProc(TIOBase*, bool, uint16_t AState)
{
    // A header keeps no error of an earlier line: a command refused once
    // (in the local state, say) answers "Done" again once it is carried out.
    ErrorCode = 0;
    if (AState & ExecOptions) {
        if (Exec)
            CallExec(false);
        else if (!SubCmd)
            Error(cmeNoExecProc, 0);
    } else if (ExecOptions != 0) {
        Error(cmeInvalidExec, ExecOptions);
    }
    return 0;
}

// The callback is told that this is an answer, so it can bring the value up to date before a
// derived class formats it.
int TCommandBase::AnswerProc(TIOBase*, uint16_t AState)
{
    if (AState & AnswerOptions) {
        if (Exec)
            CallExec(true);
        else
            Error(cmeNoAnswerProc, 0);
    } else if (ExecOptions != 0) {
        Error(cmeInvalidAnswer, AnswerOptions);
    }
    return 0;
}

QByteArray TCommandBase::GetIdent(bool Full) const { return StripOptionalIdent(Ident, Full); }

bool TCommandBase::CheckIdent(const QByteArray& S) const
{
    // Arguments are built without a name; this test keeps an empty S from matching them.
    if (FUpLong.isEmpty())
        return false;
    const QByteArray Up = UpCase488(TrimBlanks(S));
    return Up == FUpLong || Up == FUpShort;
}

// Writes what Buf takes and keeps the rest for the next call: of 10 bytes with room for 6, the
// last 4 stay and the result is false. Without a buffer the text is kept and the call counts as
// done.
bool TCommandBase::PutString(TIOBase* Buf)
{
    if (!Buf)
        return true;
    const int n = Buf->PutBytes(InOutString.constData(), int(InOutString.size()));
    if (n == InOutString.size())
        EmptyKeep(InOutString);
    else
        InOutString.remove(0, n);
    return InOutString.isEmpty();
}

TCommand::TCommand(uint16_t AExecOptions, const QByteArray& AIdent, int32_t ACommandId, TCommandBase* ANext,
                   TCommandBase* ASubCmd, TCmd488ExecProc AExec)
    : TCommandBase(0, AExecOptions, AIdent, ACommandId, ANext, ASubCmd, std::move(AExec))
{
}

// ---------------------------------------------------------------- arguments

void SkipToUnitEnd(TIOBase* InBuf)
{
    if (!InBuf)
        return;
    // Begins with the look-ahead byte, which may already be the ';'. A ';' inside quotes does not
    // end the unit, so a quoted "a;b" is skipped as a whole. A doubled quote closes and reopens
    // the string, which leaves the outcome the same.
    uint8_t B = InBuf->LastByte;
    uint8_t Quote = 0;
    for (;;) {
        if (Quote) {
            if (B == Quote)
                Quote = 0;
        } else if (B == ';') {
            return;
        } else if (B == '"' || B == '\'') {
            Quote = B;
        }
        if (!InBuf->GetByte(B))
            return;
    }
}

TArgument::TArgument(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                     TCmd488ExecProc AExec)
    : TCommandBase(AAnswerOptions, AExecOptions, QByteArray(), ACommandId, ANext, nullptr, std::move(AExec))
{
}

void TArgument::Reset()
{
    // The base class empties InOutString, so a waiting rest of an answer is dropped together with
    // its flag.
    TCommandBase::Reset();
    FPending = false;
}

// Accepts the end of input, a ';', or a ',' when another argument follows in the chain; blanks
// before them are skipped. Byte 0 stands for the end of input. Anything else, such as the "k" of
// "10 kV", sets cmeInvalidArgument.
bool TArgument::CheckArgumentEnd(TIOBase* InBuf)
{
    uint8_t B = InBuf->LastByte;
    while (B != 0 && IsBlank488(B))
        if (!InBuf->GetByte(B))
            B = 0;
    if (B == 0 || B == ';')
        return true;
    if (B == ',') {
        if (Next)
            return true;
        // "1,5" where one value belongs: an argument error, nothing is set.
        Error(cmeInvalidArgument, 0);
        return false;
    }
    Error(cmeInvalidArgument, 0);
    return false;
}

// A nonzero result of ParseArgument is passed on at once, with nothing skipped, so that parsing
// can resume with more input. In every other case the result is 0 and a fault shows only in
// ErrorCode. The callback runs only after the value has been parsed and its end checked.
int TArgument::ExecProc(TIOBase* InBuf, bool EndOfMessage, uint16_t AState)
{
    if (AState & ExecOptions) {
        const int R = ParseArgument(InBuf, EndOfMessage);
        if (R != 0)
            return R;
        if (ErrorCode != 0) {
            SkipToUnitEnd(InBuf);
            return 0;
        }
        // A value followed by anything else than a separator is not the
        // value the host meant ("1,5", "10 kV"): refuse it as a whole.
        if (InBuf && !CheckArgumentEnd(InBuf)) {
            SkipToUnitEnd(InBuf);
            return 0;
        }
        return TCommandBase::ExecProc(InBuf, EndOfMessage, AState);
    }
    TCommandBase::ExecProc(InBuf, EndOfMessage, AState);
    // The text of a refused setting is skipped, so that no part of it is
    // read as a command of its own.
    SkipToUnitEnd(InBuf);
    return 0;
}

int TArgument::AnswerProc(TIOBase* OutBuf, uint16_t AState)
{
    // While part of an answer is waiting, only that rest is sent. Calling the callback or reading
    // the value again could mix two different values in one answer.
    if (FPending)
        return PutAnswer(OutBuf);
    TCommandBase::AnswerProc(OutBuf, AState);
    if (AState & AnswerOptions)
        return PutArgument(OutBuf);
    return 0;
}

// The plain argument takes no value: it reads nothing, and ExecProc then accepts only a separator
// or the end.
int TArgument::ParseArgument(TIOBase*, bool)
{
    Reset();
    return 0;
}

int TArgument::PutArgument(TIOBase*)
{
    Reset();
    return 0;
}

// Sends the rest kept by an earlier call; 7 is returned until all of it has gone out.
int TArgument::PutAnswer(TIOBase* OutBuf)
{
    const bool Done = PutString(OutBuf);
    FPending = !Done;
    return Done ? 0 : 7;
}

// P must not point into InOutString, which is emptied before P is read. With N = 12 and room for 8
// bytes, the last 4 are kept, FPending is set and 7 is returned.
int TArgument::PutAnswer(TIOBase* OutBuf, const char* P, qsizetype N)
{
    // What the buffer takes goes straight in; only a rest is kept.
    EmptyKeep(InOutString);
    if (!OutBuf) {
        InOutString.append(P, N); // as PutString leaves it without a buffer
        FPending = false;
        return 0;
    }
    const qsizetype n = OutBuf->PutBytes(P, int(N));
    if (n == N) {
        FPending = false;
        return 0;
    }
    InOutString.append(P + n, N - n);
    FPending = true;
    return 7;
}

// Collects bytes of CharSet in S. False means that the text may go on in the next input; what has
// been read so far is then stored in InOutString, where the next call picks it up.
bool TArgument::GetValidString(TParseText& S, TIOBase* InBuf, bool EndOfMessage, const TByteSet& CharSet)
{
    S.clear(); // keeps the storage
    if (!InOutString.isEmpty()) {
        S.append(InOutString.constData(), size_t(InOutString.size()));
        EmptyKeep(InOutString);
    }
    if (!InBuf)
        return true;
    // The look-ahead byte is added only on a fresh start, since a resumed text already contains
    // it. It is not tested against CharSet, so the parsers have to check the text themselves.
    if (S.empty() && InBuf->LastByte != 0)
        S.push_back(char(InBuf->LastByte));
    if (InBuf->ReadRun(CharSet, S))
        return true;
    if (EndOfMessage)
        return true;
    InOutString = QByteArray(S.data(), qsizetype(S.size()));
    return false;
}

bool TArgument::ReadArgumentText(TParseText& S, TIOBase* InBuf, bool EndOfMessage, const TByteSet& CharSet)
{
    // A reset keeps the text of a previous step that waited for more input.
    if (InOutString.isEmpty()) {
        Reset();
    } else {
        // Keep shares the data, so EmptyKeep inside Reset finds it shared and drops the reference
        // instead of emptying the bytes.
        const QByteArray Keep = InOutString;
        Reset();
        InOutString = Keep;
    }
    return GetValidString(S, InBuf, EndOfMessage, CharSet);
}

// Returns 5 when more input is needed, else 0. Unusable text and values out of range set ErrorCode
// and never reach SetValue.
template <class T>
int TNumericArg<T>::ParseArgument(TIOBase* InBuf, bool EndOfMessage)
{
    constexpr bool Real = std::is_floating_point_v<T>;
    if (!ReadArgumentText(FText, InBuf, EndOfMessage, Real ? cNumberChars : cIntChars))
        return 5;
    // Removes blanks anywhere in the number, so "1 000" is read as 1000.
    FText.truncate(size_t(std::remove_if(FText.begin(), FText.end(), [](char C) { return IsBlank488(uint8_t(C)); }) -
                          FText.begin()));
    // S borrows the storage of FText, which must not change while S is in use.
    const auto S = QByteArray::fromRawData(FText.c_str(), qsizetype(FText.size()));
    bool Ok = !S.isEmpty();
    // Up to 15 digits (with a minus sign for a real) are read here: the
    // value is the one the general conversion gives, without its copy.
    const bool Minus = Real && S.size() > 1 && S[0] == '-';
    const qsizetype First = Minus ? 1 : 0;
    // Numbers of up to 15 digits lie below 2^53, so a double holds them exactly.
    bool Digits = Ok && S.size() - First <= 15;
    uint64_t D = 0;
    for (qsizetype i = First; Digits && i < S.size(); ++i) {
        const char C = S[i];
        if (C < '0' || C > '9')
            Digits = false;
        else
            D = D * 10 + uint64_t(C - '0');
    }
    T V = 0;
    if constexpr (Real) {
        if (Digits)
            V = Minus ? -double(D) : double(D);
        else
            V = Ok ? S.toDouble(&Ok) : 0;
        Ok = Ok && std::isfinite(V);
    } else {
        // 18 digits always fit into a qlonglong, so the conversion cannot overflow. Leading zeros
        // count towards the limit.
        Ok = Ok && S.size() <= 18;
        for (char C : S)
            if (C < '0' || C > '9')
                Ok = false; // no sign, no other character
        const qlonglong L = !Ok ? 0 : Digits ? qlonglong(D) : S.toLongLong(&Ok);
        // The range is checked on the 64-bit value, before it is narrowed: 4294967297 would become
        // 1 as an int32_t and could pass.
        if (Ok && (L < AMin || L > AMax)) {
            Error(cmeInvalidRange, 0);
            return 0;
        }
        V = T(L);
    }
    if (!Ok) {
        Error(cmeInvalidArgument, 0);
        return 0;
    }
    // This is the range check for reals; whole numbers have already passed theirs.
    if (V < AMin || V > AMax) {
        Error(cmeInvalidRange, 0);
        return 0;
    }
    SetValue(V);
    return 0;
}

template <class T>
int TNumericArg<T>::PutArgument(TIOBase* OutBuf)
{
    Reset();
    // Fetches the value anew for each answer, after the callback has had its turn.
    Value = GetValue();
    char Buf[cArgNumberMax];
    int n = 0;
    if constexpr (std::is_floating_point_v<T>)
        n = FormatArgNumber(Value, Buf);
    else
        n = int(std::to_chars(Buf, Buf + cArgNumberMax, Value).ptr - Buf);
    return PutAnswer(OutBuf, Buf, n);
}

// The method bodies stand in this file, so any further value type has to be instantiated here too,
// or it will not link.
template class TNumericArg<double>;
template class TNumericArg<int32_t>;

TRealArg::TRealArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                   TCmd488ExecProc AExec)
    : TDoubleArg(AAnswerOptions, AExecOptions, ACommandId, ANext, -1.7e38, 1.7e38, std::move(AExec))
{
}

TByteArg::TByteArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                   TCmd488ExecProc AExec)
    : TLIntArg(AAnswerOptions, AExecOptions, ACommandId, ANext, 0, 255, std::move(AExec))
{
}

// The cast loses nothing for parsed values, which were checked against 0 to 255; direct callers
// must keep to that range. PByte is optional.
void TByteArg::SetValue(int32_t V)
{
    TLIntArg::SetValue(V);
    if (PByte)
        *PByte = uint8_t(V);
}

TEnumLabel::TEnumLabel(const QByteArray& ALbl, uint16_t AValue, TEnumLabel* ANext)
    : Lbl(TrimBlanks(ALbl)), Value(AValue), Next(ANext)
{
    // Labels use the same '~' marks as command names: "AUTO~MATIC~" is accepted as "AUTO" and
    // "AUTOMATIC".
    UpLong = UpCase488(StripOptionalIdent(Lbl, true));
    UpShort = UpCase488(StripOptionalIdent(Lbl, false));
}

TEnumWArg::TEnumWArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                     TEnumLabel* AFirst, TCmd488ExecProc AExec)
    : TArgument(AAnswerOptions, AExecOptions, ACommandId, ANext, std::move(AExec)), First(AFirst)
{
    // Starts with the value of the first label, so the order of the chain sets the default;
    // without labels it is 0.
    eVal = First ? First->Value : 0;
}

// The argument owns its label chain, so a chain must not be shared between two arguments. Next is
// read before the label that holds it is deleted.
TEnumWArg::~TEnumWArg()
{
    while (First) {
        TEnumLabel* N = First->Next;
        delete First;
        First = N;
    }
}

void TEnumWArg::SetValue(uint16_t V)
{
    eVal = V;
    if (eP)
        *eP = V;
}

int TEnumWArg::ParseArgument(TIOBase* InBuf, bool EndOfMessage)
{
    // Takes over the linked variable first, so that eVal matches it even when the text is refused.
    if (eP)
        eVal = *eP;
    if (!ReadArgumentText(FText, InBuf, EndOfMessage, cLabelChars))
        return 5;
    QByteArray Up;
    if (std::all_of(FText.begin(), FText.end(), [](char C) { return uint8_t(C) < 0x80; })) {
        // Labels in ASCII upper-cased in place.
        for (char& C : FText)
            if (C >= 'a' && C <= 'z')
                C = char(C - 'a' + 'A');
        // Up only borrows the bytes of FText, which stays untouched until the search is over.
        Up = QByteArray::fromRawData(FText.data(), qsizetype(FText.size()));
    } else {
        Up = UpCase488(QByteArray(FText.data(), qsizetype(FText.size())));
    }
    // The first matching label wins. Empty text matches none, not even a label like "~AUTO~" whose
    // short form is empty.
    for (TEnumLabel* L = First; L; L = L->Next)
        if (!Up.isEmpty() && (Up == L->UpLong || Up == L->UpShort)) {
            SetValue(L->Value);
            return 0;
        }
    Error(cmeInvalidArgument, 0);
    return 0;
}

// Answers with the long form in capitals, of the first label that has this value. A value without
// a label sends no text and sets cmeInvalidArgument.
int TEnumWArg::PutArgument(TIOBase* OutBuf)
{
    Reset();
    eVal = GetValue();
    for (TEnumLabel* L = First; L; L = L->Next)
        if (L->Value == eVal)
            return PutAnswer(OutBuf, L->UpLong.constData(), L->UpLong.size());
    Error(cmeInvalidArgument, 0);
    return 0;
}

TStringArg::TStringArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                       TCmd488ExecProc AExec)
    : TArgument(AAnswerOptions, AExecOptions, ACommandId, ANext, std::move(AExec))
{
}

void TStringArg::SetString(const QByteArray& S)
{
    pS = S;
    if (pStr)
        *pStr = S;
}

// Reads the whole string in one call and never asks for more input; if the input ends before the
// closing quote, the result is cmeNoStringEnd. Either kind of quote may open the string, and the
// same kind must close it.
int TStringArg::ParseArgument(TIOBase* InBuf, bool)
{
    Reset();
    if (!InBuf) {
        Error(cmeInvalidArgument, 0);
        return 0;
    }
    uint8_t B = InBuf->LastByte;
    while (B != 0 && IsBlank488(B))
        if (!InBuf->GetByte(B))
            B = 0;
    if (B != '"' && B != '\'') {
        Error(cmeInvalidArgument, 0);
        return 0;
    }
    const char Quote = char(B);
    QByteArray S(1, Quote);
    while (InBuf->GetByte(B)) {
        // Quotes are judged only when another byte follows them: an odd run at the end closes the
        // string, an even one consists of doubled quotes. In "a""b"; the run before b is 2 and
        // reading goes on, the run before the semicolon is 1 and it stops.
        if (char(B) != Quote) {
            qsizetype n = 0;
            // The size - 1 keeps the opening quote out of the count.
            while (n < S.size() - 1 && S[S.size() - 1 - n] == Quote)
                ++n;
            if (n % 2 == 1)
                break; // closing quote found; B stays as the look-ahead
        }
        S.append(char(B));
    }
    S = TrimBlanks(S);
    // The opening quote goes first, so that a lone quote leaves S empty and is not taken for its
    // own closing quote.
    S.remove(0, 1);
    if (S.isEmpty() || S.back() != Quote) {
        Error(cmeNoStringEnd, 0);
        return 0;
    }
    S.chop(1);
    QByteArray Text;
    Text.reserve(S.size());
    for (qsizetype i = 0; i < S.size(); ++i) {
        Text.append(S[i]);
        // Skips the second quote of a doubled pair, so a""b is stored as a"b.
        if (S[i] == Quote && i + 1 < S.size() && S[i + 1] == Quote)
            ++i;
    }
    SetString(Text);
    return 0;
}

// Answers in double quotes, whichever kind the string was set with: a"b goes out as "a""b". A
// linked variable takes precedence over the stored copy.
int TStringArg::PutArgument(TIOBase* OutBuf)
{
    Reset();
    if (pStr)
        pS = *pStr;
    // Quoted, with every quote inside doubled; composed in the node's own
    // text buffer (free while answering) and written straight out.
    FText.clear(); // keeps the storage
    FText.reserve(size_t(pS.size()) + 2);
    FText.push_back('"');
    if (!pS.contains('"')) {
        FText.append(pS.constData(), size_t(pS.size()));
    } else {
        for (char C : pS) {
            FText.push_back(C);
            if (C == '"')
                FText.push_back('"');
        }
    }
    FText.push_back('"');
    return PutAnswer(OutBuf, FText.data(), qsizetype(FText.size()));
}

// ---------------------------------------------------------------- factories

TCommand* NewCommand(uint16_t AExecOptions, const QByteArray& AIdent, int32_t ACommandId, TCommandBase* ANext,
                     TCommandBase* ASubCmd, TCmd488ExecProc AExec)
{
    // The sub-command chain has to be complete before this call: Owner is set only on the nodes
    // linked at this moment, and a node appended later would not get one.
    auto* C = new TCommand(AExecOptions, AIdent, ACommandId, ANext, ASubCmd, std::move(AExec));
    for (TCommandBase* N = ASubCmd; N; N = N->Next)
        N->Owner = C;
    return C;
}

TArgument* NewArgument(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                       TCmd488ExecProc AExec)
{
    return new TArgument(AAnswerOptions, AExecOptions, ACommandId, ANext, std::move(AExec));
}

TRealArg* NewRealArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                     TCmd488ExecProc AExec)
{
    return new TRealArg(AAnswerOptions, AExecOptions, ACommandId, ANext, std::move(AExec));
}

TLIntArg* NewLIntArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                     int32_t AMax, int32_t AMin, TCmd488ExecProc AExec)
{
    // The factory takes AMax before AMin, the constructor the other way round; mixing them up
    // compiles and gives a range that refuses every value.
    return new TLIntArg(AAnswerOptions, AExecOptions, ACommandId, ANext, AMin, AMax, std::move(AExec));
}

TByteArg* NewByteArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                     TCmd488ExecProc AExec)
{
    return new TByteArg(AAnswerOptions, AExecOptions, ACommandId, ANext, std::move(AExec));
}

TEnumLabel* NewEnumLabel(const QByteArray& ALabel, uint16_t AValue, TEnumLabel* ANext)
{
    // The label is freed by the TEnumWArg that receives its chain.
    return new TEnumLabel(ALabel, AValue, ANext);
}

TEnumWArg* NewEnumArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                      TEnumLabel* AFirst, TCmd488ExecProc AExec)
{
    return new TEnumWArg(AAnswerOptions, AExecOptions, ACommandId, ANext, AFirst, std::move(AExec));
}

TStringArg* NewStringArg(uint16_t AAnswerOptions, uint16_t AExecOptions, int32_t ACommandId, TCommandBase* ANext,
                         TCmd488ExecProc AExec)
{
    return new TStringArg(AAnswerOptions, AExecOptions, ACommandId, ANext, std::move(AExec));
}

// Frees ANode, the nodes after it in the chain and everything below them; null is accepted. It
// recurses only into SubCmd and loops along Next, so long chains cost no stack. Each node must
// come from new and be linked in one place only, or it would be deleted twice.
void FreeCommandTree(TCommandBase* ANode)
{
    while (ANode) {
        FreeCommandTree(ANode->SubCmd);
        TCommandBase* N = ANode->Next;
        delete ANode;
        ANode = N;
    }
}

} // namespace jx::remote
