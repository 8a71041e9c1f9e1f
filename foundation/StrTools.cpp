#include "foundation/StrTools.h"

#include "foundation/FloatText.h"
#include "foundation/TextTable.h"
#include "platform/DelphiFormat.h"

#include <QVarLengthArray>

#include <array>
#include <cmath>
#include <mutex>

namespace jx::foundation {

// ---- SI prefix table --------------------------------------------------------

namespace {

TTextTable<SIPrefixCount>& PrefixTable()
{
    static TTextTable<SIPrefixCount> T({QStringLiteral("f"), QStringLiteral("p"), QStringLiteral("n"),
                                        QString(QChar(0x03BC)), QStringLiteral("m"), QStringLiteral(" "),
                                        QStringLiteral("k"), QStringLiteral("M"), QStringLiteral("G"),
                                        QStringLiteral("T"), QStringLiteral("P")});
    return T;
}

} // namespace

QString SIPrefixText(int Index) { return PrefixTable().Get(Index); }
void SetSIPrefixText(int Index, const QString& Text) { PrefixTable().Set(Index, Text); }
void ResetSIPrefixTable() { PrefixTable().Reset(); }

// ---- SI parsing ------------------------------------------------------------------

namespace {

// A text being read, held on the stack when short.
using TSIBuffer = QVarLengthArray<char16_t, 96>;

// Steps shared by the SI parsers: blanks removed, leading characters that
// cannot start a number skipped (S then views ABuf). False when nothing is left.
bool PrepareSIText(QStringView Text, TSIBuffer& ABuf, QStringView& S)
{
    ABuf.clear();
    for (const QChar C : Text)
        if (C != QChar(' '))
            ABuf.append(C.unicode());
    if (ABuf.isEmpty())
        return false;
    qsizetype I = 0;
    while (I < ABuf.size()) {
        const char16_t C = ABuf[I];
        if ((C >= 0x13 && C <= 0x2A) || (C >= 0x3A && C <= 0xFF))
            ++I;
        else
            break;
    }
    S = QStringView(ABuf.constData() + I, ABuf.size() - I);
    return true;
}

// Reads the number at the front of S with the locale separator. Returns the
// stop index (the length when the whole text is the number) and whether the
// number part reads completely. Rest = the text behind the number part.
bool ReadSINumber(QStringView S, double& Value, int& Stop)
{
    const QChar Sep = LocaleDecimalSeparator();
    QStringView Scan = S;
    TSIBuffer Copy;
    if (Sep != '.') {
        for (const QChar C : S)
            Copy.append(C == Sep ? u'.' : C.unicode());
        Scan = QStringView(Copy.constData(), Copy.size());
    }
    double V = 0;
    bool Ok = false;
    Stop = ScanNumber(Scan, 0, QChar('.'), V, Ok);
    Value = 0;
    if (!Ok || !std::isfinite(V))
        return false;
    // The number part reads completely on its own: the scan looks past what
    // it takes only for an exponent's digits, and takes the letter only with them.
    Value = V;
    // A number that stops at a decimal separator which is not the configured
    // one ("1,5" while the separator is ".") is not its integer part.
    if (Stop + 1 < S.size() && (S[Stop] == ',' || S[Stop] == '.') && S[Stop] != Sep
        && S[Stop + 1] >= '0' && S[Stop + 1] <= '9') {
        Value = 0;
        return false;
    }
    return true;
}

// Factor of a prefix that the program's prefix table holds in place of the
// built-in letter (a translated prefix), so that a text the formatters wrote
// with it reads back. Sets Length to the prefix's length; 1 when none matches.
double TablePrefixFactor(QStringView Rest, int& Length)
{
    Length = 0;
    for (int i = 0; i < SIPrefixCount; ++i) {
        if (i == SIPrefixCount / 2)
            continue;  // the blank of exponent 0
        const QString P = SIPrefixText(i).trimmed();
        if (!P.isEmpty() && Rest.startsWith(P)) {
            Length = int(P.size());
            return std::pow(10.0, 3 * (i - SIPrefixCount / 2));
        }
    }
    return 1;
}

} // namespace

bool SIStrToFloat(const QString& Text, double& Value)
{
    if (Text.isEmpty())
        return false;
    TSIBuffer Buf;
    QStringView S;
    if (!PrepareSIText(Text, Buf, S))
        return false;
    int Stop = 0;
    const bool Ok = ReadSINumber(S, Value, Stop);
    if (!Ok)
        return false;
    if (Stop < S.size()) {
        const QChar C = S[Stop];
        double F = 1;
        switch (C.unicode()) {
        case 'f': F = 1e-15; break;
        case 'p': F = 1e-12; break;
        case 'n': F = 1e-9; break;
        case 0x03BC:
        case 0x00B5: F = 1e-6; break;
        case 'm': F = 1e-3; break;
        case 'k': F = 1e3; break;
        case 'M': F = 1e6; break;
        case 'G': F = 1e9; break;
        case 'T': F = 1e12; break;
        case 'P': F = 1e15; break;
        default: {
            int Len = 0;
            F = TablePrefixFactor(S.mid(Stop), Len);
            break;
        }
        }
        Value *= F;
    }
    return true;
}

namespace {

// The number of a prepared SI text and what follows it (the prefix and
// unit), with the prefix's factor applied; Skip: the prefix's length.
bool ReadSIValue(QStringView S, double& Value, QStringView& Rest, int& Skip)
{
    Rest = {};
    Skip = 0;
    int Stop = 0;
    const bool Ok = ReadSINumber(S, Value, Stop);
    if (Stop < S.size())
        Rest = S.mid(Stop);
    if (!Ok)
        return false;
    static const struct {
        char16_t Prefix;
        double Factor;
    } Prefixes[] = {{u'f', 1e-15}, {u'p', 1e-12}, {u'n', 1e-9}, {u'u', 1e-6}, {u'\u03BC', 1e-6},
                    {u'm', 1e-3},  {u'k', 1e3},   {u'M', 1e6},  {u'G', 1e9},  {u'T', 1e12},
                    {u'P', 1e15}};
    if (!Rest.isEmpty()) {
        bool Found = false;
        for (const auto& P : Prefixes)
            if (Rest[0] == QChar(P.Prefix)) {
                Value *= P.Factor;
                Skip = 1;
                Found = true;
                break;
            }
        int Len = 0;
        const double F = Found ? 1 : TablePrefixFactor(Rest, Len);
        if (Len > 0) {
            Value *= F;
            Skip = Len;
        }
    }
    return true;
}

} // namespace

namespace {

// Both readers: false when nothing is left to read (AUnit untouched), else
// AOk and the unit behind the number and its prefix in AUnit.
bool ReadSIText(QStringView Text, double& Value, bool& AOk, QStringView& AUnit, TSIBuffer& ABuf)
{
    QStringView S;
    if (Text.isEmpty() || !PrepareSIText(Text, ABuf, S))
        return false;
    QStringView Rest;
    int Skip = 0;
    AOk = ReadSIValue(S, Value, Rest, Skip);
    AUnit = Rest.mid(Skip);
    return true;
}

} // namespace

bool SIStrToFloatUnit(const QString& Text, double& Value, QString& UnitText)
{
    TSIBuffer Buf;
    QStringView Unit;
    bool Ok = false;
    if (ReadSIText(Text, Value, Ok, Unit, Buf))
        UnitText = Unit.toString();
    return Ok;
}

bool SIStrToFloatValue(QStringView Text, double& Value)
{
    TSIBuffer Buf;
    QStringView Unit;
    bool Ok = false;
    ReadSIText(Text, Value, Ok, Unit, Buf);
    return Ok;
}

bool UnitStrToFloat(const QString& Text, double& Value, const QString& Unit)
{
    QString S = Text;
    if (!Unit.isEmpty()) {
        const int P = S.lastIndexOf(Unit);
        if (P >= 0)
            S.remove(P, Unit.size());
    }
    return SIStrToFloat(S, Value);
}

double UnitStrToFloatVal(const QString& Text, const QString& Unit)
{
    double V = 0;
    if (!UnitStrToFloat(Text, V, Unit))
        return 0;
    return V;
}

// ---- number bases --------------------------------------------------------------------

int32_t HexToInt(const QString& Text)
{
    uint32_t Result = 0;
    uint32_t Weight = 1;
    for (int I = Text.size() - 1; I >= 0; --I) {
        const ushort C = Text[I].unicode();
        uint32_t D = 0;
        if (C >= '0' && C <= '9')
            D = C - '0';
        else if (C >= 'a' && C <= 'f')
            D = C - 'a' + 10;
        else if (C >= 'A' && C <= 'F')
            D = C - 'A' + 10;
        Result += D * Weight;
        Weight *= 16;
    }
    return int32_t(Result);
}

namespace {

template <class TText, class TChar>
int32_t BaseToIntImpl(TText S, int Base, int& ErrorPos, TChar (*CharOf)(const TText&, int))
{
    ErrorPos = 0;
    uint32_t Result = 0;
    uint32_t Weight = 1;
    if (Base < 2 || Base > 16) {
        if (!S.isEmpty())
            ErrorPos = 1;
        return 0;
    }
    const int Max = BaseDigits[Base - 1];
    while (!S.isEmpty() && ErrorPos == 0) {
        const int C = CharOf(S, int(S.size()) - 1);
        if (C > Max) {
            ErrorPos = int(S.size());
            break;
        }
        const int D = (C <= '9') ? C - '0' : C - 'A' + 10;
        Result += Weight * uint32_t(D);
        Weight *= uint32_t(Base);
        S.chop(1);
    }
    return int32_t(Result);
}

int WideCharAt(const QString& S, int I) { return S[I].unicode(); }
int ByteCharAt(const QByteArray& S, int I) { return static_cast<unsigned char>(S[I]); }

} // namespace

int32_t BaseToInt(const QString& Text, int Base, int& ErrorPos)
{
    return BaseToIntImpl<QString, int>(UpCaseStr(Text), Base, ErrorPos, &WideCharAt);
}

int32_t BaseToIntA(const QByteArray& Text, int Base, int& ErrorPos)
{
    QByteArray Up = Text;
    for (char& C : Up)
        if (C >= 'a' && C <= 'z')
            C = char(C - 'a' + 'A');
    return BaseToIntImpl<QByteArray, int>(Up, Base, ErrorPos, &ByteCharAt);
}

QString IntToBase(uint32_t Value, int Width, int Base, bool ZeroPad)
{
    if (Base < 2 || Base > 16)
        return {};
    QString S;
    do {
        S.prepend(QChar(BaseDigits[Value % uint32_t(Base)]));
        Value /= uint32_t(Base);
    } while (Value != 0);
    if (ZeroPad && S.size() < Width)
        S.prepend(QString(Width - S.size(), QChar('0')));
    return S;
}

bool ExtractLeadingInt(QString& Text, int32_t& Value)
{
    DelLeadingBlanks(Text);
    if (IsBlank(Text))
        return false;
    int I = 0;
    bool Neg = false;
    if (I < Text.size() && Text[I] == '-') {
        Neg = true;
        ++I;
    }
    if (I < Text.size() && Text[I] == '+') {
        Neg = false;
        ++I;
    }
    const int First = I;
    int64_t Acc = 0;
    bool Overflow = false;
    while (I < Text.size() && Text[I] >= '0' && Text[I] <= '9') {
        Acc = Acc * 10 + (Text[I].unicode() - '0');
        if (Acc > int64_t(1) << 32)
            Overflow = true, Acc = int64_t(1) << 32;
        ++I;
    }
    if (I == First)
        return false;
    const int64_t Signed = Neg ? -Acc : Acc;
    if (Overflow || Signed < INT32_MIN || Signed > INT32_MAX)
        return false;
    Value = int32_t(Signed);
    Text.remove(0, I);
    return true;
}

// ---- tokenizers ---------------------------------------------------------------------------

QString ExtractUntil(QString& Text, const QString& Delim)
{
    const int P = Delim.isEmpty() ? -1 : Text.indexOf(Delim);
    QString Token;
    if (P < 0) {
        Token = Text;
        Text.clear();
    } else {
        Token = Text.left(P);
        Text.remove(0, P + Delim.size());
    }
    return Token;
}

namespace {

// Token before the first character of DelimSet; token and delimiter are cut.
QString CutAtFirstOf(QString& Text, const QString& DelimSet, QChar& FoundDelim, QChar NoneFound)
{
    int I = 0;
    while (I < Text.size() && !DelimSet.contains(Text[I]))
        ++I;
    QString Token = Text.left(I);
    if (I < Text.size()) {
        FoundDelim = Text[I];
        Text.remove(0, I + 1);
    } else {
        FoundDelim = NoneFound;
        Text.clear();
    }
    return Token;
}

} // namespace

QString ExtractToken(QString& Text, const QString& DelimSet, QChar& FoundDelim)
{
    return CutAtFirstOf(Text, DelimSet, FoundDelim, QChar(' '));
}

QString ExtractTokenFirstOf(QString& Text, const QString& DelimSet, QChar& FoundDelim)
{
    return CutAtFirstOf(Text, DelimSet, FoundDelim, QChar(0));
}

void ExtractFloat(QString& Text, QChar Delim, double& Value)
{
    DelLeadingBlanks(Text);
    if (Text.isEmpty())
        return;
    const QString Token = ExtractUntil(Text, QString(Delim));
    double V = 0;
    if (jx::platform::TryStrToFloat(Token, V) && std::isfinite(V))
        Value = V;
}

bool ExtractInt(QString& Text, QChar Delim, int32_t& Value)
{
    DelLeadingBlanks(Text);
    if (Text.isEmpty())
        return false;
    const QString Token = ExtractUntil(Text, QString(Delim)).trimmed();
    int V = 0;
    if (!jx::platform::TryStrToInt(Token, V))
        return false;
    Value = V;
    return true;
}

bool ExtractIntA(QByteArray& Text, char Delim, int32_t& Value)
{
    DelLeadingBlanksA(Text);
    if (Text.isEmpty())
        return false;
    const int P = Text.indexOf(Delim);
    QByteArray Token;
    if (P < 0) {
        Token = Text;
        Text.clear();
    } else {
        Token = Text.left(P);
        Text.remove(0, P + 1);
    }
    int V = 0;
    if (!jx::platform::TryStrToInt(QString::fromLatin1(TrimA(Token)), V))
        return false;
    Value = V;
    return true;
}

bool ExtractChar(QString& Text, QChar& Ch)
{
    DelLeadingBlanks(Text);
    if (Text.isEmpty())
        return false;
    Ch = Text[0];
    Text.remove(0, 1);
    return true;
}

// ---- integers as text, alignment ---------------------------------------------------------

QString IntToStrWidth(int64_t Value, int Width)
{
    QString S = QString::number(Value);
    if (S.size() < Width)
        S.prepend(QString(Width - S.size(), QChar(' ')));
    return S;
}

QString IntToStrRight(int64_t Value, int Width)
{
    return AlignStr(IntToStrWidth(Value, Width), Width, 1);
}

QString AlignStr(const QString& Text, int Width, int Mode)
{
    if (Width <= 0)
        return {};
    QString S = Text.left(Width);
    const int Gap = Width - int(S.size());
    switch (Mode) {
    case 0: S.append(QString(Gap, QChar(' '))); break;
    case 1: S.prepend(QString(Gap, QChar(' '))); break;
    case 2: {
        const int Front = (Gap + 1) / 2;
        S = QString(Front, QChar(' ')) + S + QString(Gap - Front, QChar(' '));
        break;
    }
    default: break;
    }
    return S;
}

QString IntArrayToStr(const QVector<int32_t>& Values)
{
    QStringList L;
    L.reserve(Values.size());
    for (int32_t V : Values)
        L << QString::number(V);
    return L.join(',');
}

// ---- characters and texts ----------------------------------------------------------------

QChar UpCaseChar(QChar Ch)
{
    const ushort C = Ch.unicode();
    if (C >= 'a' && C <= 'z')
        return QChar(C - 'a' + 'A');
    switch (C) {
    case 0x0081: return QChar(0x0161);
    case 0x0160: return QChar('E');
    case 0x02C6: return QChar('E');
    case 0x201A: return QChar('E');
    case 0x201D: return QChar(0x2122);
    case 0x201E: return QChar(0x017D);
    case 0x2026: return QChar('A');
    default: return Ch;
    }
}

QString UpCaseStr(const QString& Text)
{
    QString S = Text;
    for (QChar& C : S)
        C = UpCaseChar(C);
    return S;
}

QString RemoveChar(const QString& Text, QChar Ch)
{
    QString S = Text;
    S.remove(Ch);
    return S;
}

void RemoveCharA(QByteArray& Text, char Ch)
{
    Text.replace(QByteArray(1, Ch), QByteArray());
}

namespace {

// Leading / trailing U+0020 blanks of a wide or an 8-bit text.
template <class TText>
void CutLeadingBlanks(TText& Text)
{
    int I = 0;
    while (I < Text.size() && Text[I] == ' ')
        ++I;
    Text.remove(0, I);
}

template <class TText>
void CutTrailingBlanks(TText& Text)
{
    int N = int(Text.size());
    while (N > 0 && Text[N - 1] == ' ')
        --N;
    Text.truncate(N);
}

} // namespace

void DelLeadingBlanks(QString& Text) { CutLeadingBlanks(Text); }
void DelTrailingBlanks(QString& Text) { CutTrailingBlanks(Text); }
void DelLeadingBlanksA(QByteArray& Text) { CutLeadingBlanks(Text); }
void DelTrailingBlanksA(QByteArray& Text) { CutTrailingBlanks(Text); }

QByteArray TrimA(const QByteArray& Text)
{
    int B = 0;
    int E = Text.size();
    while (B < E && static_cast<unsigned char>(Text[B]) <= ' ')
        ++B;
    while (E > B && static_cast<unsigned char>(Text[E - 1]) <= ' ')
        --E;
    return Text.mid(B, E - B);
}

bool IsBlank(const QString& Text)
{
    for (QChar C : Text)
        if (C.unicode() > 0x20)
            return false;
    return true;
}

bool IsBlankStr(const QString& Text) { return IsBlank(Text); }

bool IsBlankA(const QByteArray& Text) { return TrimA(Text).isEmpty(); }

int LastPos(const QString& SubStr, const QString& Text)
{
    if (SubStr.isEmpty())
        return 0;
    return int(Text.lastIndexOf(SubStr)) + 1;
}

QString EscapeStr(const QString& Text)
{
    QString R;
    R.reserve(Text.size());
    for (QChar C : Text) {
        switch (C.unicode()) {
        case '\t': R += QStringLiteral("\\t"); break;
        case '\n': R += QStringLiteral("\\n"); break;
        case '\r': R += QStringLiteral("\\r"); break;
        case '\\': R += QStringLiteral("\\\\"); break;
        default:
            if (C.unicode() >= 0x20)
                R += C;
            break;
        }
    }
    return R;
}

QString UnescapeStr(const QString& Text)
{
    QString R;
    R.reserve(Text.size());
    for (int I = 0; I < Text.size(); ++I) {
        const QChar C = Text[I];
        if (C != '\\') {
            R += C;
            continue;
        }
        if (I + 1 >= Text.size())
            break;  // a backslash at the end is dropped
        const QChar N = Text[++I];
        switch (N.unicode()) {
        case '\\': R += QChar('\\'); break;
        case 'n': R += QChar('\n'); break;
        case 'r': R += QChar('\r'); break;
        case 't': R += QChar('\t'); break;
        default:
            R += C;
            R += N;
            break;
        }
    }
    return R;
}

QStringList SplitCsvLine(const QString& Line, QChar Sep)
{
    QStringList F;
    int i = 0;
    const int N = Line.size();
    while (i < N) {
        QString Field;
        if (Line[i] == '"') {
            ++i;
            while (i < N) {
                if (Line[i] == '"') {
                    if (i + 1 < N && Line[i + 1] == '"') {
                        Field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                Field += Line[i++];
            }
            while (i < N && Line[i] != Sep)
                ++i;
        } else {
            while (i < N && Line[i] != Sep)
                Field += Line[i++];
        }
        F << UnescapeStr(Field);
        if (i < N)
            ++i; // the separator
    }
    return F;
}

QString CsvField(const QString& Text, QChar Sep)
{
    QString E = EscapeStr(Text);
    if (E.contains(Sep) || E.contains(u'"')) {
        E.replace(u'"', QStringLiteral("\"\""));
        E = u'"' + E + u'"';
    }
    return E;
}

QString IncTrailingNumber(const QString& Text)
{
    if (Text.isEmpty())
        return Text;
    int B = Text.size();
    while (B > 0 && Text[B - 1] >= '0' && Text[B - 1] <= '9')
        --B;
    if (B == Text.size())
        return Text + QStringLiteral("1");
    // The number loses its leading zeros; numbers of any length are counted
    // up digit by digit, so a long run of digits cannot overflow.
    QString Digits = Text.mid(B);
    int Z = 0;
    while (Z + 1 < Digits.size() && Digits[Z] == '0')
        ++Z;
    Digits.remove(0, Z);
    int I = Digits.size() - 1;
    while (I >= 0 && Digits[I] == '9') {
        Digits[I] = '0';
        --I;
    }
    if (I < 0)
        Digits.prepend('1');
    else
        Digits[I] = QChar(Digits[I].unicode() + 1);
    return Text.left(B) + Digits;
}

// ---- file-name pieces ----------------------------------------------------------------------

int LastPathDelimiter(const QString& Path)
{
    for (int I = Path.size() - 1; I >= 0; --I)
        if (Path[I] == '\\' || Path[I] == '/')
            return I;
    return -1;
}

QString ExtractFilePathPart(const QString& Path)
{
    return Path.left(LastPathDelimiter(Path) + 1);
}

QString ExtractFileNamePart(const QString& Path)
{
    return Path.mid(LastPathDelimiter(Path) + 1);
}

QString ExtractFileExtPart(const QString& Path)
{
    const QString Name = ExtractFileNamePart(Path);
    const int P = Name.lastIndexOf('.');
    return P < 0 ? QString() : Name.mid(P);
}

QString ExtractFileNameNoExt(const QString& FileName)
{
    const QString Name = ExtractFileNamePart(FileName);
    const QString Ext = ExtractFileExtPart(FileName);
    if (Ext.isEmpty())
        return Name;
    return Name.left(Name.indexOf(Ext));
}

QString ReplaceFileName(const QString& Path, const QString& NewBaseName)
{
    return ExtractFilePathPart(Path) + NewBaseName + ExtractFileExtPart(Path);
}

} // namespace jx::foundation
