#pragma once
// The program in simulation inside the test process: a program folder with
// the delivered files, a per-test lock folder, scripted questions and the
// manual clock.
#include "app/JXFWInstrument.h"
#include "app/JXMainForm.h"
#include "app/JXProgram.h"
#include "bus/RS232Device.h"
#include "instrument/FWGlobal.h"
#include "platform/Clock.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "tests/support/ManualClock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace jx::apptest {

// A file's SHA-256 in hex, "<missing>" when it cannot be read: what the
// saved-state tests compare a file's bytes by.
inline QByteArray Sha(const QString& F)
{
    QFile File(F);
    if (!File.open(QIODevice::ReadOnly))
        return "<missing>";
    return QCryptographicHash::hash(File.readAll(), QCryptographicHash::Sha256).toHex();
}

inline void CopyDelivered(const QString& ADest)
{
    QDir().mkpath(ADest);
    const QString Src = QString::fromUtf8(JX_SOURCE_DIR) + "/data/";
    for (const QString& N : QDir(Src + "iir").entryList(QDir::Files))
        QFile::copy(Src + "iir/" + N, ADest + "/" + N);
    for (const char* N : {"QVOXDoc.xsl", "company.jpg", "TempCorrFactors.csv"})
        QFile::copy(Src + N, ADest + "/" + N);
    QDir().mkpath(ADest + "/Templates");
    for (const QString& N : QDir(Src + "Templates").entryList(QDir::Files))
        QFile::copy(Src + "Templates/" + N, ADest + "/Templates/" + N);
    QDir().mkpath(ADest + "/Language");
    for (const QString& N : QDir(Src + "Language").entryList(QDir::Files))
        QFile::copy(Src + "Language/" + N, ADest + "/Language/" + N);
    QFile::copy(Src + "config/JX6105a.default", ADest + "/JX6105a.default");
    QFile::copy(Src + "config/JX6105a.default", ADest + "/JX6105a.ori");
}

class TAppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.IsValid());
        ProgramDir = Tmp.Path() + "/prog";
        CopyDelivered(ProgramDir);
        QFile Exe(ProgramDir + "/JX6105a");
        ASSERT_TRUE(Exe.open(QIODevice::WriteOnly));
        OldRuntime = qgetenv("XDG_RUNTIME_DIR");
        QDir().mkpath(Tmp.Path() + "/run");
        qputenv("XDG_RUNTIME_DIR", (Tmp.Path() + "/run").toLocal8Bit());
        jx::app::TJXStartup::FirstStart = true;
        jx::views::TJXMeasList::FirstMeasurement = true;
        jx::app::TJXManualFrame::LastRecordTick = 0;
        jx::app::TJXMainForm::PageMemory[0] = jx::app::pgSetup;
        jx::app::TJXMainForm::PageMemory[1] = jx::app::pgETHInfo;
        // No test reaches the machine's own serial ports (the strip printer
        // opens its port at start); a test that wants a port maps its own.
        for (int Com = 0; Com <= 20; ++Com)
            jx::bus::TRS232Device::SetComPortPath(Com, (Tmp.Path() + "/no-serial-port/" + QString::number(Com)).toLocal8Bit());
    }
    void TearDown() override
    {
        Program.reset();
        jx::bus::TRS232Device::ResetComPortPaths();
        if (OldRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", OldRuntime);
    }
    void Start(const QStringList& Args)
    {
        Program = std::make_unique<jx::app::TJXProgram>();
        Program->ProgramFile = ProgramDir + "/JX6105a";
        Program->AppDataRoot = Tmp.Path() + "/appdata";
        Program->DocumentsFolder = Tmp.Path() + "/docs";
        Program->StartTimers = false;
        Program->OfferToEndOthers = false;
        ASSERT_TRUE(Program->Start(Args));
        Pump();
    }
    static void Pump()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // n cycles of the simulation, 300 ms apart on the manual clock.
    void Tick(int n)
    {
        for (int i = 0; i < n; ++i) {
            Clock.Advance(300);
            FW().SimTimerTimer();
        }
        Pump();
    }
    jx::instrument::TFWGlobal& FW() { return *Program->FWGlobal(); }
    jx::app::TJXMainForm& Main() { return *Program->MainForm(); }
    jx::app::TJXManualFrame& Manual() { return *Main().JXManualFrame1; }
    QString Face(int F) { return Main().bnF[F - 1]->GetCaptionOf(Main().bnF[F - 1]->State()); }
    bool Enabled(int F) { return Main().bnF[F - 1]->isEnabled(); }
    // Shows the main window on page APage (the pages act only while showing).
    void ShowOn(int APage)
    {
        Main().show();
        Main().ShowPage(APage);
        Pump();
    }

    jx::testsupport::TTempDir Tmp;
    QString ProgramDir;
    QByteArray OldRuntime;
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride UiOverride{Ui};
    jx::platform::TManualClock Clock{1000000, 46000.5};
    jx::platform::TClockOverride ClockOverride{Clock};
    std::unique_ptr<jx::app::TJXProgram> Program;
};

} // namespace jx::apptest
