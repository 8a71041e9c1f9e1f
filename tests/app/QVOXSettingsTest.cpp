// The factory calibration record dialog: history lines and file, the
// factory copy, OK's question and its refusal without an operator.
#include "app/JX1394InfoFrames.h"
#include "app/JXQVOXSettings.h"
#include "instrument/FWUnitGlobals.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/NotifyTarget.h"
#include "tests/app/AppFixture.h"
#include "tests/app/FakeSeqInstrument.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QTimer>

using namespace jx::app;
using namespace jx::apptest;

namespace {

class TQVOXSettingFixture : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        Start({"/SIM", "/6145"});
        FW().Config().SetSerialNr(QStringLiteral("S-0815"));
        History = TJXQVOXSetting::HistoryFileName(Instrument());
    }
    static QStringList FileLines(const QString& AName)
    {
        QFile F(AName);
        if (!F.open(QIODevice::ReadOnly))
            return {};
        QStringList L = QString::fromLocal8Bit(F.readAll()).split(QStringLiteral("\n"));
        for (QString& S : L)
            S.remove(u'\r');
        while (!L.isEmpty() && L.back().isEmpty())
            L.pop_back();
        return L;
    }
    static void WriteFile(const QString& AName, const QByteArray& AText)
    {
        QFile F(AName);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(AText);
    }
    jx::app::IJXInstrument& Instrument() { return *Program->Instrument(); }
    QString History;
};

} // namespace

TEST_F(TQVOXSettingFixture, HistoryFileBesideTheProgram)
{
    EXPECT_EQ(History, jx::instrument::FWUnit().CFGFolder + FW().ModelName() + QStringLiteral(".his"));
    EXPECT_TRUE(History.startsWith(ProgramDir));
}

TEST_F(TQVOXSettingFixture, DatePickerFollowsTheStoredDate)
{
    struct Case {
        QString Stored;
        QDate Shown;
    } const Cases[] = {
        {jx::platform::DateToStr(jx::platform::EncodeDate(2025, 11, 3)), QDate(2025, 11, 3)},
        {QStringLiteral("not a date"), jx::platform::DateTimeToQDateTime(jx::platform::Date()).date()},
        {QString(), jx::platform::DateTimeToQDateTime(jx::platform::Date()).date()},
    };
    for (const Case& C : Cases) {
        FW().Config().SetLastCalibrationDate(C.Stored);
        TJXQVOXSetting D(Instrument());
        EXPECT_EQ(D.edLastCalDate->text(), C.Stored);
        EXPECT_EQ(D.dtLastCalDate->date(), C.Shown) << C.Stored.toStdString();
    }
}

TEST_F(TQVOXSettingFixture, SaveAsFactorySettingsNeedsAnOperator)
{
    TJXQVOXSetting D(Instrument());
    D.bnFactorySettingsClick();
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Please Enter Operator"));
    EXPECT_FALSE(D.IsSaved);
    EXPECT_FALSE(QFile::exists(History));

    WriteFile(History, "01/01/2020 10:00:00\tOld\tS-0001\t01/01/2020\r\n");
    TJXQVOXSetting E(Instrument());
    EXPECT_EQ(E.mmHistory->toPlainText().trimmed(), QStringLiteral("01/01/2020 10:00:00\tOld\tS-0001\t01/01/2020"));
    E.edOperator->setText(QStringLiteral("Anna"));
    E.dtLastCalDate->setDate(QDate(2026, 3, 4));
    E.bnFactorySettingsClick();
    EXPECT_TRUE(E.IsSaved);
    const QString Date = jx::platform::DateToStr(jx::platform::EncodeDate(2026, 3, 4));
    EXPECT_EQ(FW().Config().LastCalibrationDate(), Date);
    const QStringList L = FileLines(History);
    ASSERT_EQ(L.size(), 2);
    EXPECT_EQ(L[0], QStringLiteral("01/01/2020 10:00:00\tOld\tS-0001\t01/01/2020"));
    const QStringList F = L[1].split(u'\t');
    ASSERT_EQ(F.size(), 6) << L[1].toStdString();
    jx::platform::TDateTime Stamp;
    EXPECT_TRUE(jx::platform::TryStrToDateTime(F[0], Stamp)) << F[0].toStdString();
    EXPECT_EQ(F.mid(1), (QStringList{"Anna", "S-0815", Date, "", "Factory Setup Stored"}));
    // The factory copy holds the new date.
    jx::platform::TMemIniFile Ori(jx::instrument::FWUnit().ORIFileName);
    EXPECT_EQ(Ori.ReadString("Globals", "LastCalDate", QString()), Date);
}

