/*
 * Stands in for the instrument behind the sequence page, without hardware or timing. Getters hand
 * back public fields or fixed constants, so a test sets a state directly and the page sees it on
 * its next call. Setters store their value, add a line to Log, do both, or drop the value where
 * the tests need none. High voltage links the two sides: SetHVOn decides whether HVOn is set, and
 * SeqResults reports voltage and current from it. Log keeps the order of the calls, so a test can
 * check the sequence of steps as well as the final state.
 */
#pragma once
// An instrument for the sequence page's tests: plain fields the test sets,
// and a log of what the page tells it.
#include "app/JXInstrument.h"
#include "document/QVXML.h"
#include "foundation/StrTools.h"
#include "tests/support/PagesOnList.h"

#include <QStringList>

namespace jx::apptest {

// The base supplies Bus, the list of pages that UnRegisterAllPages empties; this class fills in
// the instrument side of the interface.
class TFakeSeqInstrument : public jx::testsupport::TPagesOnList<jx::app::IJXInstrument> {
public:
    // State the tests set.
    bool Zavra = true, Sim = false, Measuring = true, Alarm = false, HVOn = false, External = false;
    // The defaults describe a settled device with valid, accurate data, so a test need change just
    // the condition it is about.
    bool Accurate = true, Stabilized = true, Regulating = false, Valid = true, NoiseCal = false, Remote = false;
    bool DiscardCx = false, ExtAveraging = false, AutoRange = true, MeasStopped = false, OnScreen = false;
    int Model = 6145, Connection = 0;
    double MaxVolt = 15000, RefVolt = 0, Freq = 50, TestCurrent = 1e-3, Dac = 1;
    jx::app::TJXUserMode Mode = jx::app::usrNormal;
    // A purely capacitive load: at 50 Hz, 1e6 ohm of negative reactance is about 3.18 nF. It does
    // not follow Freq, so at 100 Hz the same value stands for about 1.59 nF.
    std::complex<double> Zx{0, -1e6};
    QStringList Log;
    jx::document::TQVXML Doc;
    QString Cfg;
    QString CalDate;

    int CatalogCount() const override { return 30; }
    QString CatalogCaption(int i) const override { return QStringLiteral("V%1").arg(i); }
    bool CatalogIsFormula(int) const override { return false; }
    // The reverse of CatalogCaption: V12 gives 12, and a caption that does not start with V gives
    // -1.
    int GetMeasValueIdx(const QString& C) const override { return C.startsWith(u'V') ? C.mid(1).toInt() : -1; }
    // The text is the index itself, so a test can tell from the output which value was asked for.
    QString GetMeasValueText(int i) const override { return QString::number(i); }
    // Every catalogue entry is a capacitance.
    QString CatalogValueStr(const QString&, double V) const override
    {
        return jx::foundation::FloatToStrFmt(0, 3, jx::foundation::fkSI, V, true) + QStringLiteral("F");
    }
    QString CatalogUnit(int) const override { return QStringLiteral("F"); }
    QString GetConnectionText() const override { return QStringLiteral("C%1").arg(Connection); }
    bool IsZavra() const override { return Zavra; }
    bool IsSimulation() const override { return Sim; }
    bool GetMeasuringStopped() const override { return MeasStopped; }
    void SetMeasuringStopped(bool A) override { MeasStopped = A; }

