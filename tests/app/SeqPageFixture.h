/*
 * Gives each test its own sequence page on a fake instrument, with the data path and the document
 * inside a fresh temporary folder. SetUp points the instrument at that folder and creates the
 * page, SetRows fills and stores the sequence grid, and Step or RunToIdle moves a running sequence
 * forward. Time passes by the manual clock and questions go to the scripted services, so a test
 * sets both and reads the outcome from the grids, FW.Log or Ui. The bus must know the page before
 * the startup message is sent.
 */
#pragma once
// The sequence page on the fake instrument, the manual clock and scripted
// questions, with its document in a temporary folder.
#include "FakeSeqInstrument.h"

#include "app/JXSequenceFrame.h"
#include "platform/Clock.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "platform/MessageIds.h"

#include <QCoreApplication>
#include <QMap>
#include <gtest/gtest.h>

namespace jx::apptest {

using namespace jx::app;

class TSeqMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.IsValid());
        FW.Data = Tmp.Path() + "/";
        FW.Cfg = Tmp.File("JX6105a.cfg");
        jx::views::TJXMeasList::FirstMeasurement = true;
        Create();
    }
    void Create()
    {
        Page = std::make_unique<TJXSequenceFrame>(nullptr, FW);
        Page->StepMessageTime = 0;
        FW.Bus.RegisterHWND(Page->Handle());
        FW.Bus.RegisterHWND(Page->ML->Handle());
        FW.Bus.SendNotifyAll(jx::WM_STARTUP_INIT, 0, 0);
        Pump();
    }
    void TearDown() override
    {
        // The bus holds handles of the page and its list, so they are taken off before the page is
        // destroyed.
        FW.Bus.UnRegisterAll();
        Page.reset();
    }
    static void Pump()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Rows: voltage text, labels by column, instruction text.
    struct TRow {
        QString Volt;
        QMap<int, QString> Labels;
        QString Text;
    };
    void SetRows(const QList<TRow>& ARows)
    {
        auto& G = *Page->sgSequence;
        // Row 0 is the header: two entries give a row count of 3, with the data in rows 1 and 2.
        G.SetRowCount(1 + int(ARows.size()));
        for (int r = 1; r <= ARows.size(); ++r) {
            const TRow& R = ARows[r - 1];
            // Clearing first keeps labels of an earlier layout from surviving in columns that the
            // new row leaves out.
            for (int c = 1; c < SeqColCount; ++c)
                G.SetCells(c, r, QString());
            G.SetCells(scDescr, r, QStringLiteral("Row %1").arg(r));
            G.SetCells(scVoltage, r, R.Volt);
            G.SetCells(scFrequency, r, QStringLiteral(" 50 Hz"));
            for (auto It = R.Labels.begin(); It != R.Labels.end(); ++It)
                G.SetCells(It.key(), r, It.value());
            G.SetCells(scPicture, r, QStringLiteral("None"));
            G.SetCells(scText, r, R.Text);
        }
        Page->RenumberRows();
        // Committed like an edit: stored into the document.
        Page->SaveJXDocFile(FW.Doc.GetFileName(), 0);
        G.SetModified(true);
    }
    void Step(int AMs = 300)
    {
        // The clock moves first, so that the page sees the new time in this very pass.
        Clock.Advance(AMs);
        Page->ProcessSequence();
        Pump();
    }
    // Steps until the sequence is idle (bounded); true when it is.
    bool RunToIdle(int AMax = 200)
    {
        // With the defaults this gives up after 200 steps of 300, which is 60000 ms or one minute
        // of manual time.
        for (int i = 0; i < AMax && Page->IsSequenceRunning(); ++i)
            Step();
        return !Page->IsSequenceRunning();
    }
    int ListRows() const { return Page->ML->sgMeasData->RowCount() - 1; }
    QStringList SeqRowsOfList() const
    {
        QStringList L;
        for (int r = 1; r < Page->ML->sgMeasData->RowCount(); ++r)
            L << Page->ML->sgMeasData->Cells(1, r);
        return L;
    }
    QStringList Texts() const
    {
        QStringList L;
        for (const auto& Q : Ui.Questions())
            L << Q.Text;
        return L;
    }
    QStringList Conns() const { return FW.Log.filter(QStringLiteral("Conn ")); }

    jx::testsupport::TTempDir Tmp;
    jx::platform::TScriptedUiServices Ui;
    // Each override refers to the object declared before it and is destroyed ahead of it, so the
    // order of these members matters.
    jx::platform::TUiServicesOverride UiOverride{Ui};
    jx::platform::TManualClock Clock{1000000, 46000.5};
    jx::platform::TClockOverride ClockOverride{Clock};
    TFakeSeqInstrument FW;
    std::unique_ptr<TJXSequenceFrame> Page;
};


} // namespace jx::apptest
