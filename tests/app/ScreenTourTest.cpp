// A tour of the program as its users see it: for two models in simulation,
// every page of the main window and the windows its function keys and
// buttons open, each grabbed as a PNG picture after a few simulation cycles.
// The pictures go into JX_SCREENSHOT_DIR when it is set (scripts/screen-tour),
// otherwise into a temporary folder; the tour checks what a picture cannot
// be trusted to show the same on every machine: no page still says
// "placeholder", no text is a raw catalogue key or the widget's own name,
// and every window fits the instrument's 800 x 600 screen: no window larger
// than it, no control outside its parent or on top of a sibling, no text
// elided and no non-printing character drawn (tests/support/ScreenGeometry.h);
// no text cut in a grid cell or list item, no list whose header rows scroll
// away or that shows less than two data rows when it scrolls, no chart whose data fills less
// than half an axis or whose texts lie over each other, no control covered by
// another, no window that long texts widen, every window closed by a button
// of its own, every key of the keyboards typing its face (ScreenTourChecks.h),
// no window opened beside the main window lying over its function keys.
// The tour runs with the voltage off and on, in service mode and with the
// on-screen keyboards on. Faults known to be open elsewhere stand in a list:
// the tour fails on any other fault and on a listed fault that is gone.
#include "AppFixture.h"
#include "ScreenTourChecks.h"
#include "tests/support/ScreenGeometry.h"
#include "touchui/AscInputForm.h"
#include "touchui/ControlSet.h"
#include "touchui/HexInputForm.h"
#include "touchui/NumInputForm.h"

#include "app/JXSequenceFrame.h"
#include "document/QVXML.h"
#include "app/JXSetup.h"
#include "app/JXSimulations.h"
#include "foundation/JXConsts.h"
#include "touchui/FChart.h"
#include "touchui/PanelButton.h"
#include "touchui/XPPageControl.h"
#include "views/JXAnalysis.h"
#include "views/JXAnalysisFrame.h"
#include "views/JXFileLists.h"
#include "views/JXCalibration.h"
#include "views/JXDataViews.h"
#include "views/JXMeasDataFrames.h"
#include "views/JXMeasList.h"
#include "sequence/ui/JXLimits.h"
#include "app/JX1394InfoFrames.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QSet>
#include <QLabel>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

using namespace jx::app;
using namespace jx::apptest;
using namespace jx::screencheck;

