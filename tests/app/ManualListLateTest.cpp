// The manual page makes its measurement list when the page is first shown
// (or when a remote record first needs it). A list made late shows what a
// list made at the start shows: the document's rows, the record interval of
// the settings, the tools of the moment the page was made; until then the
// page keeps the list's settings key as the list would.
#include "AppFixture.h"

#include "foundation/JXConsts.h"
#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"
#include "platform/IniFile.h"
#include "platform/MessageIds.h"
#include "views/JXMeasList.h"

using namespace jx::app;
using namespace jx::apptest;
using jx::views::TJXMeasList;

namespace {

QStringList Cells(const TJXMeasList& L)
{
    QStringList R;
    const auto& G = *L.sgMeasData;
    for (int r = 0; r < G.RowCount(); ++r)
        R << G.Rows(r).join(QLatin1Char('|'));
    return R;
}

class ManualListLateTest : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        Start({"/SIM", "/6145"});
        Pump();
        // A list as the page made it at the start: on the bus from the start,
        // in the page's place, reading the same document and settings.
        Ref = std::make_unique<TJXMeasList>(nullptr, *Program->Adapter(), Program->Document(), Program->Adapter(),
                                            Program->Adapter()->CFGFileName());
        Bus().RegisterHWND(Ref->Handle());
        Bus().SendNotifyAll(jx::WM_DOC_READ, 1, 0);
    }
    void TearDown() override
    {
        Bus().UnRegisterHWND(Ref->Handle());
        Ref.reset();
        TAppFixture::TearDown();
    }
    jx::foundation::TWinMsgList& Bus() { return *FW().WinMsgList(); }
    int CfgRecordTime()
    {
        return jx::platform::TMemIniFile(Program->Adapter()->CFGFileName())
            .ReadInteger(QStringLiteral("JXManual"), QStringLiteral("RecordTime"), -1);
    }
    // Records on the sequence page's list and a record interval given in the
    // settings, while the manual page is not seen.
    void ChangeWhileNotMade()
    {
        Main().SequenceML->AddMeasurement(false, QStringLiteral("first"), 1);
        Main().SequenceML->AddMeasurement(false, QStringLiteral("second"), 2);
        {
            jx::platform::TMemIniFile Ini(Program->Adapter()->CFGFileName());
            Ini.WriteInteger(QStringLiteral("JXManual"), QStringLiteral("RecordTime"), 25);
            Ini.UpdateFile();
        }
        Bus().SendNotifyAll(jx::WM_LOAD_SETTINGS, 0, 0);
        // The page writes the list's key on a settings change as the list does.
        {
            jx::platform::TMemIniFile Ini(Program->Adapter()->CFGFileName());
            Ini.WriteInteger(QStringLiteral("JXManual"), QStringLiteral("RecordTime"), 7);
            Ini.UpdateFile();
        }
        FW().SettingsChanged(false, 0);
        Pump();
        EXPECT_EQ(CfgRecordTime(), 25) << "the interval the lists hold";
        Pump();
    }
    void ExpectSameAsRef(const TJXMeasList& L)
    {
        EXPECT_EQ(Cells(L), Cells(*Ref));
        EXPECT_EQ(L.sgMeasData->Row(), Ref->sgMeasData->Row());
        EXPECT_EQ(L.RecordTime, Ref->RecordTime);
        EXPECT_EQ(L.RecordTimeEnabled, Ref->RecordTimeEnabled);
        EXPECT_EQ(L.acPrintRow->isVisible(), Ref->acPrintRow->isVisible());
        EXPECT_EQ(L.bnTools->StateMax(), Ref->bnTools->StateMax());
        EXPECT_EQ(L.bnTools->PopupStateMax, Ref->bnTools->PopupStateMax);
    }

    std::unique_ptr<TJXMeasList> Ref;
};

} // namespace

