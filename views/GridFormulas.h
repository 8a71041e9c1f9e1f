#pragma once
// Formula cells of the measurement list: a small RPN calculator (THPCalc),
// the wide-character formula scanner and the recursive-descent parser
// (TGridParser) that evaluates one formula for one cell of a string grid.
#include "sequence/SymbolScan.h"

#include <QString>

#include <array>
#include <cstdint>
#include <random>

namespace jx::touchui {
class TFStringGrid;
}

namespace jx::views {

// ---------------------------------------------------------------- calculator
enum THPMode { hpFix, hpSci, hpEng };
enum THPTrigMode { hpDeg, hpRad, hpGrad };
enum THPOperation {
    hpAdd, hpSub, hpMul, hpDiv, hpEnter, hpPwr, hpPwr10, hpInv, hpSin, hpInvSin,
    hpCos, hpInvCos, hpTan, hpInvTan, hpExc, hpLn, hpLog10, hpCHS, hpExp, hpSqr,
    hpAbs, hpInt, hpFrac, hpSqrt, hpStackDown, hpStackUp, hpLastX, hpRandom, hpToRad, hpToDeg,
    hpFact, hpPC, hpdPC, hpToPol, hpToRect, hpToHMS, hpToH
};
inline constexpr int HPOperationCount = 37;

// Four-level stack (X, Y, Z, T) in the manner of a pocket calculator. It never
// throws: a division by zero sets "Divide by 0", any non-finite result sets
// "Overflow" and pushes nothing.
class THPCalc {
public:
    THPCalc();

    void Push(double x);
    double Pop();
    void ExecOp(THPOperation AnOp);
    // Text of X by Mode, or the pending error text (which is cleared then).
    QString Display();
    // Empties the stack (all levels 0) and the error.
    void Clear();

    double X() const { return Stack[0]; }
    double Y() const { return Stack[1]; }
    double Z() const { return Stack[2]; }
    double T() const { return Stack[3]; }
    const QString& Error() const { return FError; }

    std::array<double, 4> Stack {};
    std::array<double, 10> Reg {};
    double LastX = 0;
    bool Input = true;
    THPMode Mode = hpFix;
    THPTrigMode TrigMode = hpDeg;
    int FixLen = 9;

private:
    double ToRadians(double A) const;
    double FromRadians(double A) const;
    // Pushes V when finite, otherwise sets "Overflow".
    void PushResult(double V);

    QString FError;
    std::mt19937_64 FRandom;
};

// ---------------------------------------------------------------- scanner
namespace formula {

// The symbols are the script language's; its real-type keyword reads "REAL"
// in a formula.
using SymbolType = jx::sequence::Symboltype;
using enum jx::sequence::Symboltype;
inline constexpr SymbolType RealSym = jx::sequence::DoubleSym;

// Scanner of the formula texts: the script language's symbol grammar
// (sequence/SymbolScan.h) read from a text with 16-bit characters. An
// identifier may hold "$" after its first character ("C$"), a number's
// exponent may carry "+"; "/" is always the division and "$" starts nothing.
class TSeqScanner {
public:
    static constexpr int BufSize = 8192; // longest identifier, number or string

    void Reset();
    void SetSource(const QString& AText);
    bool OpenSourceFile(const QString& FileName);
    void GetSym();

    QString Source;
    int ch = ' ';              // current character, 0 when the text is used up
    SymbolType sym = NoSym;
    QString Id;                // the identifier, upper-cased
    int32_t intVal = 0;
    double reVal = 0;
    QString sVal;
    bool Overflow = false;     // the last symbol did not fit the buffer
    bool BadNumber = false;    // the last number did not read

    // The dialect of the shared symbol grammar.
    static constexpr bool HexNumbers = false;
    static constexpr bool LineComments = false;
    static constexpr const char* RealTypeWord = "REAL";

private:
    template <class S> friend void jx::sequence::ScanSymbol(S&);
    bool AtEnd() const { return ch == 0; }
    void SymbolStarts() {}
    void NextCh();
    void ReadIdent();
    void ReadNumber(bool Hex);
    void ReadString(int Quote);
    int FPos = 0;
};

} // namespace formula

// ---------------------------------------------------------------- parser
// Evaluates a formula ("=" expression) for one cell of a string grid. Cells
// are referenced relatively as C[dc,dr] or absolutely as C$[c,r].
class TGridParser {
public:
    TGridParser() = default;

    void SetDataSource(const jx::touchui::TFStringGrid* AGrid) { FDataSource = AGrid; }
    const jx::touchui::TFStringGrid* DataSource() const { return FDataSource; }
    int ErrorCode() const { return FErrorCode; }

    void Parse(const QString& Text, int col, int row);
    double Result() const { return HP.X(); }
    // The text of an error code; for 10 (or any unknown code) the
    // calculator's error of the last evaluation.
    QString ErrorText(int ACode) const;

    formula::TSeqScanner Scanner;
    THPCalc HP;

private:
    void Expression();
    void Simple();
    void Term();
    void Factor();
    void CellRef();
    bool ReadSignedInt(int64_t& V);
    void Exec(THPOperation AnOp);
    void SetError(int ACode) { if (FErrorCode == 0) FErrorCode = ACode; }

    const jx::touchui::TFStringGrid* FDataSource = nullptr;
    int FErrorCode = 0;
    QString FCalcError;
    int FCol = 0, FRow = 0;
};

} // namespace jx::views