TEST_F(TQVOXSettingFixture, OkWithoutOperatorStaysOpen)
{
    TJXQVOXSetting D(Instrument());
    D.open();
    Pump();
    D.pnOKClick();
    EXPECT_TRUE(D.isVisible());
    EXPECT_EQ(D.result(), 0);
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Please Enter Operator"));
    EXPECT_EQ(D.PageControl->currentIndex(), 0);
    EXPECT_FALSE(QFile::exists(History));
    D.reject();
}

TEST_F(TQVOXSettingFixture, OkAsksForTheFactoryCopyAndReloadsThePages)
{
    int Loads = 0;
    jx::platform::TNotifyTarget Spy;
    Spy.SetHandler([&](jx::platform::TMessage& M) { Loads += M.Msg == jx::WM_LOAD_SETTINGS; });
    FW().WinMsgList()->RegisterHWND(&Spy);
    struct Case {
        int Answer;
        QString Tail;
        bool Factory;
    } const Cases[] = {{jx::platform::mrNo, QStringLiteral("01/02/2026"), false},
                       {jx::platform::mrYes, QStringLiteral("Factory Setup Stored"), true}};
    int Line = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Answer);
        QFile::remove(jx::instrument::FWUnit().ORIFileName);
        Loads = 0;
        TJXQVOXSetting D(Instrument());
        D.open();
        D.edOperator->setText(QStringLiteral("Ben"));
        D.dtLastCalDate->setDate(QDate(2026, 2, 1));
        Ui.QueueResult(C.Answer);
        D.pnOKClick();
        EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Do you want to store current settings as factory settings?"));
        EXPECT_EQ(D.result(), int(QDialog::Accepted));
        EXPECT_EQ(Loads, 1);
        EXPECT_EQ(QFile::exists(jx::instrument::FWUnit().ORIFileName), C.Factory);
        const QStringList L = FileLines(History);
        ASSERT_EQ(L.size(), ++Line);
        EXPECT_TRUE(L.back().endsWith(C.Factory ? C.Tail : jx::platform::DateToStr(jx::platform::EncodeDate(2026, 2, 1))))
            << L.back().toStdString();
        // Stored in the configuration.
        jx::platform::TMemIniFile Cfg(FW().ConfigFileName());
        EXPECT_EQ(Cfg.ReadString("Globals", "LastCalDate", QString()),
                  jx::platform::DateToStr(jx::platform::EncodeDate(2026, 2, 1)));
    }
    // Saved already while the dialog is open: no question.
    TJXQVOXSetting D(Instrument());
    D.edOperator->setText(QStringLiteral("Ben"));
    D.bnFactorySettingsClick();
    const int Asked = Ui.QuestionCount();
    D.pnOKClick();
    EXPECT_EQ(Ui.QuestionCount(), Asked);
    FW().WinMsgList()->UnRegisterHWND(&Spy);
}

TEST_F(TQVOXSettingFixture, UnreadableHistoryIsNeverRewritten)
{
    // A folder where the file should be: it exists but cannot be read.
    ASSERT_TRUE(QDir().mkpath(History));
    TJXQVOXSetting D(Instrument());
    EXPECT_FALSE(D.HistoryRead);
    D.edOperator->setText(QStringLiteral("Cleo"));
    Ui.QueueResult(jx::platform::mrNo);
    D.pnOKClick();
    EXPECT_TRUE(QFileInfo(History).isDir());
    bool Said = false;
    for (const auto& Q : Ui.Questions())
        Said |= Q.Text.startsWith(QStringLiteral("Error reading file"));
    EXPECT_TRUE(Said);
}

