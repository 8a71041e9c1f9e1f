#pragma once
// Driver of the Datron 4700 calibrator on a GPIB device: every setting is
// sent as one or two command lines; the driver keeps the last values
// written. Numbers always go with "." whatever the program's decimal separator.
#include "bus/GpibDevice.h"

#include <QObject>
#include <QPointer>

namespace jx::bus {

class TDatron4700 : public QObject {
    Q_OBJECT
public:
    explicit TDatron4700(QObject* AOwner = nullptr);
    // Output zeroed and off, device closed.
    ~TDatron4700() override;

    // False without a device; otherwise true when the device reports no error.
    bool SendStr(const QByteArray& AString);
    bool ReceiveStr(QByteArray& AString);

    // The setters send their lines and return true when every line went.
    double GetDCVoltage() const { return FDCVoltage; }
    bool SetDCVoltage(double Value);
    double GetACVoltage() const { return FACVoltage; }
    bool SetACVoltage(double Value);
    double GetDCCurrent() const { return FDCCurrent; }
    bool SetDCCurrent(double Value);
    double GetACCurrent() const { return FACCurrent; }
    bool SetACCurrent(double Value);
    double GetFrequency() const { return FFrequency; }
    bool SetFrequency(double Value);
    bool GetPowerOn() const { return FPowerOn; }
    bool SetPowerOn(bool Value);

    // The device answers (false without a device).
    bool GetActive();
    // True: opens the device, hands it the trace windows. False: AC voltage 0,
    // output off, 200 ms, device closed.
    void SetActive(bool Value);
    bool GetRemoteActive() const;
    void SetRemoteActive(bool Value);
    // Whether the device answered when the driver was activated.
    bool WasActive() const { return FActive; }

    TTraceWindow GetInput() const { return FInput; }
    void SetInput(const TTraceWindow& Value);
    TTraceWindow GetOutput() const { return FOutput; }
    void SetOutput(const TTraceWindow& Value);

    TGpibDevice* GetGPIBDevice() const { return ComDev.data(); }
    void SetGPIBDevice(TGpibDevice* Value) { ComDev = Value; }

    // "0.5", "10", "1E-5": shortest form, 15 significant digits, ".".
    static QByteArray ValueText(double Value);
    // The frequency rounded to whole hertz, halves to the even neighbour.
    static QByteArray WholeHertz(double Value);

private:
    bool SendSource(const char* Prefix, double Value);
    void HandTraces();

    double FDCVoltage = 0.0;
    double FACVoltage = 0.0;
    double FDCCurrent = 0.0;
    double FACCurrent = 0.0;
    double FFrequency = 50.0;
    bool FPowerOn = false;
    bool FActive = false;
    TTraceWindow FInput;
    TTraceWindow FOutput;
    QPointer<TGpibDevice> ComDev;
};

} // namespace jx::bus
