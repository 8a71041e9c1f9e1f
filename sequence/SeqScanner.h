#pragma once
// Lexical scanner of the script language: reads 8-bit source text and yields
// symbols; keeps all names in one length-prefixed symbol buffer.
#include "sequence/SeqMemo.h"
#include "sequence/SeqTypes.h"
#include "sequence/SymbolScan.h"

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <array>
#include <functional>

namespace jx::sequence {

using TOnErrorEvent = std::function<void(void* Sender, QPoint APos, int AnError, const QString& ErrorText)>;

class TSeqScanner {
public:
    static constexpr int BufSize = 8192;
    static constexpr int MaxKeys = 58;

    TSeqScanner();
    ~TSeqScanner() = default;

    void Reset();
    // Opens a source file; false when it cannot be read.
    bool OpenSourceFile(const QString& FileName);
    // Takes the source from memory (used for tests and generated text).
    void OpenSourceText(const QByteArray& Source);
    void CloseSourceFile();

    void GetSym();
    QByteArray GetIdent(int Pos) const;
    // Writes Name at idPos without keeping it; false (error 35) when it does not fit.
    bool AddToBuffer(const QByteArray& Name);
    // Keeps the name at idPos; false when the buffer is full.
    bool KeepId();
    int Diff(int Pos1, int Pos2) const;
    void Error(int Code) { ErrorCode = Code; }
    void Mark(int n, const QString& Text);
    void SetMemo(TSeqMemo* AMemo);
    TSeqMemo* Memo() const { return FMemo; }

    // Scanner state.
    int ch = ' ';
    int prevCh = -1;
    Symboltype sym = NoSym;
    int32_t intVal = 0;
    double reVal = 0.0;
    QByteArray sVal;
    int idPos = 0;
    int id1 = 0;
    std::array<uint8_t, BufSize + 260> buf {};
    struct TKey { Symboltype Sym; int Pos; };
    std::array<TKey, MaxKeys> KeyTab {};
    int lastKey = 0;
    int Line = 1;
    int Colum = 1;
    int NrOfChar = 0;
    int ErrorPos = 0;
    int ErrorCode = 0;
    int SymLine = 1;          // line on which the current symbol started
    bool Overflow = false;    // the last identifier did not fit the buffer
    QString lastError;
    QString ErrorAnsiString;
    bool IsUpcase = true;
    bool Quite = false;
    TOnErrorEvent FOnError;

    // The dialect of the shared symbol grammar (sequence/SymbolScan.h).
    static constexpr bool HexNumbers = true;
    static constexpr bool LineComments = true;
    static constexpr const char* RealTypeWord = "DOUBLE";

private:
    template <class S> friend void ScanSymbol(S&);
    bool AtEnd() const { return ch < 0; }
    void SymbolStarts() { SymLine = Line; }
    void NextCh();
    void ReadIdent();
    void ReadNumber(bool Hex);
    void ReadString(int Quote);
    int FindKey(int Pos) const;
    void EnterKeyword(const char* Word, Symboltype Sym);

    QByteArray FSrc;
    int FSrcPos = 0;
    TSeqMemo* FMemo = nullptr;
};

} // namespace jx::sequence
