/*
 * Gives each test derived from the fixture a fresh module whose time and surroundings the test
 * controls. SetUp lays out the files, Create initialises the unit and then builds the module, and
 * TearDown releases both in the opposite order. The module's timers stay off, so a test drives the
 * simulation through Tick, which moves the manual clock and calls the timer method itself.
 * Messages posted by the module reach the recorder, and a test runs ProcessPosted before it looks
 * at them.
 */
#pragma once
// A program folder in a temporary folder (with the coefficient files the results records
// read), a per-user folder, the manual clock and scripted questions; creates and frees the
// instrument data module with chosen command-line switches.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "instrument/FWGlobal.h"
#include "instrument/ValueCatalogue.h"
#include "platform/Clock.h"
#include "platform/NotifyTarget.h"
#include "signal/MeasValues.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "tests/support/ManualClock.h"

namespace jx::instrument::test {

// Collects the messages posted to it.
class TMessageRecorder {
public:
    TMessageRecorder()
    {
        Target.SetHandler([this](jx::platform::TMessage& M) { Messages.push_back(M); });
    }
    int Count(uint32_t Msg) const
    {
        int n = 0;
        for (const auto& M : Messages)
            n += M.Msg == Msg;
        return n;
    }
    // Searches from the newest message back. The pointer leads into Messages, so the next recorded
    // message or a clear makes it invalid; null means none of that kind.
    const jx::platform::TMessage* Last(uint32_t Msg) const
    {
        for (auto It = Messages.rbegin(); It != Messages.rend(); ++It)
            if (It->Msg == Msg)
                return &*It;
        return nullptr;
    }
    jx::platform::TNotifyTarget Target;
    std::vector<jx::platform::TMessage> Messages;
};

// Further passes pick up events that were posted while an earlier pass ran.
inline void ProcessPosted()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

class TInstrumentFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.IsValid());
        ProgramDir = Tmp.Path() + "/prog";
        AppDataRoot = Tmp.Path() + "/appdata";
        DocsDir = Tmp.Path() + "/docs";
        QDir().mkpath(ProgramDir);
        const QString Src = QString::fromUtf8(JX_SOURCE_DIR) + "/data/iir/";
        for (const char* N : {"IIRMatrix.PRN", "IIR600.PRN", "IIRMatrix 0.15349.prn", "IIRMatrix 1.0.prn"})
            QFile::copy(Src + N, ProgramDir + "/" + N);
        // Two languages beside the program, English first.
        QDir().mkpath(ProgramDir + "/Language");
        WriteText(ProgramDir + "/Language/Common.ori", "[6105a]\r\nLanguage=Common\r\n[JXConsts]\r\nSrlUEff=\"U rms\"\r\n");
        WriteText(ProgramDir + "/Language/English.lan", "[6105a]\r\nLanguage=English\r\nCommonLanguageFile=Common.ori\r\n");
        WriteText(ProgramDir + "/Language/German.lan",
                  "[6105a]\r\nLanguage=Deutsch\r\nCommonLanguageFile=Deutsch.com\r\n");
        WriteText(ProgramDir + "/Language/Deutsch.com", "[6105a]\r\nLanguage=Deutsch\r\n[JXConsts]\r\nSrlUEff=\"U eff\"\r\n");
        QFile Exe(ProgramFile());
        ASSERT_TRUE(Exe.open(QIODevice::WriteOnly));
    }
    void TearDown() override { Release(); }

    QString ProgramFile() const { return ProgramDir + "/JX6105a"; }
    QString CfgFile() const { return FWUnit().CFGFileName; }

    // Unit initialization and creation of the module. Writable -1: the access check decides.
    TFWGlobal& Create(const QStringList& Args, int Writable = 1)
    {
        // Makes a second Create in one test possible, but references to the earlier module end
        // here.
        Release();
        InitFWUnit(ProgramFile(), AppDataRoot, Writable);
        TFWGlobalOptions O;
        O.Arguments = Args;
        O.DocumentsFolder = DocsDir;
        O.StartTimers = false;
        O.Devices = Devices;
        Global = std::make_unique<TFWGlobal>(O);
        Global->WinMsgList()->RegisterHWND(&Recorder.Target);
        return *Global;
    }
    // The module goes before the unit state it was built on. Create calls this even before the
    // first InitFWUnit, so FinalizeFWUnit has to accept a unit not yet initialised.
    void Release()
    {
        Global.reset();
        FinalizeFWUnit();
    }
    // n ticks of the simulation timer, 300 ms apart on the manual clock.
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i) {
            Clock.Advance(300);
            Global->SimTimerTimer();
        }
    }
    double Served(jx::signal::TMeasValues Kind, QString* Text = nullptr)
    {
        QString Caption;
        int Font = 0, Inv = 0;
        const double v = Global->Catalogue().DisplayValue(Caption, Kind, Font, Inv);
        if (Text)
            *Text = Caption;
        return v;
    }
    // ASSERT_TRUE needs a void function and leaves only this helper, so the caller goes on after a
    // failed open.
    static void WriteText(const QString& Name, const QByteArray& Data)
    {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Data);
    }
    static QByteArray ReadText(const QString& Name)
    {
        QFile F(Name);
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
    }

    jx::testsupport::TTempDir Tmp;
    QString ProgramDir, AppDataRoot, DocsDir;
    // Declared before its guard: members are destroyed in reverse, so the guard goes while the
    // clock still exists. The same holds for Ui.
    jx::platform::TManualClock Clock{100000};
    jx::platform::TClockOverride ClockGuard{Clock};
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride UiGuard{Ui};
    TMessageRecorder Recorder;
    // The devices the next Create passes in (default: the bare device).
    TDeviceFactory Devices;
    // The module is given the recorder's address, so it has to be freed first; being declared
    // after Recorder keeps that order too.
    std::unique_ptr<TFWGlobal> Global;
};

} // namespace jx::instrument::test
