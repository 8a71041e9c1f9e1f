#include "views/GridFormulas.h"

#include "foundation/StrTools.h"
#include "platform/DelphiFormat.h"
#include "touchui/GridCells.h"
#include "touchui/FStringGrid.h"

#include <QFile>
#include <QStringDecoder>
#include <cmath>
#include <limits>

namespace jx::views {

namespace {
constexpr double DegToRad = 0.017453292519943295769;
constexpr double RadToDeg = 57.295779513082320877;
constexpr double GradToRad = 0.015707963267948966192;
constexpr double RadToGrad = 63.661977236758134305;
const QString SDivideBy0 = QStringLiteral("Divide by 0");
const QString SOverflow = QStringLiteral("Overflow");
} // namespace

// ================================================================ THPCalc

THPCalc::THPCalc() : FRandom(std::random_device {}()) {}

void THPCalc::Clear()
{
    Stack.fill(0);
    FError.clear();
}

void THPCalc::Push(double x)
{
    Stack[3] = Stack[2];
    Stack[2] = Stack[1];
    Stack[1] = Stack[0];
    Stack[0] = x;
    Input = true;
}

double THPCalc::Pop()
{
    const double R = Stack[0];
    Stack[0] = Stack[1];
    Stack[1] = Stack[2];
    Stack[2] = Stack[3];
    return R;
}

double THPCalc::ToRadians(double A) const
{
    return TrigMode == hpDeg ? A * DegToRad : TrigMode == hpGrad ? A * GradToRad : A;
}

double THPCalc::FromRadians(double A) const
{
    return TrigMode == hpDeg ? A * RadToDeg : TrigMode == hpGrad ? A * RadToGrad : A;
}

void THPCalc::PushResult(double V)
{
    if (std::isfinite(V))
        Push(V);
    else
        FError = SOverflow;
}

void THPCalc::ExecOp(THPOperation AnOp)
{
    FError.clear();
    if (AnOp != hpLastX)
        LastX = Stack[0];
    auto Unary = [this](auto F) { PushResult(F(Pop())); };
    auto Binary = [this](auto F) {
        const double x = Pop();
        const double y = Pop();
        PushResult(F(x, y));
    };
    switch (AnOp) {
    case hpAdd: Binary([](double x, double y) { return y + x; }); break;
    case hpSub: Binary([](double x, double y) { return y - x; }); break;
    case hpMul: Binary([](double x, double y) { return y * x; }); break;
    case hpDiv: {
        const double x = Pop();
        const double y = Pop();
        if (x == 0)
            FError = SDivideBy0;
        else
            PushResult(y / x);
        break;
    }
    case hpEnter: PushResult(Stack[0]); break;
    case hpPwr: Binary([](double x, double y) { return std::pow(y, x); }); break;
    case hpPwr10: Unary([](double x) { return std::pow(10.0, x); }); break;
    case hpInv: {
        const double x = Pop();
        if (x == 0)
            FError = SDivideBy0;
        else
            PushResult(1 / x);
        break;
    }
    case hpSin: Unary([this](double x) { return std::sin(ToRadians(x)); }); break;
    case hpInvSin: Unary([this](double x) { return FromRadians(std::asin(x)); }); break;
    case hpCos: Unary([this](double x) { return std::cos(ToRadians(x)); }); break;
    case hpInvCos: Unary([this](double x) { return FromRadians(std::acos(x)); }); break;
    case hpTan: Unary([this](double x) { return std::tan(ToRadians(x)); }); break;
    case hpInvTan: Unary([this](double x) { return FromRadians(std::atan(x)); }); break;
    case hpExc: {
        const double x = Pop();
        const double y = Pop();
        Push(x);
        Push(y);
        break;
    }
    case hpLn: {
        const double x = Pop();
        if (x == 0)
            FError = QStringLiteral("ln(0)");
        else
            PushResult(std::log(x));
        break;
    }
    case hpLog10: {
        const double x = Pop();
        if (x == 0)
            FError = QStringLiteral("log(0)");
        else
            PushResult(std::log10(x));
        break;
    }
    case hpCHS: Unary([](double x) { return -x; }); break;
    case hpExp: Unary([](double x) { return std::exp(x); }); break;
    case hpSqr: Unary([](double x) { return x * x; }); break;
    case hpAbs: Unary([](double x) { return std::fabs(x); }); break;
    case hpInt: Unary([](double x) { return std::trunc(x); }); break;
    case hpFrac: Unary([](double x) { return x - std::trunc(x); }); break;
    case hpSqrt: Unary([](double x) { return std::sqrt(x); }); break;
    case hpStackDown: {
        const double x = Pop();
        Stack[3] = x;
        break;
    }
    case hpStackUp: Push(Stack[3]); break;
    case hpLastX: Push(LastX); break;
    case hpRandom: Push(std::uniform_real_distribution<double>(0.0, 1.0)(FRandom)); break;
    case hpToRad: Unary([](double x) { return x * DegToRad; }); break;
    case hpToDeg: Unary([](double x) { return x * RadToDeg; }); break;
    case hpFact: Pop(); break;
    case hpPC: {
        const double x = Pop();
        PushResult(x * 0.01 * Stack[0]);
        break;
    }
    case hpdPC: {
        const double x = Pop();
        const double y = Pop();
        if (y == 0)
            FError = SDivideBy0;
        else
            PushResult((x - y) / y * 100);
        break;
    }
    case hpToPol: {
        const double x = Pop();
        const double y = Pop();
        PushResult(FromRadians(std::atan2(y, x)));
        PushResult(std::sqrt(y * y + x * x));
        break;
    }
    case hpToRect: {
        const double x = Pop();
        const double y = ToRadians(Pop());
        PushResult(x * std::sin(y));
        PushResult(x * std::cos(y));
        break;
    }
    case hpToHMS: {
        const double x = Pop();
        const double H = std::trunc(x);
        const double MinTotal = (x - H) * 60;
        // A hair above the exact value keeps 1.5 h from reading as 29.999.. min.
        const double M = std::trunc(MinTotal + 1e-9);
        const double S = std::max(0.0, (MinTotal - M) * 60);
        PushResult(H + M / 100 + S / 10000);
        break;
    }
    case hpToH: {
        const double x = Pop();
        const double H = std::trunc(x);
        const double MM = (x - H) * 100;
        const double M = std::trunc(MM + 1e-9);
        const double S = std::max(0.0, (MM - M) * 100);
        PushResult(H + M / 60 + S / 3600);
        break;
    }
    }
    Input = true;
}

QString THPCalc::Display()
{
    if (!FError.isEmpty()) {
        QString E = FError;
        FError.clear();
        return E;
    }
    const double X = Stack[0];
    const QString FixFmt = jx::platform::Format(QStringLiteral("%%.%df"), {FixLen});
    const QString SciFmt = jx::platform::Format(QStringLiteral("%%.%de"), {FixLen});
    switch (Mode) {
    case hpFix: {
        const double L = X == 0 ? 0 : std::log10(std::fabs(X));
        return jx::platform::Format(X == 0 || (L > -12 && L < 12) ? FixFmt : SciFmt, {X});
    }
    case hpSci:
        return jx::platform::Format(SciFmt, {X});
    case hpEng: {
        const int E = X == 0 ? 0 : 3 * int(std::floor(std::log10(std::fabs(X)) / 3));
        QString S = jx::platform::Format(FixFmt, {X / std::pow(10.0, E)});
        if (S.size() >= 12 && S[11] == QLatin1Char('.'))
            S.chop(1);
        return S + QLatin1Char('E') + QString::number(E);
    }
    }
    return QString();
}

// ================================================================ scanner

namespace formula {

using jx::sequence::IsDecDigit;
using jx::sequence::IsNameLetter;

void TSeqScanner::Reset()
{
    FPos = 0;
    ch = ' ';
    sym = NoSym;
    Id.clear();
    sVal.clear();
    intVal = 0;
    reVal = 0;
    Overflow = false;
    BadNumber = false;
}

void TSeqScanner::SetSource(const QString& AText)
{
    Source = AText;
    Reset();
}

bool TSeqScanner::OpenSourceFile(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        return false;
    const QByteArray B = F.readAll();
    auto Dec = QStringDecoder::decoderForHtml(B); // honours a byte-order mark, else UTF-8
    SetSource(Dec.isValid() ? QString(Dec.decode(B)) : QString::fromUtf8(B));
    return true;
}

void TSeqScanner::NextCh()
{
    ch = FPos < Source.size() ? Source[FPos++].unicode() : 0;
}

void TSeqScanner::ReadIdent()
{
    Id.clear();
    Overflow = false;
    while (IsNameLetter(ch) || IsDecDigit(ch) || ch == '$') {
        if (Id.size() < BufSize)
            Id += QChar(ch).toUpper();
        else
            Overflow = true;
        NextCh();
    }
    sym = Ident;
    for (const jx::sequence::TKeyword& K : jx::sequence::Keywords)
        if (Id.compare(QLatin1String(jx::sequence::KeywordText<TSeqScanner>(K)), Qt::CaseInsensitive) == 0) {
            sym = K.Sym;
            break;
        }
}

void TSeqScanner::ReadNumber(bool)
{
    QString T;
    bool Dot = false, Exp = false;
    Overflow = false;
    BadNumber = false;
    for (;;) {
        const QChar C = QChar(ch).toUpper();
        bool Take = false;
        if (IsDecDigit(ch))
            Take = true;
        else if (C == QLatin1Char('.') && !Dot && !Exp)
            Take = Dot = true;
        else if (C == QLatin1Char('E') && !Exp)
            Take = Exp = true;
        else if ((ch == '-' || ch == '+') && T.endsWith(QLatin1Char('E')))
            Take = true;
        if (!Take)
            break;
        if (T.size() < BufSize)
            T += C;
        else
            Overflow = true;
        NextCh();
    }
    intVal = 0;
    reVal = 0;
    bool Ok = false;
    if (!Dot && !Exp) {
        const qint64 V = T.size() <= 10 ? T.toLongLong(&Ok) : 0;
        if (Ok && V <= std::numeric_limits<int32_t>::max()) {
            intVal = int32_t(V);
            sym = IntNum;
            return;
        }
    }
    const double D = T.toDouble(&Ok);
    sym = ReNum;
    if (Ok && std::isfinite(D))
        reVal = D;
    else
        BadNumber = true;
}

void TSeqScanner::ReadString(int Quote)
{
    sVal.clear();
    Overflow = false;
    NextCh();
    sym = StrConst;
    while (ch != 0 && ch != Quote) {
        if (sVal.size() < BufSize)
            sVal += QChar(ch);
        else
            Overflow = true;
        NextCh();
    }
    if (ch != 0)
        NextCh();
}

void TSeqScanner::GetSym()
{
    jx::sequence::ScanSymbol(*this);
}

} // namespace formula

// ================================================================ parser

using namespace formula;

QString TGridParser::ErrorText(int ACode) const
{
    static const char* const Texts[] = {
        nullptr, "Wrong Identifier", "Right Paranthesis missing", "Error in Expression", "Operation not possible",
        "Right Brackets missing", "Data Source not assigned", "Column out of Range", "Row out of Range",
        "Equal sign missing", nullptr, "Double expected"};
    if (ACode >= 1 && ACode <= 11 && Texts[ACode])
        return QString::fromLatin1(Texts[ACode]);
    return FCalcError;
}

void TGridParser::Exec(THPOperation AnOp)
{
    HP.ExecOp(AnOp);
    // A calculator error of any step is the formula's error, even when a
    // later operation would clear it.
    if (!HP.Error().isEmpty()) {
        FCalcError = HP.Error();
        SetError(10);
    }
}

void TGridParser::Parse(const QString& Text, int col, int row)
{
    FCol = col;
    FRow = row;
    FErrorCode = 0;
    FCalcError.clear();
    HP.Clear();
    Scanner.SetSource(Text);
    Scanner.GetSym();
    if (Scanner.sym != Eql) {
        SetError(9);
        return;
    }
    Scanner.GetSym();
    Expression();
    // Anything left after a complete expression is not part of a formula.
    if (FErrorCode == 0 && Scanner.sym != eof)
        SetError(3);
}

void TGridParser::Expression()
{
    Simple();
    if (FErrorCode)
        return;
    const SymbolType Rel = Scanner.sym;
    if (Rel != Eql && Rel != NEq && Rel != Lss && Rel != LEq && Rel != Gtr && Rel != GEq)
        return;
    Scanner.GetSym();
    Simple();
    if (FErrorCode)
        return;
    const double b = HP.Pop();
    const double a = HP.Pop();
    bool R = false;
    switch (Rel) {
    case Eql: R = a == b; break;
    case NEq: R = a != b; break;
    case Lss: R = a < b; break;
    case LEq: R = a <= b; break;
    case Gtr: R = a > b; break;
    default: R = a >= b; break;
    }
    HP.Push(R ? 1 : 0);
}

void TGridParser::Simple()
{
    const SymbolType Sign = Scanner.sym;
    if (Sign == Plus || Sign == Minus)
        Scanner.GetSym();
    Term();
    if (FErrorCode)
        return;
    if (Sign == Minus)
        Exec(hpCHS);
    while (!FErrorCode && (Scanner.sym == Plus || Scanner.sym == Minus || Scanner.sym == OrSym)) {
        const SymbolType Op = Scanner.sym;
        if (Op == OrSym) {
            SetError(4);
            return;
        }
        Scanner.GetSym();
        Term();
        if (FErrorCode)
            return;
        Exec(Op == Plus ? hpAdd : hpSub);
    }
}

void TGridParser::Term()
{
    Factor();
    while (!FErrorCode
           && (Scanner.sym == MulSym || Scanner.sym == DivSym || Scanner.sym == AndSym || Scanner.sym == ModSym)) {
        const SymbolType Op = Scanner.sym;
        if (Op == AndSym || Op == ModSym) {
            SetError(4);
            return;
        }
        Scanner.GetSym();
        Factor();
        if (FErrorCode)
            return;
        Exec(Op == MulSym ? hpMul : hpDiv);
    }
}

void TGridParser::Factor()
{
    if (Scanner.Overflow) {
        SetError(3);
        return;
    }
    switch (Scanner.sym) {
    case IntNum:
        HP.Push(double(Scanner.intVal));
        Scanner.GetSym();
        break;
    case ReNum:
        if (Scanner.BadNumber) {
            SetError(3);
            return;
        }
        HP.Push(Scanner.reVal);
        Scanner.GetSym();
        break;
    case LParen:
        Scanner.GetSym();
        Expression();
        if (FErrorCode)
            return;
        if (Scanner.sym != RParen) {
            SetError(2);
            return;
        }
        Scanner.GetSym();
        break;
    case NotSym: {
        Scanner.GetSym();
        Factor();
        if (FErrorCode)
            return;
        HP.Push(HP.Pop() == 0 ? 1 : 0);
        break;
    }
    case Ident:
        if (Scanner.Id == QLatin1String("C") || Scanner.Id == QLatin1String("C$"))
            CellRef();
        else
            SetError(1);
        break;
    default:
        SetError(3);
        break;
    }
}

bool TGridParser::ReadSignedInt(int64_t& V)
{
    bool Neg = false;
    if (Scanner.sym == Plus || Scanner.sym == Minus) {
        Neg = Scanner.sym == Minus;
        Scanner.GetSym();
    }
    if (Scanner.sym != IntNum || Scanner.Overflow)
        return false;
    V = Neg ? -int64_t(Scanner.intVal) : int64_t(Scanner.intVal);
    Scanner.GetSym();
    return true;
}

void TGridParser::CellRef()
{
    const bool Absolute = Scanner.Id.endsWith(QLatin1Char('$'));
    Scanner.GetSym();
    int64_t C = 0, R = 0;
    if (Scanner.sym != LBrackets) {
        SetError(3);
        return;
    }
    Scanner.GetSym();
    if (!ReadSignedInt(C) || Scanner.sym != Comma) {
        SetError(3);
        return;
    }
    Scanner.GetSym();
    if (!ReadSignedInt(R)) {
        SetError(3);
        return;
    }
    if (!FDataSource) {
        SetError(6);
        return;
    }
    // 64-bit sums: an offset near the integer limits cannot wrap into the grid.
    if (!Absolute) {
        C += FCol;
        R += FRow;
    }
    double V = 0;
    if (C >= 0 && C < FDataSource->ColCount() && R >= 1 && R < FDataSource->RowCount()) {
        if (!jx::touchui::GridCellToFloat(FDataSource->Cells(int(C), int(R)), V)) {
            V = 0;
            SetError(11);
        }
    } else {
        SetError(7);
    }
    HP.Push(V);
    if (FErrorCode)
        return;
    if (Scanner.sym != RBrackets) {
        SetError(5);
        return;
    }
    Scanner.GetSym();
}

} // namespace jx::views