TEST_F(ManualListLateTest, ListIsMadeOnFirstShowWithWhatItMissed)
{
    ASSERT_NE(Main().ActivePage(), pgManual);
    EXPECT_EQ(Manual().ML, nullptr) << "not made while the page is not seen";
    ChangeWhileNotMade();
    EXPECT_EQ(Manual().ML, nullptr);
    ASSERT_EQ(Ref->sgMeasData->RowCount(), 3);
    // A file changed behind the program's back: the lists hold what they read.
    {
        jx::platform::TMemIniFile Ini(Program->Adapter()->CFGFileName());
        Ini.WriteInteger(QStringLiteral("JXManual"), QStringLiteral("RecordTime"), 7);
        Ini.UpdateFile();
    }

    ShowOn(pgManual);
    TJXMeasList* L = Manual().ML;
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(Manual().List(), L) << "made once";
    EXPECT_TRUE(L->isVisible());
    EXPECT_GT(L->sgMeasData->height(), 100) << "the list fills the page below its fields";
    EXPECT_EQ(L->RecordTime, 25);
    ExpectSameAsRef(*L);
    EXPECT_EQ(L->Label5->text(), QStringLiteral("MEASUREMENTS"));
    EXPECT_EQ(Manual().lbSetVoltage->text(), Manual().edRefVoltage->LabelStr()) << "run-time texts kept";
    EXPECT_FALSE(Manual().lbTestInfo->text().isEmpty());

    // From now on the messages reach the list itself: a record on the page
    // shows in the other lists and its own, the settings are read again.
    Manual().bnRecDataClick();
    ExpectSameAsRef(*L);
    EXPECT_EQ(Ref->sgMeasData->RowCount(), 4);
    L->RecordTime = 40;
    Bus().SendNotifyAll(jx::WM_LOAD_SETTINGS, 0, 0);
    EXPECT_EQ(L->RecordTime, 7) << "the file as it is now";
}

TEST_F(ManualListLateTest, RemoteRecordMakesTheListOfAPageNotSeen)
{
    ChangeWhileNotMade();
    Bus().SendNotifyAll(jx::WM_REMOTE_RECORD, 0, 0);
    TJXMeasList* L = Manual().ML;
    ASSERT_NE(L, nullptr);
    EXPECT_FALSE(L->isVisible());
    ASSERT_EQ(L->sgMeasData->RowCount(), 4) << "the two rows of the document and the record";
    EXPECT_EQ(L->sgMeasData->Cells(2, 3), jx::foundation::JXConsts::SManual());
    ExpectSameAsRef(*L);
    ShowOn(pgManual);
    EXPECT_EQ(Manual().ML, L);
    EXPECT_TRUE(L->isVisible());
}

TEST_F(ManualListLateTest, AutomaticRecordsWaitForTheListsOwnTimer)
{
    FW().Source().SetACVoltage(1000, true);
    Main().bnF1Click();
    ASSERT_TRUE(FW().IsHVOn());
    for (int i = 0; i < 3; ++i) {
        Clock.Advance(30000);
        Manual().Timer1Timer();
    }
    EXPECT_EQ(Manual().ML, nullptr) << "no record interval runs without the list's dialog";
    EXPECT_TRUE(Manual().pbRecord->isHidden());
    Main().bnF2Click();
}

// The lists' green comes from palette colours, not from style sheets (a
// style sheet restyles every part of a grid with a style of its own): a list
// not yet seen and a list shown both carry none, and a shown list is green.
TEST_F(ManualListLateTest, ListsAreGreenWithoutStyleSheets)
{
    TJXMeasList* L = Main().SequenceML;
    EXPECT_TRUE(L->sgMeasData->styleSheet().isEmpty());
    EXPECT_TRUE(L->Panel2->styleSheet().isEmpty());
    ShowOn(pgSequence);
    ASSERT_TRUE(L->isVisible());
    EXPECT_TRUE(L->sgMeasData->styleSheet().isEmpty());
    const QImage Grid = L->sgMeasData->viewport()->grab().toImage();
    ASSERT_FALSE(Grid.isNull());
    EXPECT_EQ(Grid.pixelColor(Grid.width() - 2, Grid.height() - 2), QColor(240, 255, 225)) << "the grid's background";
    const QImage Title = L->Panel2->grab().toImage();
    // x 1: inside the one-pixel frame, in the margin before the caption (no glyph there).
    EXPECT_EQ(Title.pixelColor(1, Title.height() / 2), QColor(240, 255, 225))
        << "the title panel's";
}

// Made under remote control, the list's controls are locked like the rest of the window.
TEST_F(ManualListLateTest, ListMadeUnderRemoteControlIsLocked)
{
    jx::remote::test::TRemoteTestClient R;
    ASSERT_TRUE(ConnectRemoteHost(*Program, R));
    Pump();
    ASSERT_TRUE(FW().Main().IsRemoteControlled());
    ASSERT_EQ(Manual().ML, nullptr);
    Bus().SendNotifyAll(jx::WM_REMOTE_RECORD, 0, 0);
    ASSERT_NE(Manual().ML, nullptr);
    EXPECT_FALSE(Manual().ML->bnTools->isEnabled());
    EXPECT_FALSE(Manual().bnTools->isEnabled());
    EXPECT_TRUE(Main().bnClose->isEnabled());
    R.Send("GTL\r\n");
    EXPECT_TRUE(R.Quiet(200));
}
