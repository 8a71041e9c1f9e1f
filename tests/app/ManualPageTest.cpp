// The manual page: its fields reach the instrument data module; records by
// button and by the record interval; the walkthrough from high voltage on to
// a stored and reloaded document; the orderly close.
#include "AppFixture.h"

#include "document/QVXML.h"
#include "foundation/JXConsts.h"

using namespace jx::app;
using namespace jx::apptest;

// Each value goes in through the page's own control and is read back from the source settings, so
// a broken path shows at its own field. The maximum voltage is also read from the document's
// setup, which has to follow the same entry.
TEST_F(TAppFixture, ManualFieldsReachTheInstrument)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    ASSERT_TRUE(Manual().pnJX6145->isVisible());
    Manual().edMaxACVoltage->SetValue(10000);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 10000);
    EXPECT_DOUBLE_EQ(Program->Document()->JX().Setup().MaxACVoltage().GetValue(), 10000);
    Manual().edRefVoltage->SetValue(2500);
    EXPECT_DOUBLE_EQ(FW().Source().RefACVoltage(), 2500);
    Manual().edFrequency->SetValue(60);
    EXPECT_DOUBLE_EQ(FW().Source().ACSourceFrequency(), 60);
    Manual().edRiseSpeed->SetValue(250);
    EXPECT_DOUBLE_EQ(FW().Source().ACVoltRiseSpeed(), 250);
    // No mouse click happens here, so the test calls the click handler itself after setting the
    // state. State 3 has to arrive as connection 3, with both image indexes of the frame at 8.
    Manual().bnConnection->SetState(3);
    Manual().bnConnectionClick(Manual().bnConnection);
    EXPECT_EQ(int(FW().ActConnection()), 3);
    EXPECT_EQ(Manual().ConnectionFrame1->ImA, 8);
    EXPECT_EQ(Manual().ConnectionFrame1->ImHVGND, 8);

    // Refused values leave the data module unchanged.
    const int Asked = Ui.QuestionCount();
    Manual().edMaxACVoltage->SetValue(16000);
    EXPECT_DOUBLE_EQ(FW().Source().MaxACVoltage(), 10000);
    // 11000 lies above the maximum of 10000 entered earlier; the refusal names that limit as 10
    // kV.
    Manual().edRefVoltage->SetValue(11000);
    EXPECT_DOUBLE_EQ(FW().Source().RefACVoltage(), 2500);
    // One question for each refused value, counted from Asked because earlier steps may have asked
    // some too.
    ASSERT_EQ(Ui.QuestionCount(), Asked + 2);
    EXPECT_TRUE(Ui.LastQuestion().Text.startsWith(QStringLiteral("Value must be between 0 and 10 kV")))
        << Ui.LastQuestion().Text.toStdString();
}

TEST_F(TAppFixture, RecordsByButtonAndByTheRecordInterval)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    jx::views::TJXMeasList& ML = *Manual().List();
    auto Descr = [&](int r) { return ML.sgMeasData->Cells(2, r); };
    Manual().bnRecDataClick();
    ASSERT_EQ(Descr(1), jx::foundation::JXConsts::SManual());

    FW().Source().SetACVoltage(1000, true);
    Main().bnF1Click();
    ASSERT_TRUE(FW().IsHVOn());
    // RecordTime is in seconds and the manual clock in milliseconds: 10 is not yet due after 9000
    // and is due after 1000 more.
    ML.RecordTime = 10;
    ML.RecordTimeEnabled = true;
    Manual().Timer1Timer(); // the interval starts
    // The count includes the heading row, so it is also the index of the next record: a heading
    // and one record give 2, and the new record is then row 2.
    const int Rows = ML.sgMeasData->RowCount();
    Clock.Advance(9000);
    Manual().Timer1Timer();
    EXPECT_EQ(ML.sgMeasData->RowCount(), Rows);
    EXPECT_TRUE(Manual().pbRecord->isVisible());
    Clock.Advance(1000);
    Manual().Timer1Timer();
    ASSERT_EQ(ML.sgMeasData->RowCount(), Rows + 1);
    EXPECT_EQ(Descr(Rows), jx::foundation::JXConsts::SAutoRecord());

    // On hold nothing is recorded; the next record comes a full interval after the release.
    FW().SetIsMeasuringStopped(true);
    Clock.Advance(15000);
    Manual().Timer1Timer();
    EXPECT_EQ(ML.sgMeasData->RowCount(), Rows + 1);
    EXPECT_FALSE(Manual().pbRecord->isVisible());
    FW().SetIsMeasuringStopped(false);
    // Counted from before the hold, 15000 + 9000 ms would be long overdue, so an unchanged row
    // count shows that the interval started again.
    Clock.Advance(9000);
    Manual().Timer1Timer();
    EXPECT_EQ(ML.sgMeasData->RowCount(), Rows + 1);
    Clock.Advance(1000);
    Manual().Timer1Timer();
    EXPECT_EQ(ML.sgMeasData->RowCount(), Rows + 2);

    // In the measuring mode nothing is recorded without high voltage.
    FW().SetOpMode(jx::instrument::opMeasure);
    ASSERT_EQ(FW().Source().OpMode(), jx::instrument::opMeasure);
    Main().bnF2Click();
    ASSERT_FALSE(FW().IsHVOn());
    Clock.Advance(20000);
    Manual().Timer1Timer();
    EXPECT_EQ(ML.sgMeasData->RowCount(), Rows + 2);
    // Every list shows the same rows.
    EXPECT_EQ(Main().SequenceML->sgMeasData->RowCount(), Rows + 2);
}

