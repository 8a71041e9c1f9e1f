#pragma once
// The symbol grammar of the script language, read by both of its scanners:
// the script scanner (TSeqScanner, 8-bit source) and the formula scanner of
// the measurement list's cells (jx::views::formula::TSeqScanner, 16-bit
// text). Both skip the same white space and comments and know the same
// operators and keywords; they differ only in how a character is fetched and
// in the readers of names, numbers and strings, which each scanner brings.
#include "sequence/SeqTypes.h"

namespace jx::sequence {

inline bool IsNameLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool IsDecDigit(int c) { return c >= '0' && c <= '9'; }

// The keywords; the word of the real type is "DOUBLE" in the scripts and
// "REAL" in the cell formulas (RealTypeWord of the dialect).
struct TKeyword { const char* Word; Symboltype Sym; };
inline constexpr TKeyword Keywords[] = {
    {"CONST", ConstDecl}, {"VAR", VarDecl}, {"ARRAY", ArraySym}, {"BEGIN", BeginSym},
    {"StartSequence", StartSeq}, {"EndSequence", EndSeq}, {"NOT", NotSym}, {"OR", OrSym},
    {"AND", AndSym}, {"END", EndSym}, {"MOD", ModSym}, {"IF", IfSym}, {"THEN", ThenSym},
    {"ELSIF", ElsIfSym}, {"ELSE", ElseSym}, {"WHILE", WhileSym}, {"DO", DoSym}, {"TO", ToSym},
    {"REPEAT", RepSym}, {"UNTIL", UntSym}, {"FOR", ForSym}, {"TIMES", Times},
    {"BOOLEAN", BoolSym}, {nullptr, DoubleSym}, {"INTEGER", IntSym}, {"STRING", StrSym},
    {"CASE", CaseSym}, {"OF", OfSym}, {"TEXT", Texttype}, {"PARAMETER", ParDecl},
    {"PROCEDURE", ProcSym}, {"PROGRAM", PrgSym}, {"FUNCTION", FuncSym}};

// The word of a keyword in a dialect (the real type's word filled in).
template <class TDialect>
constexpr const char* KeywordText(const TKeyword& K)
{
    return K.Word ? K.Word : TDialect::RealTypeWord;
}

// Reads one symbol into S.sym. S provides:
//   int ch; Symboltype sym;          the current character and the symbol
//   bool AtEnd() const;              the text is used up
//   void NextCh();
//   void SymbolStarts();             called where a symbol's first character stands
//   void ReadIdent(); void ReadNumber(bool Hex); void ReadString(int Quote);
//   static constexpr bool HexNumbers;   "$1F" is a number; else "$" starts
//                                        nothing and is left unread
//   static constexpr bool LineComments; "//" comments to the line end; else
//                                        "/" is always the division
template <class S>
void ScanSymbol(S& s)
{
    for (;;) {
        while (!s.AtEnd() && s.ch <= 32)
            s.NextCh();
        s.SymbolStarts();
        if (s.AtEnd()) {
            s.sym = eof;
            return;
        }
        if (IsNameLetter(s.ch)) { s.ReadIdent(); return; }
        if (IsDecDigit(s.ch)) { s.ReadNumber(false); return; }
        switch (s.ch) {
        case '$':
            if constexpr (S::HexNumbers) {
                s.NextCh();
                s.ReadNumber(true);
            } else {
                s.sym = NoSym;
            }
            return;
        case '\'': case '"': s.ReadString(s.ch); return;
        case '{':
            while (!s.AtEnd() && s.ch != '}') s.NextCh();
            s.NextCh();
            continue;
        case '(':
            s.NextCh();
            if (s.ch == '*') {
                s.NextCh();
                int last = 0;
                while (!s.AtEnd() && !(last == '*' && s.ch == ')')) { last = s.ch; s.NextCh(); }
                s.NextCh();
                continue;
            }
            s.sym = LParen;
            return;
        case '/':
            s.NextCh();
            if constexpr (S::LineComments) {
                if (s.ch == '/') {
                    while (!s.AtEnd() && s.ch != '\n') s.NextCh();
                    continue;
                }
            }
            s.sym = DivSym;
            return;
        case ':':
            s.NextCh();
            if (s.ch == '=') { s.NextCh(); s.sym = Becomes; } else s.sym = DoublePoint;
            return;
        case '<':
            s.NextCh();
            if (s.ch == '=') { s.NextCh(); s.sym = LEq; }
            else if (s.ch == '>') { s.NextCh(); s.sym = NEq; }
            else s.sym = Lss;
            return;
        case '>':
            s.NextCh();
            if (s.ch == '=') { s.NextCh(); s.sym = GEq; } else s.sym = Gtr;
            return;
        case '.':
            s.NextCh();
            if (s.ch == '.') { s.NextCh(); s.sym = TwoPoint; } else s.sym = Pointtype;
            return;
        default: break;
        }
        switch (s.ch) {
        case '=': s.sym = Eql; break;
        case ')': s.sym = RParen; break;
        case '*': s.sym = MulSym; break;
        case '+': s.sym = Plus; break;
        case ',': s.sym = Comma; break;
        case '-': s.sym = Minus; break;
        case ';': s.sym = Semicolon; break;
        case '[': s.sym = LBrackets; break;
        case ']': s.sym = RBrackets; break;
        default: s.sym = NoSym; break;
        }
        s.NextCh();
        return;
    }
}

} // namespace jx::sequence
