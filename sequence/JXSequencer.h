#pragma once
// TJXSequencer: the measurement program's script host. It owns one compiler
// and one interpreter for the program's life, compiles a sequence's script
// source (or loads its code and definition files when they are newer than
// the source), runs the main block and single row procedures, and offers the
// program's own commands to the scripts (measured values, cells of the
// sequence page's measurement list, jump to a row, stop).
#include "sequence/SeqInterpreter.h"
#include "sequence/SeqLibrary.h"
#include "sequence/SeqMemo.h"
#include "sequence/SeqParser.h"

#include <QString>
#include <functional>
#include <memory>

namespace jx::sequence {

// The program's side of the script commands (the sequence page).
class ISeqHostCommands {
public:
    virtual ~ISeqHostCommands() = default;
    virtual void ShowMessage(const QString& AText) = 0;
    // 0 tan delta, 1 power factor, 2 test voltage, 3 capacitance, 4 insulation
    // temperature, 5 relative humidity; 0.0 for any other selector.
    virtual double GetMeasData(int ASelector) = 0;
    virtual int ListColCount() = 0;
    virtual int ListRowCount() = 0;
    virtual QString ListCell(int ACol, int ARow) = 0;
    virtual void SetListCell(int ACol, int ARow, const QString& AText) = 0;
    virtual int ListActRow() = 0;
    virtual void GotoSeqLine(int ARow) = 0;
    virtual void StopSequence() = 0;
};

class TJXSequencer {
public:
    static constexpr const char* Version = "JXSeq 1.0";
    static constexpr int CodeSize = 4096;
    static constexpr int DataStackSize = 0x4FFF;
    static constexpr int ExecStackSize = 4096;

    explicit TJXSequencer(ISeqHostCommands& ACommands, TSeqLibrary& ALibrary = TSeqLibrary::Instance());
    ~TJXSequencer();

    QString SourceFile() const { return FSourceFile; }
    void SetSourceFile(const QString& AValue);
    QString CodeFile() const { return FCodeFile; }
    QString DefinitionFile() const;
    bool FileTested() const { return FFileTested; }

    // No code file, or the code file older than the source.
    bool IsToCompile() const;
    bool Compile();
    bool LoadCodeFile();
    // Runs the initialisation and the main block to their end.
    void Run();
    // Runs a script procedure of that name; false when there is none.
    bool ExecProc(const QString& AProcName);
    void Break();
    // A script routine is running (a row procedure or the main block).
    bool Busy() const;

    // Views of the window: source with the error line, parser trace, code listing.
    TSeqMemo mmSource, mmParser, mmCode;
    // The window is to be shown (a failed compilation).
    std::function<void()> OnShowWindow;
    // Message box of a load error.
    std::function<void(const QString& AText)> OnErrorMessage;
    // Pause after a failed compilation (100 ms by default).
    std::function<void(int AMs)> OnPause;

    TSeqParser& Parser() { return *FParser; }
    TSeqInterpreter& Interpreter() { return *FInterpreter; }
    TSeqLibrary& Library() { return FLibrary; }

private:
    void InitSeqCmds();
    void LinkSeqCmds();
    void EnterCommands(bool ALink);

    ISeqHostCommands& FCommands;
    TSeqLibrary& FLibrary;
    std::unique_ptr<TSeqParser> FParser;
    std::unique_ptr<TSeqInterpreter> FInterpreter;
    QString FSourceFile, FCodeFile;
    bool FFileTested = false;
    bool FRunning = false;
};

} // namespace jx::sequence
