/*
 * Stands in for the instrument program: the remote module calls the overridden methods, while a
 * test sets the fields behind them and inspects what was recorded. Most setters append a line to
 * Calls through Log, and TakeLog hands that list over and empties it. Breaches of the threading
 * rules do not fail on the spot but raise counters, ReadsWithoutLock and OffMainThread, which a
 * test compares with zero at its end. Lock guards the call list and the document texts inside the
 * methods, whereas ResultsLock is the lock the module itself has to hold around value reads.
 */
#pragma once
// A program behind the remote module for the tests: instrument values and
// setters as plain fields, a results lock that the value reads check (and a
// hook run each time the lock is let go: a new block may come then), a test
// document with its setup texts, and a record of the requests, document
// accesses (with the thread they came from) and notifications.
#include "remote/JXRemoteHost.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <mutex>

namespace jx::remote::test {

class TFakeRemoteHost : public IJXRemoteHost {
public:
    QString ModelName() override { return QStringLiteral("JX 6105a"); }
    QString SWVersion() override { return QStringLiteral("3.1.4"); }
    bool IsZavra() override { return Zavra; }
    QString ConfigFileName() override { return ConfigFile; }
    void SettingsChanged() override { Log("SettingsChanged"); }
    void SettingsChangedRemote() override { ++RemoteChanges; }

    void AcquireResults() override
    {
        // The depth is raised only once the mutex is held, so a thread still waiting here does not
        // count as a holder.
        ResultsLock.lock();
        ++LockDepth;
    }
    void ReleaseResults() override
    {
        // Last is decided while the mutex is still held, because another thread may change the
        // depth right after the unlock. With two nested acquisitions the first release leaves 1
        // and runs nothing; the second reaches 0 and runs the hook, which can then take the lock
        // itself.
        const bool Last = --LockDepth == 0;
        ResultsLock.unlock();
        if (Last && AfterRelease)
            AfterRelease();
    }
    void GetMeasValue(jx::signal::TMeasValues AKind, QString& AText, double& AValue) override
    {
        if (LockDepth <= 0)
            ++ReadsWithoutLock;
        // A kind the test has not set reads as the text " -- " with the value 0.
        AText = Texts.value(AKind, QStringLiteral(" -- "));
        AValue = Values.value(AKind, 0);
    }

    bool IsHVOn() override { return HVOn; }
    bool IsAlarm() override { return Alarm; }
    bool IsMeasuringAccurate() override
    {
        if (LockDepth <= 0)
            ++ReadsWithoutLock;
        return Accurate;
    }
    bool IsOverflow() override { return Overflow; }
    bool ACVoltageStabilized() override { return HVOn; }
    void SetHVOn() override
    {
        Log("SetHVOn");
        HVOn = true;
    }
    void SetHVOff() override
    {
        Log("SetHVOff");
        HVOn = false;
    }
    bool ExternalACSource() override { return ExtSource; }
    void SetExternalACSource(bool V) override
    {
        // The bool is written as a number, so switching to the external source logs
        // "SetExternalACSource 1".
        Log(QStringLiteral("SetExternalACSource %1").arg(V));
        ExtSource = V;
    }
    double RefACVoltage() override { return RefV; }
    void SetACVoltage(double V, bool Adjust) override
    {
        Log(QStringLiteral("SetACVoltage %1 %2").arg(V).arg(Adjust));
        RefV = V;
    }
    double MaxACVoltage() override { return MaxV; }
    void SetMaxACVoltage(double V) override
    {
        Log(QStringLiteral("SetMaxACVoltage %1").arg(V));
        MaxV = V;
    }
    double GetMaxSystemACVoltage() override { return 12000; }
    double MinFrequency() override { return 15; }
    double MaxFrequency() override { return 400; }
    double DACFrequency() override { return Freq; }
    void SetDACFrequency(double V) override
    {
        Log(QStringLiteral("SetDACFrequency %1").arg(V));
        Freq = V;
    }
    int Connection() override { return Conn; }
    void SetConnection(int V) override
    {
        Log(QStringLiteral("SetConnection %1").arg(V));
        Conn = V;
    }
    int NominalCapSwitch() override { return CapSwitch; }
    void SetNominalCapSwitch(int V) override
    {
        Log(QStringLiteral("SetNominalCapSwitch %1").arg(V));
        CapSwitch = V;
    }
    double ExternalRefCap() override { return ExtCn; }
    // This setter and the one for the temperature unit log nothing, so tests expect an empty call
    // list for them and check the value by a query.
    void SetExternalRefCap(double V) override { ExtCn = V; }
    double InternalRefCap() override { return 100e-12; }
    QString TemperatureUnit() override { return TempUnit; }
    void SetTemperatureUnit(const QString& V) override { TempUnit = V; }
    double TempCorrFactor() override { return 0.87; }

