// The program closing in the states its users leave it in: on each page, with
// the high voltage on and a measurement running, with a sequence or a
// calibration run in progress, with one of its own windows open. Every window
// goes with the program, and nothing reaches a page or window that is gone
// (the address checks of the sanitizer build see every access on the way out).
#include "AppFixture.h"

#include "app/JXSequenceFrame.h"
#include "app/JXSimulations.h"
#include "sequence/ui/FmResonance.h"
#include "views/JXCalibration.h"
#include "views/JXDataViews.h"

#include <QApplication>
#include <QPointer>
#include <QSet>

using namespace jx::app;
using namespace jx::apptest;

namespace {

enum TCloseState {
    csPage,            // the page shown, nothing running
    csMeasuring,       // manual page, high voltage on, records going into the list
    csSequenceRun,     // the sequence page's run between two steps
    csCalibrationRun,  // the calibration page's internal run between two steps
    csSignalAnalysis,  // the signal analysis window open over the manual page
    csResonance,       // the resonating-inductance window open over the manual page
    csVoltageSelector, // the service voltage selector open
    csSimulation,      // the simulation settings window open
};

enum TCloseWay {
    cwProgramEnds, // the program object goes (as at the end of main)
    cwCloseButton, // the close button first, then the program
};

struct TCloseCase {
    const char* Name;
    int Page;
    bool Service;
    TCloseState State;
    TCloseWay Way;
};

const TCloseCase CloseCases[] = {
    {"Setup", pgSetup, false, csPage, cwProgramEnds},
    {"Manual", pgManual, false, csPage, cwProgramEnds},
    {"Sequence", pgSequence, false, csPage, cwProgramEnds},
    {"Analysis", pgAnalysis, false, csPage, cwProgramEnds},
    {"ETHInfo", pgETHInfo, true, csPage, cwProgramEnds},
    {"Scope", pgScope, true, csPage, cwProgramEnds},
    {"Calibration", pgCalibration, true, csPage, cwProgramEnds},
    {"DataHistory", pgDataHistory, true, csPage, cwProgramEnds},
    {"SequenceByCloseButton", pgSequence, false, csPage, cwCloseButton},
    {"MeasuringOnManual", pgManual, false, csMeasuring, cwProgramEnds},
    {"MeasuringByCloseButton", pgManual, false, csMeasuring, cwCloseButton},
    {"SequenceRunning", pgSequence, false, csSequenceRun, cwProgramEnds},
    {"SequenceRunningByCloseButton", pgSequence, false, csSequenceRun, cwCloseButton},
    {"CalibrationRunning", pgCalibration, true, csCalibrationRun, cwProgramEnds},
    {"SignalAnalysisOpen", pgManual, false, csSignalAnalysis, cwProgramEnds},
    {"SignalAnalysisOpenByCloseButton", pgManual, false, csSignalAnalysis, cwCloseButton},
    {"ResonanceOpen", pgManual, false, csResonance, cwProgramEnds},
    {"VoltageSelectorOpen", pgScope, true, csVoltageSelector, cwProgramEnds},
    {"SimulationOpen", pgManual, false, csSimulation, cwProgramEnds},
};

QSet<QWidget*> TopLevels()
{
    const QWidgetList L = QApplication::topLevelWidgets();
    return QSet<QWidget*>(L.begin(), L.end());
}

} // namespace