namespace {

// Texts a user should never read: a catalogue key ("SManual") or the
// form's name of the widget ("Label3") instead of its caption, or a placeholder.
QStringList Faults(QWidget* AWindow)
{
    QStringList Found;
    auto Check = [&Found](const QWidget* W, const QString& AText) {
        const QString T = AText.trimmed();
        if (T.isEmpty())
            return;
        const QString What = W->metaObject()->className() + QStringLiteral(" ") + W->objectName() +
                             QStringLiteral(": \"") + T + QStringLiteral("\"");
        const QString First = T.section(QRegularExpression(QStringLiteral("[\\s:]")), 0, 0);
        if (T.contains(QStringLiteral("placeholder"), Qt::CaseInsensitive))
            Found << QStringLiteral("placeholder ") + What;
        else if (First.size() > 2 && First[0] == u'S' && First[1].isUpper() &&
                 jx::foundation::JXConstByName(First) != jx::foundation::jcCount)
            Found << QStringLiteral("catalogue key ") + What;
        else if (T == W->objectName() && QRegularExpression(QStringLiteral("^[A-Za-z]+[0-9]+$")).match(T).hasMatch())
            Found << QStringLiteral("own name ") + What;
    };
    QList<QWidget*> All = AWindow->findChildren<QWidget*>();
    All.prepend(AWindow);
    for (QWidget* W : All) {
        if (!W->isVisibleTo(AWindow) && W != AWindow)
            continue;
        Check(W, TextOf(W));
        if (auto* Tabs = qobject_cast<QTabWidget*>(W))
            for (int i = 0; i < Tabs->count(); ++i)
                if (Tabs->isTabVisible(i))
                    Check(W, Tabs->tabText(i));
        auto* B = dynamic_cast<const jx::touchui::TPanelButton*>(W);
        if (!B)
            continue;
        // A button shows a caption or a picture. A function key stands blank
        // only in the states its caption table leaves blank (F1 3, F2 4 and 7,
        // F3 3, F4 2 and 3, F5 0; F6 never), the calibrator's status
        // buttons while their state does not hold, and the keyboard's space
        // bar, whose face is a blank as on any keyboard (the widest key).
        static const QHash<QString, QSet<int>> BlankStates = {
            {QStringLiteral("bnF1"), {3}}, {QStringLiteral("bnF2"), {4, 7}}, {QStringLiteral("bnF3"), {3}},
            {QStringLiteral("bnF4"), {2, 3}}, {QStringLiteral("bnF5"), {0}}, {QStringLiteral("bnF6"), {}}};
        const bool MayBeBlank =
            BlankStates.contains(B->objectName())
                ? BlankStates.value(B->objectName()).contains(B->State())
                : QRegularExpression(QStringLiteral("^(bnIEEE488|bnDatronPresent|bnDatronActivate|estSpace)$"))
                      .match(B->objectName())
                      .hasMatch();
        if (!B->PopupOwner && B->Caption().trimmed().isEmpty() && B->GetImgIndexOf(B->State()) < 0 && !MayBeBlank)
            Found << QStringLiteral("blank button %1 (state %2)").arg(W->objectName()).arg(B->State());
        // A caption wraps between words, never inside one; without word wrap
        // each line must fit whole beside the picture; a button with a caption
        // is never laid out to no width at all.
        if (B->width() <= 0) {
            if (!B->PopupOwner && !B->Caption().trimmed().isEmpty())
                Found << QStringLiteral("no width ") + W->objectName();
            continue;
        }
        const int Room = B->width() - 4 - (B->ImageList() ? B->ImageList()->Width() + 8 : 0);
        const QStringList Parts = B->WordWrap ? B->Caption().split(QRegularExpression(QStringLiteral("\\s+")),
                                                                   Qt::SkipEmptyParts)
                                              : B->Caption().split(QLatin1Char('\n'));
        for (const QString& Part : Parts)
            if (B->fontMetrics().horizontalAdvance(Part.trimmed()) > Room)
                Found << QStringLiteral("clipped %1 (%2 wide): \"%3\"").arg(W->objectName()).arg(B->width()).arg(B->Caption());
        // The faces its states give it later (a title-bar button in another
        // mode, a popup's choice) fit as well as the one it shows now. A
        // popup offers its popup range; a menu (its face the first entry)
        // keeps that face whatever is chosen.
        const bool InPopupRange = B->Popup() && (B->PopupStateMin != 0 || B->PopupStateMax != 0);
        const int Lo = InPopupRange ? B->PopupStateMin : B->StateMin();
        const int Hi = InPopupRange ? B->PopupStateMax : B->StateMax();
        const bool Menu = B->Popup() && B->PopupButton() && B->Selection == jx::touchui::fsNone;
        if (!B->PopupOwner && !B->WordWrap)
            for (int i = std::max(0, Lo); i <= std::min(Hi, B->StateCount() - 1); ++i) {
                const QString Face = (Menu ? B->GetCaptionOf(0) : B->GetCaptionOf(i)).trimmed();
                if (i != B->State() && !Face.contains(QLatin1Char('\n')) && B->fontMetrics().horizontalAdvance(Face) > Room)
                    Found << QStringLiteral("clipped %1 (%2 wide) in state %3: \"%4\"").arg(W->objectName()).arg(B->width()).arg(i).arg(Face);
            }
    }
    Check(AWindow, AWindow->windowTitle());
    return Found;
}

// Faults whose mends are under way elsewhere, each exactly as the tour
// reports it. A fault found that is not here fails the tour; an entry here
// that the tour no longer finds fails it too, so the list stays true.
const QStringList KnownOpen = {};

class ScreenTour : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        Folder = qEnvironmentVariable("JX_SCREENSHOT_DIR");
        if (Folder.isEmpty())
            Folder = Tmp.Path() + "/shots";
        QDir().mkpath(Folder);
    }

    // Grabs the window into "<model>-<name>.png" and checks its texts.
    void Shoot(QWidget* W, const QString& AName)
    {
        // A fault never ends the tour: every picture is taken, every fault reported.
        EXPECT_NE(W, nullptr) << AName.toStdString();
        if (!W)
            return;
        Pump();
        const QString File = Folder + "/" + Model + "-" + AName + ".png";
        EXPECT_TRUE(W->grab().save(File)) << File.toStdString();
        Shots << File;
        Report(AName, Faults(W));
        Report(AName, GeometryFaults(W, TextOf));
        Report(AName, CutItemTexts(W));
        Report(AName, HeaderRowFaults(W));
        Report(AName, ChartFitFaults(W));
        // The chart's X and Y labels name its columns (its axis titles are blank).
        Report(AName, FractionalRowTicks(W, [](QChartView* V, QValueAxis* A) {
                   auto* C = qobject_cast<jx::touchui::TFChart*>(V);
                   if (!C)
                       return A->titleText();
                   return A->orientation() == Qt::Horizontal ? C->GetXTitle() : C->GetYTitle();
               }));
        Report(AName, ChartTextOverlaps(W));
        Report(AName, CoveredControls(W));
        Report(AName, GrowthByLongTexts(W, W == &Main()));
        Report(AName, CoversFunctionKeys(W));
    }

    // A window the program opens beside the main window leaves its function
    // keys free: they stay at hand by touch (F3 closes Signal Analysis again).
    // A modal window may take them: nothing behind it takes a tap then. A
    // popup of a button of the main window opens where its button is.
    QStringList CoversFunctionKeys(QWidget* W)
    {
        if (W == &Main() || !W->isWindow() || W->isModal() || W == QApplication::activeModalWidget() ||
            W->inherits("jx::touchui::TPopupPanelForm"))
            return {};
        QRect Keys;
        for (jx::touchui::TPanelButton* B : Main().bnF)
            if (B && B->isVisible())
                Keys |= QRect(B->mapToGlobal(QPoint(0, 0)), B->size());
        const QRect F = W->frameGeometry();
        if (Keys.isEmpty() || !F.intersects(Keys))
            return {};
        // A list that a tap beside it closes (as a popup does) leaves the keys at hand.
        QEvent Away(QEvent::WindowDeactivate);
        QApplication::sendEvent(W, &Away);
        if (W->isHidden())
            return {};
        return {QStringLiteral("%1 covers the function keys (%2 x %3 at %4, %5; the keys from y %6)")
                    .arg(Describe(W)).arg(F.width()).arg(F.height()).arg(F.x()).arg(F.y()).arg(Keys.top())};
    }

    // Every fault as "<model>: <fault>", each once, with the first picture that shows it.
    void Report(const QString& AName, const QStringList& AFaults)
    {
        for (const QString& F : AFaults) {
            const QString T = Model + ": " + F;
            if (!Found.contains(T)) {
                Found << T;
                Where[T] = Model + "-" + AName;
            }
        }
    }

    // Closes a window by a visible, enabled button of its own, as its user
    // would: one that reads as closing it, the cancelling one first.
    void CloseByButton(QWidget* W, const QString& AName)
    {
        static const QStringList Closing = {QStringLiteral("close"), QStringLiteral("x"), QStringLiteral("cancel"),
                                            QStringLiteral("exit"), QStringLiteral("ok")};
        QList<QWidget*> Candidates;
        for (const QString& Word : Closing)
            for (QWidget* B : W->findChildren<QWidget*>()) {
                if (!B->isVisibleTo(W) || !B->isEnabled() || Candidates.contains(B))
                    continue;
                const bool Button = dynamic_cast<jx::touchui::TPanelButton*>(B) || qobject_cast<QAbstractButton*>(B);
                QString T = TextOf(B).trimmed().toLower();
                T.remove(QLatin1Char('&'));
                // A keyboard's letter X types; it closes nothing.
                const bool Named = B->objectName().contains("Close", Qt::CaseInsensitive);
                if (Button && ((T == Word && (T.size() > 1 || Named)) || (Word == QLatin1String("close") && Named)))
                    Candidates << B;
            }
        if (!Candidates.isEmpty()) {
            QWidget* B = Candidates.front();
            if (auto* P = dynamic_cast<jx::touchui::TPanelButton*>(B))
                P->Click();
            else
                qobject_cast<QAbstractButton*>(B)->click();
            Pump();
        }
        if (W->isVisible()) {
            Report(AName, {Candidates.isEmpty() ? QStringLiteral("no visible button closes %1").arg(Describe(W))
                                                : QStringLiteral("its button \"%1\" does not close %2").arg(TextOf(Candidates.front()).trimmed(), Describe(W))});
            W->close();
        }
    }

    // The top-level windows showing now.
    static QSet<QWidget*> Showing()
    {
        QSet<QWidget*> S;
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->isVisible())
                S.insert(W);
        return S;
    }

    // Runs AOpen, which opens a window (modal or not), grabs the window it
    // opened and closes it again. False when no window opened.
    bool ShootWindow(const QString& AName, const std::function<void()>& AOpen)
    {
        const QSet<QWidget*> Before = Showing();
        bool Shot = false;
        auto TakeNew = [&]() {
            for (QWidget* W : Showing())
                if (!Before.contains(W)) {
                    Shoot(W, AName);
                    Shot = true;
                    CloseByButton(W, AName);
                    return true;
                }
            return false;
        };
        // A modal window runs its own loop: the shot is taken from inside it.
        QTimer Poll;
        int Tries = 0;
        Poll.setInterval(20);
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            if (QApplication::activeModalWidget() && TakeNew())
                Poll.stop();
            else if (++Tries > 100)
                Poll.stop();
        });
        Poll.start();
        AOpen();
        Poll.stop();
        if (!Shot)
            TakeNew();
        Pump();
        return Shot;
    }

    // Opens a button's popup, grabs it and closes it.
    void ShootPopup(jx::touchui::TPanelButton* B, const QString& AName)
    {
        EXPECT_NE(B, nullptr) << AName.toStdString();
        if (!B)
            return;
        B->Click();
        Pump();
        EXPECT_TRUE(B->IsPopupOpen()) << AName.toStdString();
        if (!B->IsPopupOpen())
            return;
        Shoot(B->PopupPanel, AName);
        B->Click(); // a second tap closes it
        Pump();
    }

    // Each visible tab of the page's tab controls, in turn.
    void ShootTabs(QWidget* APage, const QString& AName)
    {
        if (!APage)
            return;
        for (auto* Tabs : APage->findChildren<QTabWidget*>()) {
            if (!Tabs->isVisibleTo(&Main()))
                continue;
            const int Was = Tabs->currentIndex();
            for (int i = 0; i < Tabs->count(); ++i)
                if (Tabs->isTabVisible(i) && i != Was) {
                    Tabs->setCurrentIndex(i);
                    Tick(1);
                    Shoot(&Main(), QStringLiteral("%1-%2-%3").arg(AName, Tabs->objectName()).arg(i));
                }
            Tabs->setCurrentIndex(Was);
        }
    }

    void Page(int APage, const QString& AName)
    {
        Main().ShowPage(APage);
        Tick(5);
        EXPECT_EQ(Main().ActivePage(), APage) << AName.toStdString();
        // The title has one form on every page: the model's title, then the state.
        const QString Title = Main().windowTitle().section(QStringLiteral(" -"), 0, 0);
        if (TitleForm.isEmpty())
            TitleForm = Title;
        EXPECT_EQ(Title, TitleForm) << AName.toStdString();
        Shoot(&Main(), AName);
    }

    void Tour(const QString& AModel)
    {
        Model = AModel.mid(1);
        TitleForm.clear();
        Program.reset();
        TJXStartup::FirstStart = true;
        Start({"/SIM", AModel});
        Main().resize(800, 600);
        Main().show();
        Main().ShowPage(pgManual);
        Pump();
        // With the voltage off: the values, the scope without a signal.
        Tick(3);
        Page(pgManual, "0-Manual-VoltageOff");
        // The ways to close the program, offered below the title bar's close button.
        ShootPopup(Main().bnClose, "W-ClosePopup");
        ShootSignalAnalysis("W-SignalAnalysis-VoltageOff", {1});
        FW().Source().SetACVoltage(1000, true);
        Main().bnF1Click(); // the high voltage on where the model has its own source
        Tick(10);

        if (Main().Startup)
            Shoot(Main().Startup, "W-Startup");
        if (Model == QLatin1String("6105")) {
            // The on-screen keyboards on, as on the instrument's touch screen.
            FW().Config().SetUserInterface(jx::instrument::uiTouchScreen);
            FW().SettingsChanged(false, 0);
            Pump();
            CheckKeyboards();
        }
        Page(pgSetup, "1-Setup");
        // The setup page's own tabs.
        for (auto* Tabs : Main().JXSetupFrame1->findChildren<QTabWidget*>()) {
            if (!Tabs->isVisibleTo(&Main()))
                continue;
            for (int i = 0; i < Tabs->count(); ++i)
                if (Tabs->isTabVisible(i)) {
                    Tabs->setCurrentIndex(i);
                    Tick(1);
                    Shoot(&Main(), QStringLiteral("1-Setup-%1-%2").arg(Tabs->objectName()).arg(i));
                    if (Tabs->widget(i)->isAncestorOf(Main().JXSetupFrame1->tvTempCorr) && ChooseInsulation()) {
                        // An insulation type chosen: its table of factors.
                        Tick(1);
                        Shoot(&Main(), QStringLiteral("1-Setup-%1-%2-Insulation").arg(Tabs->objectName()).arg(i));
                    }
                }
            Tabs->setCurrentIndex(0);
        }
        ShootWindow("W-About", [&] { Main().bnF4Click(); });
        Ui.QueueText(QStringLiteral("2958"));
        ShootWindow("W-UserConfiguration", [&] { Main().bnF5Click(); });
        ShootWindow("W-FileManager", [&] { Main().bnF6Click(); });
        ShootWindow("W-RemoteSetup", [&] { Main().JXSetupFrame1->bnRemoteSetupClick(); });

        // Records, so that the lists, the charts and the statistics have
        // values, and the shorter lists scroll.
        Main().ShowPage(pgManual);
        for (int i = 0; i < 8; ++i) {
            Manual().bnRecDataClick();
            Tick(2);
        }
        Page(pgManual, "2-Manual");
        ShootPopup(Main().JXMeasDataFrame1->bnSelectDisp[1], "W-ValuePopup");
        {
            // The fourth display showing the scope.
            jx::views::TJXMeasDataFrame& D = *Main().JXMeasDataFrame1;
            jx::touchui::TPanelButton* B4 = D.bnSelectDisp[3];
            const int Old = B4->State();
            B4->SetState(B4->StateCount() - 1);
            D.bnSelectDisp4Click();
            Tick(3);
            Shoot(&Main(), "2-Manual-Display4Scope");
            B4->SetState(Old);
            D.bnSelectDisp4Click();
            Tick(1);
        }
        ShootWindow("W-RecordTimer", [&] { Manual().List()->acRecordTimerExecute(); });
        ShootWindow("W-DefineColumns", [&] { Manual().List()->acDefineColumnsExecute(); });
        ShootPopup(Manual().List()->bnTools, "W-ManualListTools");
        ShootPopup(Manual().bnTools, "W-ManualTools");
        ShootSignalAnalysis("W-SignalAnalysis", {});

        Page(pgSequence, "3-Sequence");
        {
            // The limits editor on a field of a sequence row.
            TJXSequenceFrame& Seq = *Main().JXSequenceFrame1;
            auto& G = *Seq.sgSequence;
            if (G.RowCount() < 2)
                G.SetRowCount(2);
            G.SetCells(scDescr, 1, QStringLiteral("Row 1"));
            G.SetCells(scVoltage, 1, QStringLiteral(" 10 kV"));
            G.SetCells(scFrequency, 1, QStringLiteral(" 50 Hz"));
            G.SetCells(scFirstConn, 1, QStringLiteral(" a"));
            Seq.RenumberRows();
            G.setCurrentIndex(G.Model().index(1, scFirstConn));
            bool Shown = false;
            Seq.OnShowLimitEditor = [&](jx::sequence::ui::TJXLimit& E) {
                E.show();
                Tick(1);
                Shoot(&E, "W-LimitsEditor");
                {
                    // A limit on the field: the preview over the rows.
                    const auto S = Program->Document()->JX().Sequence();
                    const QString Item = E.ItemCaption(E.sgAttention, 1);
                    S.AddLimit(1, E.GetConnection(), Item, QStringLiteral(" 0.0004"), false, 0, 1, 0.0004);
                    S.SetLimitTolerances(false, Item, false, QStringLiteral("-0.0001"), QStringLiteral("0.0001"), QString(), QString());
                    S.SetLimitTolerances(true, Item, false, QStringLiteral("-0.0002"), QStringLiteral("0.0002"), QString(), QString());
                    E.DispLimiters();
                    Tick(1);
                    Shoot(&E, "W-LimitsEditor-Preview");
                }
                // The list of quantities of a limit row.
                for (auto* B : E.findChildren<jx::touchui::TPanelButton*>(QStringLiteral("pbMeasItem")))
                    if (B->isVisibleTo(&E)) {
                        ShootPopup(B, "W-LimitsEditorItems");
                        break;
                    }
                Shown = true;
                return int(jx::platform::mrCancel);
            };
            Seq.bnEditLimitsClick();
            Seq.OnShowLimitEditor = nullptr;
            EXPECT_TRUE(Shown) << "the limits editor";
            ShootPopup(Seq.ML->bnTools, "W-SequenceListTools");
        }
        Page(pgAnalysis, "4-Analysis");
        ShootPopup(Main().AnalysisML->bnTools, "W-AnalysisListTools");
        ShootPopup(Main().JXAnalysisFrame1->bnView, "W-AnalysisViews");
        ShootWindow("W-MoreAnalysis", [&] { Main().bnF4Click(); });
        {
            // What its Show Analysis button opens: the lists of the named documents.
            jx::views::TAnalysis Window(&Main(), *Program->Adapter(), Program->Adapter()->CFGFileName());
            // The list the file selection keeps: the open document.
            const QString List = Program->Adapter()->ConfigFolder() + QString::fromLatin1(jx::views::DefaultAnalysisList);
            if (QFileInfo::exists(List))
                Window.LoadList(List);
            // Modal, as its button runs it.
            Window.setModal(true);
            Window.show();
            if (Window.windowTitle() != QStringLiteral("Measurements Analysis - ") + QFileInfo(List).fileName())
                Report("W-AnalysisWindow", {QStringLiteral("title \"%1\"").arg(Window.windowTitle())});
            Tick(2);
            Shoot(&Window, "W-AnalysisWindow");
            // The columns switched as its users do: a value column as X,
            // then the time again, and the list reopened.
            jx::touchui::TFChart& C = *Window.frAnalysis->Chart();
            const int Value = std::min(6, Window.frAnalysis->ML->sgMeasData->ColCount() - 1);
            C.ChooseColumn(true, Value);
            C.ChooseColumn(false, Value + 1 < Window.frAnalysis->ML->sgMeasData->ColCount() ? Value + 1 : Value);
            Tick(1);
            Shoot(&Window, "W-AnalysisWindow-ValueX");
            // A text column as X: nothing to draw, no scale shown for it.
            C.ChooseColumn(true, 3);
            Tick(1);
            Shoot(&Window, "W-AnalysisWindow-TextX");
            for (const QString& T : C.AxisLabels(C.ValueAxisX()))
                EXPECT_TRUE(T.trimmed().isEmpty()) << Model.toStdString() << " X scale without points: " << T.toStdString();
            C.ChooseColumn(true, 0);
            if (QFileInfo::exists(List)) {
                Window.LoadList(List);
                Window.FormShow();
            }
            Tick(1);
            Shoot(&Window, "W-AnalysisWindow-Reopened");
        }

        // The service pages.
        Main().ShowPage(pgSetup);
        Ui.QueueText(QStringLiteral("2958"));
        Main().bnF3Click();
        EXPECT_TRUE(FW().InService());
        Page(pgETHInfo, "5-ETHInfo");
        if (Main().JX1394InfoFrame1 && Main().JX1394InfoFrame1->bnQVOXSettings->isVisible())
            EXPECT_TRUE(ShootWindow("W-QVOXSettings", [&] { Main().JX1394InfoFrame1->bnQVOXSettings->Click(); }));
        ShootWindow("W-VoltageSelector", [&] { Main().bnF6Click(); });
        Page(pgScope, "6-Scope");
        Page(pgCalibration, "7-Calibration");
        ShootTabs(Main().JXCalibFrame1, "7-Calibration");
        Page(pgDataHistory, "8-DataHistory");
        // The service scope without a signal.
        FW().SetHVOff();
        Tick(5);
        Page(pgScope, "6-Scope-VoltageOff");
        Main().bnF3Click();
        // Long values flowed through the window: it is still the screen's size.
        Report("W-Main-End", GeometryFaults(&Main(), TextOf));
    }

    // The signal analysis window's pages (all, or those of APages), the
    // result log's value list and the simulation window.
    void ShootSignalAnalysis(const QString& AName, const QList<int>& APages)
    {
        Main().ShowPage(pgManual);
        Main().bnF3Click(); // Signal Analysis
        Tick(5);
        auto* View = qobject_cast<jx::views::TJXDataView*>(Main().DataView.data());
        EXPECT_NE(View, nullptr) << AName.toStdString();
        if (!View)
            return;
        for (int i = 0; i < View->PageControl1->count(); ++i) {
            if (!View->PageControl1->isTabVisible(i) || (!APages.isEmpty() && !APages.contains(i)))
                continue;
            View->PageControl1->setCurrentIndex(i);
            Tick(2);
            Shoot(View, QStringLiteral("%1-%2").arg(AName).arg(i));
            if (View->PageControl1->widget(i)->isAncestorOf(View->JXScopeFrame1) && !View->JXScopeFrame1->frScope->IsLissajous) {
                // The Lissajous figure of the two channels.
                View->JXScopeFrame1->bnLissajousClick();
                Tick(2);
                Shoot(View, QStringLiteral("%1-%2-Lissajous").arg(AName).arg(i));
                View->JXScopeFrame1->bnLissajousClick();
                Tick(1);
            }
            if (View->PageControl1->widget(i)->isAncestorOf(View->JXLogFrame1))
                for (auto* Axis : {View->JXLogFrame1->bnYAxis, View->JXLogFrame1->bnXAxis}) {
                    // The list of quantities an axis label opens.
                    const QSet<QWidget*> Before = Showing();
                    View->JXLogFrame1->AxisClick(Axis == View->JXLogFrame1->bnXAxis ? 0 : 1);
                    Pump();
                    for (QWidget* W : Showing())
                        if (!Before.contains(W)) {
                            Shoot(W, QStringLiteral("%1-%2-%3").arg(AName).arg(i).arg(Axis->objectName()));
                            W->close();
                        }
                }
        }
        if (APages.isEmpty() && View->bnSimulation->isEnabled() && Program->SimulationWindow()) {
            if (!Program->SimulationWindow()->isVisible())
                View->bnSimulation->click();
            Shoot(Program->SimulationWindow(), "W-Simulation");
            View->bnSimulation->click();
        }
        if (APages.isEmpty())
            // The window's own way to close, then F3 as the page offers.
            CloseByButton(View, AName);
        if (Main().DataView && Main().DataView->isVisible())
            Main().bnF3Click();
        Pump();
    }

    // The first insulation type of the temperature-correction tree ("Oil-paper, dry" where it is).
    bool ChooseInsulation()
    {
        QTreeWidget* T = Main().JXSetupFrame1->tvTempCorr;
        QTreeWidgetItem* Pick = nullptr;
        for (QTreeWidgetItemIterator It(T); *It; ++It)
            if ((*It)->childCount() == 0 && (!Pick || (*It)->text(0).contains(QStringLiteral("dry"), Qt::CaseInsensitive)))
                if (!Pick || !Pick->text(0).contains(QStringLiteral("dry"), Qt::CaseInsensitive))
                    Pick = *It;
        if (!Pick)
            return false;
        T->setCurrentItem(Pick);
        Pump();
        return true;
    }

    // The on-screen keyboard and keypads: each key tapped at its centre types its face.
    void CheckKeyboards()
    {
        {
            jx::touchui::TAscInputForm K(&Main());
            K.show();
            Pump();
            Shoot(&K, "W-Keyboard");
            // The character keys (the arrows, shift and the special characters' popup type nothing).
            Report("W-Keyboard", KeysTypeTheirFaces(
                                     &K, [&] { K.AssignString(QString(), false); }, [&] { return K.GetText(); },
                                     [&](const QString&) { return true; }));
            CloseByButton(&K, "W-Keyboard");
        }
        {
            jx::touchui::TNumInputForm K(&Main());
            K.SetParams(0, QStringLiteral("V"), true, QStringLiteral("Voltage"), 7, 1, false, 1, true);
            K.show();
            Pump();
            Shoot(&K, "W-NumKeypad");
            Report("W-NumKeypad", KeysTypeTheirFaces(
                                      &K,
                                      [&] {
                                          K.SetValueStr(QString());
                                          K.IsFirstKey = true;
                                      },
                                      [&] { return K.ValueStr().trimmed(); },
                                      [](const QString& F) { return F[0].isDigit(); }));
            CloseByButton(&K, "W-NumKeypad");
        }
        {
            jx::touchui::TfmHexInput K(&Main());
            K.show();
            Pump();
            Shoot(&K, "W-HexKeypad");
            CloseByButton(&K, "W-HexKeypad");
        }
    }

    QString Folder, Model, TitleForm;
    QStringList Shots, Found;
    QHash<QString, QString> Where;
};

TEST_F(ScreenTour, EveryPageAndWindowOfTwoModels)
{
    for (const char* M : {"/6145", "/6105"}) {
        SCOPED_TRACE(M);
        Tour(QString::fromLatin1(M));
    }
    EXPECT_GE(Shots.size(), 20);
    QStringList New, Gone;
    for (const QString& F : Found)
        if (!KnownOpen.contains(F))
            New << F + "   (" + Where.value(F) + ")";
    for (const QString& F : KnownOpen)
        if (!Found.contains(F))
            Gone << F;
    EXPECT_TRUE(New.isEmpty()) << New.size() << " faults:\n  " << New.join("\n  ").toStdString();
    EXPECT_TRUE(Gone.isEmpty()) << "listed as open but no longer found (delete from KnownOpen):\n  "
                                << Gone.join("\n  ").toStdString();
}

} // namespace