    // The comma operator notes the calling thread first and then yields the flag.
    bool TempCorrValid() override { return Main("TempCorrValid"), CorrValid; }
    bool IsInTempCorrList(const QString& N) override
    {
        Main("IsInTempCorrList");
        return N == QStringLiteral("Oil");
    }
    bool HasDocument() override { return Main("HasDocument"), Doc; }
    QString DocFileName() override { return Main("DocFileName"), QStringLiteral("/data/test.xml"); }
    QString DocSetupText(const QString& E) override
    {
        Main("DocSetupText");
        // The mutex is not recursive and Log takes it too, so Log must not be called while this
        // guard is alive.
        std::lock_guard<std::mutex> L(Lock);
        return DocTexts.value(E);
    }
    void SetDocSetupText(const QString& E, const QString& T) override
    {
        Main("SetDocSetupText");
        std::lock_guard<std::mutex> L(Lock);
        DocTexts[E] = T;
    }
    void SendDocRead(intptr_t W, intptr_t L) override
    {
        Main("SendDocRead");
        Log(QStringLiteral("WM_DOC_READ %1 %2").arg(W).arg(L));
    }
    void SendStatusChanged() override
    {
        Main("SendStatusChanged");
        Log("WM_STATUS_CHANGED");
    }
    // The three Post methods skip the thread check, so they may be called from any thread; the
    // Send methods above may not.
    void PostRemoteLoad(const QString& F) override { Log("WM_REMOTE_LOAD " + F); }
    void PostRemoteSave(const QString& F) override { Log("WM_REMOTE_SAVE " + F); }
    void PostRemoteRecord() override { Log("WM_REMOTE_RECORD"); }

    QStringList TakeLog()
    {
        std::lock_guard<std::mutex> L(Lock);
        QStringList R = Calls;
        Calls.clear();
        return R;
    }
    void Log(const QString& S)
    {
        std::lock_guard<std::mutex> L(Lock);
        Calls.append(S);
    }
    // Document and window work must come in the main thread.
    void Main(const char*)
    {
        // Without an application object there is no main thread to compare with, so the call is
        // only counted.
        if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
            ++OffMainThread;
        ++MainCalls;
    }

    QString ConfigFile;
    // Atomic because a test may change these while another thread reads them.
    std::atomic<bool> Zavra{true}, HVOn{false}, Alarm{false}, ExtSource{false}, Doc{true}, CorrValid{false};
    std::atomic<bool> Accurate{true}, Overflow{false};
    // Run in the reading thread after the outermost release of the results lock.
    std::function<void()> AfterRelease;
    std::atomic<double> RefV{0}, MaxV{10000}, Freq{50}, ExtCn{1e-9};
    std::atomic<int> Conn{0}, CapSwitch{0}, RemoteChanges{0};
    QString TempUnit = QStringLiteral("\u00B0C");
    QMap<int, QString> Texts;
    QMap<int, double> Values;
    QMap<QString, QString> DocTexts;
    std::recursive_mutex ResultsLock;
    // MainCalls counts calls from whatever thread; a test that finds it above 0 knows that a zero
    // in OffMainThread means something.
    std::atomic<int> LockDepth{0}, ReadsWithoutLock{0}, OffMainThread{0}, MainCalls{0};
    std::mutex Lock;
    QStringList Calls;
};

} // namespace jx::remote::test