class TProgramClose : public TAppFixture, public ::testing::WithParamInterface<TCloseCase> {
protected:
    void EnterService()
    {
        ShowOn(pgSetup);
        Ui.QueueText(QStringLiteral("2958"));
        Main().bnF3Click();
        ASSERT_TRUE(FW().InService());
    }
    // Brings the program into the case's state; the windows it opened, for the check.
    void Prepare(const TCloseCase& C, QList<QPointer<QWidget>>& Windows)
    {
        Main().resize(800, 600);
        if (C.Service)
            ASSERT_NO_FATAL_FAILURE(EnterService());
        ShowOn(C.Page);
        ASSERT_EQ(Main().ActivePage(), C.Page);
        Tick(2);
        switch (C.State) {
        case csPage:
            break;
        case csMeasuring:
            FW().Source().SetACVoltage(1000, true);
            Main().bnF1Click();
            ASSERT_TRUE(FW().IsHVOn());
            Manual().bnRecDataClick();
            Tick(3);
            break;
        case csSequenceRun:
            Main().bnF1Click();
            Tick(2);
            ASSERT_TRUE(Main().JXSequenceFrame1->IsSequenceRunning());
            break;
        case csCalibrationRun: {
            // Two rows of the internal sequence, so that the run is still between its steps.
            Main().BuildPage(pgCalibration);
            jx::touchui::TFStringGrid* G = Main().JXCalibFrame1->sgSeq;
            G->SetRowCount(3);
            const QStringList Rows[] = {QStringLiteral("10 V;50 Hz;0;0;1;0;0;2;R").split(u';'),
                                        QStringLiteral("5 V;60 Hz;0;0;3;0;0;0;T").split(u';')};
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < Rows[r].size(); ++c)
                    G->SetCells(c, r + 1, Rows[r][c]);
            Main().JXCalibFrame1->CalibrationClick(false, jx::instrument::cbsCalibrationStart);
            Tick(2);
            ASSERT_TRUE(Main().JXCalibFrame1->IsRunning());
            break;
        }
        case csSignalAnalysis:
            FW().SetUserMode(jx::instrument::usrExpert);
            Main().bnF3Click();
            Tick(2);
            ASSERT_TRUE(Main().DataView && Main().DataView->isVisible());
            Windows << Main().DataView;
            break;
        case csResonance:
            Main().ToggleResonance();
            Tick(2);
            ASSERT_TRUE(Main().Resonance);
            Windows << QPointer<QWidget>(Main().Resonance.data());
            break;
        case csVoltageSelector:
            Main().bnF6Click();
            Tick(2);
            ASSERT_TRUE(Main().VoltageSelector && Main().VoltageSelector->isVisible());
            Windows << Main().VoltageSelector;
            break;
        case csSimulation:
            ASSERT_NE(Program->SimulationWindow(), nullptr);
            Program->SimulationWindow()->show();
            Tick(2);
            Windows << QPointer<QWidget>(Program->SimulationWindow());
            break;
        }
    }
};

TEST_P(TProgramClose, EveryWindowGoesWithTheProgram)
{
    const TCloseCase& C = GetParam();
    const QSet<QWidget*> Before = TopLevels();
    Start({"/SIM", "/6145"});
    QList<QPointer<QWidget>> Windows;
    ASSERT_NO_FATAL_FAILURE(Prepare(C, Windows));
    QPointer<QWidget> MainWindow(&Main());
    Windows << MainWindow;
    for (QWidget* P : Main().Pages)
        Windows << QPointer<QWidget>(P);

    if (C.Way == cwCloseButton) {
        Main().OnCloseQuery = [] { return 0; };
        Main().bnClose->SetState(1);
        Main().bnCloseClick();
        Pump();
        EXPECT_FALSE(Main().isVisible());
        EXPECT_FALSE(FW().IsHVOn()) << "closing switches the high voltage off";
    }
    Program.reset();
    // What the closing handed to the event loop goes as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    for (const QPointer<QWidget>& W : Windows)
        EXPECT_TRUE(W.isNull()) << (W ? W->objectName().toStdString() : std::string());
    const QSet<QWidget*> Left = TopLevels() - Before;
    for (QWidget* W : Left)
        ADD_FAILURE() << "window left: " << W->metaObject()->className() << " " << W->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, TProgramClose, ::testing::ValuesIn(CloseCases),
                         [](const auto& I) { return std::string(I.param.Name); });
