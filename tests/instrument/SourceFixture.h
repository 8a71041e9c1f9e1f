#pragma once
// The data module outside simulation on a recording device: every source, switch and tap
// command the module sends is logged in order, so tests can check what reached the unit.
#include <QStringList>

#include <functional>

#include "tests/instrument/InstrumentFixture.h"
#include "instrument/JX61xxDevices.h"

namespace jx::instrument::test {

class TRecordingDevice : public T61xxDeviceAbstract {
public:
    void SetDACAmplitude(uint32_t Value) override
    {
        Log << QStringLiteral("DAC %1").arg(Value);
        T61xxDeviceAbstract::SetDACAmplitude(Value);
    }
    void SetDACFrequency(double Value) override
    {
        Log << QStringLiteral("FREQ %1").arg(Value);
        T61xxDeviceAbstract::SetDACFrequency(Value);
    }
    void SetDACVoltageEff(double Value) override
    {
        Log << QStringLiteral("VEFF %1").arg(Value);
        T61xxDeviceAbstract::SetDACVoltageEff(Value);
    }
    void SetHVOn(bool Value) override
    {
        Log << QStringLiteral("HVON %1").arg(int(Value));
        T61xxDeviceAbstract::SetHVOn(Value);
    }
    void SetTrafoSelection(TFWTrafoSelection Value) override
    {
        Log << QStringLiteral("TAP %1").arg(int(Value));
        T61xxDeviceAbstract::SetTrafoSelection(Value);
    }
    void SetCapSwitch(jx::signal::TCapSwitch Value) override
    {
        Log << QStringLiteral("CAP %1").arg(int(Value));
        T61xxDeviceAbstract::SetCapSwitch(Value);
    }
    void SetConnection(jx::signal::TConnection Value) override
    {
        Log << QStringLiteral("CONN %1").arg(int(Value));
        T61xxDeviceAbstract::SetConnection(Value);
    }
    void SetOpMode(TFWOPMode Value) override
    {
        Log << QStringLiteral("OPMODE %1").arg(int(Value));
        T61xxDeviceAbstract::SetOpMode(Value);
    }
    void SetInstrumentType(TFWInstrType Value) override
    {
        Log << QStringLiteral("TYPE %1").arg(int(Value));
        T61xxDeviceAbstract::SetInstrumentType(Value);
    }

    // Called whenever the module asks for an overload, i.e. in the middle of a regulator step.
    bool GetHW_OVL_REF() override
    {
        if (OnOverloadQuery)
            OnOverloadQuery();
        return false;
    }
    std::function<void()> OnOverloadQuery;

    void SetGroundAlarm(bool Value) { FIsHVGNDAlarm = Value; }
    void SetCBConnected(bool Value) { FIsCBConnected = Value; }

    // Index of the last entry equal to Line (-1: none).
    int LastIndexOf(const QString& Line) const { return int(Log.lastIndexOf(Line)); }
    // Index of the last amplitude entry other than zero (-1: none).
    int LastNonZeroDAC() const
    {
        for (int i = int(Log.size()) - 1; i >= 0; --i)
            if (Log[i].startsWith(QLatin1String("DAC ")) && Log[i] != QLatin1String("DAC 0"))
                return i;
        return -1;
    }

    QStringList Log;
};

class TSourceFixture : public TInstrumentFixture {
protected:
    // The module on a recording device, in measure mode, log cleared.
    TFWGlobal& CreateOnDevice(const QStringList& Args, bool Measure = true)
    {
        Devices.Measuring = [](IDeviceHost&) { return std::make_unique<TRecordingDevice>(); };
        TFWGlobal& G = Create(Args);
        if (Measure)
            G.SetOpMode(opMeasure);
        Clock.Advance(2000); // ranges sent on entering the mode have settled
        Dev().Log.clear();
        Ui.Clear();
        return G;
    }
    TRecordingDevice& Dev() { return *static_cast<TRecordingDevice*>(Global->Device()); }
};

} // namespace jx::instrument::test