    int JXModel() const override { return Model; }
    // Fixed text, as is JXModelStr: setting Model to another number changes what JXModel returns
    // but not these names.
    QString ModelName() const override { return QStringLiteral("JX6145"); }
    QString JXModelStr() const override { return QStringLiteral("6145"); }
    QString SerialNr() const override { return QStringLiteral("1"); }
    QString SWVersion() const override { return QStringLiteral("9.9"); }
    QString LastCalibrationDate() const override { return CalDate; }
    void SetLastCalibrationDate(const QString& A) override { CalDate = A; }
    bool SaveToFactorySettings() override
    {
        Log << QStringLiteral("SaveToFactorySettings");
        return true;
    }
    QString TitleText() const override { return QString(); }
    bool IsETHDevice() const override { return true; }
    bool DeviceConnected() const override { return true; }
    bool DeviceCalibrated() const override { return true; }
    void CloseDevice() override {}
    jx::app::TJXStartupMode StartupMode() const override { return jx::app::smQuick; }
    bool InService() const override { return false; }
    void SetInService(bool) override {}
    jx::app::TJXUserMode UserMode() const override { return Mode; }
    void SetUserMode(jx::app::TJXUserMode A) override { Mode = A; }
    bool IsHVOn() const override { return HVOn; }
    void SetHVOn(bool A) override
    {
        // The request is logged before it is decided, so HV on in the log does not prove that the
        // voltage came on.
        Log << (A ? QStringLiteral("HV on") : QStringLiteral("HV off"));
        // Switching on takes effect only while measuring or on an oil tester; otherwise HVOn ends
        // up false, even if it was true before. Switching off works in either case.
        HVOn = A && (Measuring || IsOilTester());
    }
    bool ExternalACSource() const override { return External; }
    bool ResonatingInductanceEnabled() const override { return false; }
    bool EnableExtAveraging() const override { return ExtAveraging; }
    void SetEnableExtAveraging(bool A) override { ExtAveraging = A; }
    bool IsAlarm() const override { return Alarm; }
    jx::app::TAlarmState AlarmState() const override { return {}; }
    bool RunOnTouchScreen() const override { return false; }
    bool OnScreenInput() const override { return OnScreen; }
    bool RemoteControlled() const override { return Remote; }
    bool CheckUserPassword(const QString&) const override { return false; }
    double RefACVoltage() const override { return RefVolt; }
    void SetACVoltage(double V, bool) override
    {
        // Stored as given, with no check against MaxVolt and whether or not the high voltage is
        // on. A call with 10000 leaves the line U 10000 in the log.
        RefVolt = V;
        Log << QStringLiteral("U %1").arg(V);
    }
    double RefACCurrent() const override { return 0; }
    void SetACCurrent(double, bool) override {}
    double MaxACVoltage() const override { return MaxVolt; }
    // Capped at the system limit that GetMaxSystemACVoltage reports: 20000 becomes 15000, while
    // 12000 stays. A test that writes MaxVolt directly goes past this cap.
    void SetMaxACVoltage(double V) override { MaxVolt = std::min(V, 15000.0); }
    double UserMaxACVoltage() const override { return MaxVolt; }
    double GetMaxSystemACVoltage() const override { return 15000; }
    double MaxACCurrent() const override { return 15; }
    double GetMaxSystemACCurrent() const override { return 15; }
    double MinFrequency() const override { return 15; }
    double MaxFrequency() const override { return 400; }
    double ACSourceFrequency() const override { return Freq; }
    void SetACSourceFrequency(double F) override { Freq = F; }
    double ACVoltRiseSpeed() const override { return 0; }
    void SetACVoltRiseSpeed(double) override {}
    jx::app::TRegulationMode RegulationMode() const override { return jx::app::rmVoltage; }
    void SetRegulationMode(jx::app::TRegulationMode) override {}
    int actConnection() const override { return Connection; }
    void SetConnection(int C) override
    {
        Connection = C;
        // Logged on each call, even when the connection is already the chosen one, so a repeated
        // switch shows up.
        Log << QStringLiteral("Conn %1").arg(C);
    }
    bool AutoVoltageEnabled() const override { return true; }
    jx::app::TCapSwitch NominalCapSwitch() const override { return jx::app::capIntern; }
    double RefCapacitance() const override { return 1e-10; }
    double TempCorrectionFactor() const override { return 1; }
    double NoiseFrequency() const override { return 0; }
    void SetDiscardAccuracyMsg() override {}
    void SetDiscardNoSignalMsgCn() override {}
    // Unlike its Cn counterpart, this one is remembered; SetDiscardNoSignalMsgCxTo can clear it
    // again.
    void SetDiscardNoSignalMsgCx() override { DiscardCx = true; }
    void ResetAverages() override { Log << QStringLiteral("ResetAverages"); }
    void SettingsChanged(bool AStore, int) override
    {
        // Changes that are not to be stored leave no trace in the log.
        if (AStore)
            Log << QStringLiteral("Store settings");
    }
    QString CFGFileName() const override { return Cfg; }
    void UnRegisterAllPages() override { Bus.UnRegisterAll(); }
    // The document belongs to this object, so the pointer is good for as long as the fake lives
    // and must not be deleted by the caller.
    jx::document::TQVXML* Document() override { return &Doc; }
    bool InMeasureMode() const override { return Measuring; }
    void SetMaxACCurrent(double) override {}
    void PwrAmpResetError(bool) override {}
    void SetRawDataTrgLevel(double) override {}
    double RawDataTrgLevel() const override { return 0; }

    // Shares its field with InMeasureMode and the condition in SetHVOn, so clearing Measuring
    // changes all three together.
    bool SeqDeviceMeasuring() const override { return Measuring; }
    bool DataValid() const override { return Valid; }
    bool IsRegulating() const override { return Regulating; }
    bool IsMeasuringAccurate() const override { return Accurate; }
    bool ACVoltageStabilized() const override { return Stabilized; }
    bool OnNoiseCalibration() const override { return NoiseCal; }
    bool DiscardNoSignalMsgCx() const override { return DiscardCx; }
    void SetDiscardNoSignalMsgCxTo(bool A) override { DiscardCx = A; }
    double DACAmplitude() const override { return Dac; }
    bool EnableAutoRange() const override { return AutoRange; }
    void SetEnableAutoRange(bool A) override { AutoRange = A; }
    // With HVOn set, the voltage equals the set value at once, with no ramp, and the current is
    // TestCurrent; with it off both are 0, while Zx is reported either way. The three are
    // independent: 10000 V set still gives 1 mA by default, not the 10 mA that Zx would draw.
    TSeqResults SeqResults() const override { return {HVOn ? RefVolt : 0.0, HVOn ? TestCurrent : 0.0, Zx}; }
    // The selector comes back as the value, so asking for 7 gives 7.0 and a mixed-up column is
    // easy to spot.
    double SeqMeasData(int S) const override { return S; }
    // Logs that a stray value was handed over; the value itself is not kept.
    void SetStrayY(std::complex<double>) override { Log << QStringLiteral("Stray"); }
    QString DataFolder() const override { return Data; }
    QString DefaultDocName() const override { return DocName; }
    QStringList Args;
    QStringList CommandLineArguments() const override { return Args; }
    void SetDefaultDocName(const QString& A) override { DocName = A; }
    QChar SystemDecimalSeparator() const override { return DecimalSep; }
    QString DocumentRootFolder() const override { return Root; }
    QString BitmapPath() const override { return Bitmap; }
    // The folders and the bitmap path stay empty until a test sets them. The getters above may use
    // these fields although they are declared later, since member bodies see the whole class.
    QString Data, DocName = QStringLiteral("Test"), Root, Bitmap;
    // Set here rather than read from the system, so number formats do not depend on the machine's
    // locale.
    QChar DecimalSep = u'.';
};

} // namespace jx::apptest
