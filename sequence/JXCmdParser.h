#pragma once
// TJXCmdParser: the "#" command lines of a sequence row's instruction text
// (ranges, displays, stray capacitance, jumps, new series) and the plain
// text of an instruction for the operator. The sequence page carries the
// commands out through ICmdTarget.
#include <QString>
#include <QStringList>
#include <complex>

namespace jx::sequence {

// What a row command changes. The sequence page implements it.
class ICmdTarget {
public:
    virtual ~ICmdTarget() = default;
    virtual void SetEnableAutoRange(bool AValue) = 0;
    // Pause after a calibration command.
    virtual void Pause(int AMs) = 0;
    // Value of "MeasDisplay1" .. "MeasDisplay4" of the document's setup.
    virtual int GetMeasDisplay(int AIndex) = 0;
    virtual void SetMeasDisplay(int AIndex, int AValue) = 0;
    // Every view stores its data and re-reads the document.
    virtual void NotifyDocChanged() = 0;
    virtual int SeqRowCount() = 0;
    virtual void SetActRow(int ARow) = 0;
    virtual void NewMeasSerie() = 0;
    // Complex impedance of the present measurement (read under its lock).
    virtual std::complex<double> GetZx() = 0;
    // Stray admittance stored, settings written, correction on, documents
    // re-read and the sequence stopped.
    virtual void ApplyStray(std::complex<double> AStrayY) = 0;
    virtual void ShowMessage(const QString& AText) = 0;
    // A command that has no effect on this instrument.
    virtual void Trace(const QString& AText) = 0;
};

class TJXCmdParser {
public:
    enum TCmd {
        cmRangeSn, cmRangeSx, cmCalibration, cmAutoRange, cmMeasDisp1, cmMeasDisp2, cmMeasDisp3, cmMeasDisp4,
        cmCapsParamsClear, cmCapsParamsRecord, cmCapsParamsCalc, cmJumpTo, cmNewMeasSerie, cmGainSn, cmGainSx,
        cmMaxSignalRatio, cmSaveStrayCap
    };

    explicit TJXCmdParser(ICmdTarget& ATarget);

    // Known commands, "NAME=type" upper-case, in command-number order.
    QStringList CmdList;

    // One line; true when it was no command or the command ran.
    bool ParseCmdLine(const QString& ALine);
    // Every line of the (escaped) instruction text; always true.
    bool ParseAll(const QString& AText);
    // The plain text of an (escaped) instruction: no command lines, no script blocks.
    static QString GetTextOnly(const QString& AText);

private:
    bool Execute(int ACmd, int AInt);
    bool SaveStrayCap();
    ICmdTarget& FTarget;
};

} // namespace jx::sequence