TEST_F(TQVOXSettingFixture, ServiceButtonOnTheInfoPage)
{
    TJX1394InfoFrame& P = *static_cast<TJX1394InfoFrame*>(Main().BuildPage(pgETHInfo));
    FW().SetInService(false);
    FW().SettingsChanged(false, 0);
    Pump();
    EXPECT_TRUE(P.bnQVOXSettings->isHidden());
    FW().SetInService(true);
    FW().SettingsChanged(false, 0);
    Pump();
    EXPECT_FALSE(P.bnQVOXSettings->isHidden());
    ASSERT_TRUE(P.OnQVOXSettings);
    bool Shown = false;
    QTimer::singleShot(0, [&] {
        if (auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            Shown = D->objectName() == QStringLiteral("JXQVOXSetting");
            D->reject();
        }
    });
    P.bnQVOXSettings->OnClick(P.bnQVOXSettings);
    EXPECT_TRUE(Shown);
}

// An expert toggles into service mode with F3 (key F7) without a password;
// the ETH Info page shows its service button then too.
TEST_F(TAppFixture, ExpertEntersServiceModeWithTheServiceButton)
{
    Start({"/SIM", "/6145", "/EXPERT"});
    ShowOn(pgSetup);
    ASSERT_FALSE(FW().InService());
    const int Asked = Ui.QuestionCount();
    EXPECT_TRUE(Main().FormKeyDown(Qt::Key_F7, Qt::NoModifier));
    Pump();
    ASSERT_TRUE(FW().InService());
    ASSERT_EQ(Main().ActivePage(), pgETHInfo);
    EXPECT_TRUE(Main().JX1394InfoFrame1->bnQVOXSettings->isVisible());
    EXPECT_EQ(Ui.QuestionCount(), Asked) << "no password is asked of an expert";
}

// The dialog on a fake of the instrument interface, without the data module: what it reads
// and tells the instrument goes through IJXInstrument alone.
namespace {

class TQVOXOnAFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        jx::instrument::InitFWUnit(Tmp.File("prog/JX6105a"), Tmp.File("appdata"), 1);
        Fake.CalDate = jx::platform::DateToStr(jx::platform::EncodeDate(2025, 5, 6));
        Fake.Bus.RegisterHWND(&Spy);
        Spy.SetHandler([this](jx::platform::TMessage& M) { Loads += M.Msg == jx::WM_LOAD_SETTINGS; });
    }
    void TearDown() override
    {
        Fake.Bus.UnRegisterHWND(&Spy);
        jx::instrument::FinalizeFWUnit();
    }
    jx::testsupport::TTempDir Tmp;
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride UiGuard{Ui};
    TFakeSeqInstrument Fake;
    jx::platform::TNotifyTarget Spy;
    int Loads = 0;
};

} // namespace

TEST_F(TQVOXOnAFake, OkStoresTheDateTheFactoryCopyAndReloadsThePages)
{
    TJXQVOXSetting D(Fake);
    EXPECT_EQ(TJXQVOXSetting::HistoryFileName(Fake), jx::instrument::FWUnit().CFGFolder + QStringLiteral("JX6145.his"));
    EXPECT_EQ(D.edLastCalDate->text(), Fake.CalDate);
    EXPECT_EQ(D.dtLastCalDate->date(), QDate(2025, 5, 6));
    D.edOperator->setText(QStringLiteral("Dora"));
    D.dtLastCalDate->setDate(QDate(2026, 7, 8));
    Ui.QueueResult(jx::platform::mrYes);
    D.pnOKClick();
    EXPECT_EQ(D.result(), int(QDialog::Accepted));
    const QString Date = jx::platform::DateToStr(jx::platform::EncodeDate(2026, 7, 8));
    EXPECT_EQ(Fake.CalDate, Date);
    EXPECT_EQ(Fake.Log, (QStringList{"SaveToFactorySettings", "Store settings"}));
    EXPECT_EQ(Loads, 1);
    QFile F(D.HistoryFile);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QStringList Fields = QString::fromLocal8Bit(F.readAll()).trimmed().split(u'\t');
    ASSERT_EQ(Fields.size(), 6);
    EXPECT_EQ(Fields.mid(1), (QStringList{"Dora", "1", Date, "", "Factory Setup Stored"}));
}

TEST_F(TQVOXOnAFake, NoOperatorTellsTheInstrumentNothing)
{
    TJXQVOXSetting D(Fake);
    D.bnFactorySettingsClick();
    D.pnOKClick();
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Please Enter Operator"));
    EXPECT_TRUE(Fake.Log.isEmpty());
    EXPECT_EQ(Fake.CalDate, jx::platform::DateToStr(jx::platform::EncodeDate(2025, 5, 6)));
    EXPECT_EQ(Loads, 0);
}
