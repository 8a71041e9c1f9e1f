#pragma once
// A data-module stand-in for the results record's tests: settings, ratings and sensor ranges
// as plain fields, the calculator run recorded, the program folder a temporary folder.
#include <functional>

#include <QDir>
#include <QFile>

#include "signal/JXResultsExt.h"
#include "signal/UIDoubleData.h"

namespace jx::signal::test {

class TTestResultsHost : public IJXResultsHost {
public:
    bool DCalcPhase(TUIDoubleData& AUIData, RJXgDResults& ARes) override
    {
        ++CalcCalls;
        LastCalcValids = AUIData.UData ? AUIData.UData->NrOfValids : -1;
        return OnCalc ? OnCalc(AUIData, ARes) : false;
    }
    const TCalcSettings& GetCalcSettings() const override { return Settings; }
    const TCalcOptRec& GetCalcOptions() const override { return Options; }
    double ADCFullScale() const override { return FullScale; }
    double ADCMaxVolt() const override { return MaxVolt; }
    bool InductancePhaseShift180() const override { return Shift180; }
    TConnection ActConnection() const override { return Connection; }
    double RefActShuntGain() const override { return RefShuntGain; }
    double RefActGain() const override { return RefGain; }
    double TestActShuntGain() const override { return TestShuntGain; }
    double TestActGain() const override { return TestGain; }
    double CT_XRatioHgh() const override { return XHgh; }
    double CT_XRatioLow() const override { return XLow; }
    double CT_NRatioHgh() const override { return NHgh; }
    double CT_NRatioLow() const override { return NLow; }
    TExtended WorkingMainsFrequency() const override { return Mains; }
    QString ModelName() const override { return Model; }
    QString CFGSWVersion() const override { return SWVersion; }
    QString ConfigFileName() const override { return ConfigFile; }
    QString ProgramFolder() const override { return Folder; }
    void RequestTerminate() override { ++TerminateRequests; }

    // Writes the two IIR matrix files with a single pass-through section.
    void WritePassThroughMatrices() const
    {
        for (const char* N : {"IIRMatrix.PRN", "IIR600.PRN"}) {
            QFile F(QDir(Folder).filePath(QString::fromLatin1(N)));
            F.open(QIODevice::WriteOnly);
            F.write("1 1\r\n0 0\r\n0 0\r\n");
        }
    }

    std::function<bool(TUIDoubleData&, RJXgDResults&)> OnCalc;
    int CalcCalls = 0;
    int LastCalcValids = 0;
    int TerminateRequests = 0;
    TCalcSettings Settings;
    TCalcOptRec Options;
    double FullScale = 8388607;
    double MaxVolt = 10;
    bool Shift180 = false;
    TConnection Connection = cnUSTA;
    double RefShuntGain = 1, RefGain = 1, TestShuntGain = 1, TestGain = 1;
    double XHgh = 100, XLow = 5, NHgh = 100, NLow = 5;
    TExtended Mains = 50;
    QString Model = QStringLiteral("JX 6105");
    QString SWVersion = QStringLiteral("2.0");
    QString ConfigFile;
    QString Folder;
};

} // namespace jx::signal::test