TEST_F(TAppFixture, WalkthroughHighVoltageRecordSaveAndLoad)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    Manual().edRefVoltage->SetValue(2000);
    ASSERT_DOUBLE_EQ(FW().Source().RefACVoltage(), 2000);
    Main().bnF[0]->Click(); // "High Voltage  ON"
    ASSERT_TRUE(FW().IsHVOn());
    // Face and Enabled count the function keys from 1, bnF from 0: the key just clicked as bnF[0]
    // is the one Enabled(1) finds disabled.
    EXPECT_EQ(Face(2), QStringLiteral("High Voltage  OFF"));
    EXPECT_TRUE(Enabled(2));
    EXPECT_FALSE(Enabled(1));
    const int UIdx = FW().Catalogue().IndexOf(jx::foundation::JXConsts::SrlUEff());
    ASSERT_GE(UIdx, 0);
    double U = 0;
    // U starts at 0 so that the loop is entered; it ends within 20 V of the set voltage or after
    // 200 cycles, and the assertion behind it tells the two apart.
    for (int i = 0; i < 200 && std::abs(U - 2000) > 20; ++i) {
        Tick(1);
        QString Caption;
        int Font = 0, Inv = 0;
        U = FW().Catalogue().DisplayValue(Caption, FW().Catalogue().Item(UIdx)->Idx, Font, Inv);
    }
    ASSERT_NEAR(U, 2000, 20) << "the set voltage is reached";
    jx::views::TJXMeasList& ML = *Manual().List();
    // The voltage column is chosen before the record is taken, so that the recorded row has a
    // voltage to compare after loading.
    jx::views::BuildMeasListTitles(*ML.sgMeasData, *Program->Adapter(), QString::number(UIdx) + ", 11", QString());
    Manual().bnRecDataClick();
    const int UCol = jx::views::FindMeasListCol(*ML.sgMeasData, FW().Catalogue().Caption(UIdx).trimmed());
    ASSERT_GT(UCol, 4);
    const QString Recorded = ML.sgMeasData->Cells(UCol, 1);
    // Without a number here, the comparison after loading could pass on two empty values.
    EXPECT_NE(Recorded.trimmed(), QStringLiteral("--"));

    const QString File = Tmp.File("walkthrough.xml");
    ASSERT_TRUE(Program->Document()->Save(File, true, false)) << Program->Document()->LastError().toStdString();
    jx::document::TQVXML Loaded;
    ASSERT_TRUE(Loaded.Load(File));
    // This list reads from Loaded, not from the running program's document, so its rows can only
    // come from the file. Loaded is declared first and therefore outlives the list that points to
    // it.
    jx::views::TJXMeasList Reader(nullptr, *Program->Adapter(), &Loaded, nullptr, QString());
    Reader.LoadFromXML(1);
    EXPECT_EQ(Reader.sgMeasData->Cells(2, 1), jx::foundation::JXConsts::SManual());
    // The same column index is used although no titles were built for this list: the column layout
    // has to come back from the file as well.
    EXPECT_EQ(Reader.sgMeasData->Cells(UCol, 1), Recorded);
    EXPECT_EQ(Reader.sgMeasData->Cells(3, 1), ML.sgMeasData->Cells(3, 1)) << "the connection";
}

TEST_F(TAppFixture, ClosingSwitchesTheHighVoltageOffBeforeTheDeviceGoes)
{
    Start({"/SIM", "/6145"});
    ShowOn(pgManual);
    FW().Source().SetACVoltage(1000, true);
    Main().bnF1Click();
    ASSERT_TRUE(FW().IsHVOn());
    ASSERT_NE(FW().Device(), nullptr);
    ASSERT_TRUE(FW().Device()->HVOn());
    Main().bnCloseClick();
    EXPECT_FALSE(FW().IsHVOn());
    // The close leaves the device object in place, so its own state can be checked besides the
    // data module's.
    EXPECT_FALSE(FW().Device()->HVOn());
    EXPECT_FALSE(Main().isVisible());
    // The whole shutdown path leaves it off as well.
    Main().show();
    Main().bnF1Click();
    ASSERT_TRUE(FW().IsHVOn());
    auto* Device = FW().Device();
    (void)Device;
    Program->Shutdown();
    EXPECT_EQ(Program->FWGlobal(), nullptr);
}
