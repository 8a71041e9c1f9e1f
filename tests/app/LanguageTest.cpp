// A change of the program's language re-translates the open main window,
// its pages and the message catalogue, from language files in a temporary
// folder.
#include "AppFixture.h"

#include "foundation/JXConsts.h"
#include "platform/TextCodec.h"

#include <QKeyEvent>
#include <QTest>

#include "app/JXManualFrame.h"
#include "touchui/PanelButton.h"
#include "views/DualListDlg.h"
#include "views/JXAnalysis.h"
#include "views/JXAnalysisFrame.h"
#include "views/JXMeasList.h"
#include "views/JXFileLists.h"
#include "views/JXFormula.h"

using namespace jx::apptest;
using namespace jx::app;

namespace {

// Text goes in with bare \n and comes out with \r\n as UTF-8; a \r\n already in the text would
// become \r\r\n. AText is a copy, so the caller's string stays as it was. A failed open ends this
// helper only: the calling test runs on with the failure recorded.
void WriteText(const QString& AFile, QString AText)
{
    QFile F(AFile);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    AText.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    F.write(AText.toUtf8());
}

// One arg() fills both places of %1: "German" gives Language="German" and
// CommonLanguageFile="German.ori", so the .ori file must be written under that same name. The text
// ends with a line break, which lets callers append their sections directly.
QString Header(const QString& ALanguage)
{
    return QStringLiteral("[6105a]\nLanguage=\"%1\"\nVersion=1.0.0\nCommonLanguageFile=\"%1.ori\"\n").arg(ALanguage);
}

// A 6105 on the manual page with a language folder of its own that holds an
// English file; the tests add the other languages.
class LanguageTest : public TAppFixture {
protected:
    // Start comes first because the main window and the instrument are used right after it. The
    // returned path ends in a slash, so callers append bare file names. The language manager does
    // not hear of the folder here; that is left until the caller has written its other files.
    QString StartWithLanguageFolder()
    {
        Start({"/SIM", "/6105"});
        ShowOn(pgManual);
        const QString Lang = Tmp.Path() + "/Language/";
        QDir().mkpath(Lang);
        WriteText(Lang + "English.lan", Header("English"));
        return Lang;
    }
    // A German file with the given sections beside the English one, read by
    // the manager; the position of German in its list.
    int AddGerman(const QString& ALang, const QString& ASections)
    {
        // Both German files are on disk before the manager is given the folder, and its list is
        // read only after that. A missing language gives -1 from indexOf, so callers assert the
        // result is at least 0 before they pass it to SetLanguage.
        WriteText(ALang + "German.lan", Header("German") + ASections);
        WriteText(ALang + "German.ori", "[Common]\nLanguage=\"German\"\n");
        FW().LM()->SetLanguageFolder(ALang);
        return int(FW().LM()->LanguageList().indexOf(QStringLiteral("German")));
    }
};

TEST_F(LanguageTest, LanguageChangeTranslatesTheOpenWindowAndTheCatalogue)
{
    const QString Lang = StartWithLanguageFolder();
    // Only one tab and one label get a German text. The setup tab has no key on purpose: it shows
    // below that a text without a translation stays.
    WriteText(Lang + "German.lan", Header("German") +
                                       "[JXMainForm]\n"
                                       "tbManual.Caption=\"Handbetrieb\"\n"
                                       "[JXManualFrame1]\n"
                                       "lbSetVoltage.Caption=\"Spannung\"\n");
    WriteText(Lang + "English.ori", "[Common]\nLanguage=\"English\"\n");
    // The catalogue text goes into the .ori file, while window texts stand in the .lan file. Its
    // line breaks are spelled /r/n here and are expected back as real CR LF, with %s left in place
    // for the later formatting.
    WriteText(Lang + "German.ori", "[Common]\nLanguage=\"German\"\n"
                                   "[JXConsts]\n"
                                   "SErrFileExists=\"Datei:/r/n%s/r/nexistiert schon.\"\n");
    jx::foundation::TLangManager* LM = FW().LM();
    ASSERT_NE(LM, nullptr);
    LM->SetLanguageFolder(Lang);
    // SetLanguage takes a position in the manager's list, so both positions are looked up by name
    // instead of relying on the order in which the files are found.
    const int German = int(LM->LanguageList().indexOf(QStringLiteral("German")));
    const int English = int(LM->LanguageList().indexOf(QStringLiteral("English")));
    ASSERT_GE(German, 0);
    ASSERT_GE(English, 0);
    // Taken before the change, so the comparison below shows that the translation did not write
    // over the title put together at run time.
    const QString Title = Main().windowTitle();

    FW().SetLanguage(German);
    Pump();
    EXPECT_EQ(Main().PageControl->tabText(pgManual), QStringLiteral("Handbetrieb"));
    EXPECT_EQ(Manual().lbSetVoltage->text(), QStringLiteral("Spannung"));
    EXPECT_EQ(jx::foundation::JXConsts::SErrFileExists(), QStringLiteral("Datei:\r\n%s\r\nexistiert schon."));
    EXPECT_EQ(Main().PageControl->tabText(pgSetup), QStringLiteral("Setup")) << "no key keeps the text";
    EXPECT_EQ(Main().windowTitle(), Title) << "the composed title stays";
    EXPECT_EQ(Main().esTitleBar->text(), Title);

    // Back to English: catalogue and tabs return to their defaults.
    FW().SetLanguage(English);
    Pump();
    // English.lan holds nothing but its header, so this text cannot come from the file: it has to
    // be the default put back in place of "Handbetrieb".
    EXPECT_EQ(Main().PageControl->tabText(pgManual), QStringLiteral("Manual"));
    EXPECT_EQ(jx::foundation::JXConsts::SErrFileExists(),
              QStringLiteral("File:\r\n\"%s\"\r\nalready exists.\r\nDo you want to override it?"));
}

TEST_F(LanguageTest, FunctionKeyFacesFollowTheLanguageAndKeepTheirState)
{
    // The index in List[n] is the key's state and the quoted text its face. The test meets two of
    // them: state 5, "Weiter", while on hold and state 4, "Halt", while measuring.
    const int German = AddGerman(StartWithLanguageFolder(), "[JXMainForm]\n"
                                                            "bnF1.List[0]=\"\"Hochspannung EIN\",27\"\n"
                                                            "bnF1.List[1]=\"\"HS AUS\",28\"\n"
                                                            "bnF1.List[2]=\"\"Sequenz starten\",27\"\n"
                                                            "bnF1.List[3]=\"\"\",-1\"\n"
                                                            "bnF1.List[4]=\"\"Halt\",34\"\n"
                                                            "bnF1.List[5]=\"\"Weiter\",9\"\n");
    ASSERT_GE(German, 0);
    // On hold: a 6105 shows "Run" on F1.
    Main().bnF[0]->Click();
    ASSERT_EQ(Face(1), QStringLiteral("Run"));

    FW().SetLanguage(German);
    Pump();
    EXPECT_EQ(Face(1), QStringLiteral("Weiter")) << "the state stays, its face is translated";
    // The click acts on the state, not on the caption: "Weiter" resumes measuring just as "Run"
    // would, and the face moves from entry 5 to entry 4.
    Main().bnF[0]->Click();
    EXPECT_FALSE(FW().Cycle().IsMeasuringStopped());
    EXPECT_EQ(Face(1), QStringLiteral("Halt"));
}

// The lists share their translated tool entries; the analysis lists keep
// Record Timer out of their popup after a language change, the manual page's
// list keeps offering it.
TEST_F(LanguageTest, AnalysisListsKeepRecordTimerHiddenAfterALanguageChange)
{
    // The position in this array is the entry's index in the tools button. "Aufnahmetimer" must
    // stay at index 9, which the checks below ask for.
    const char* Tools[] = {"Werkzeuge",     "Spalte",      "Notiz",        "Notiz zeigen",
                           "Neue Serie",    "Zeile weg",   "Alle weg",     "Signalanalyse",
                           "Bedingungen",   "Aufnahmetimer", "Drucken"};
    QString Section = QStringLiteral("[TJXMeasList]\n");
    // The bound must match the length of Tools. For i = 9 the line reads
    // bnTools.List[9]=""Aufnahmetimer",109".
    for (int i = 0; i < 11; ++i)
        Section += QStringLiteral("bnTools.List[%1]=\"\"%2\",%3\"\n").arg(i).arg(QLatin1String(Tools[i])).arg(100 + i);
    const int German = AddGerman(StartWithLanguageFolder(), Section);
    ASSERT_GE(German, 0);
    // Made before the language changes, so its list has to be translated while it exists, not when
    // it is built.
    jx::views::TAnalysis Window(&Main(), *Program->Adapter(), Program->Adapter()->CFGFileName());
    FW().SetLanguage(German);
    Pump();
    struct TCase {
        const char* List;
        jx::touchui::TPanelButton* Tools;
        bool Offered;
    };
    const TCase Cases[] = {{"manual page", Main().JXManualFrame1->List()->bnTools, true},
                           {"analysis page", Main().AnalysisML->bnTools, false},
                           {"analysis window", Window.frAnalysis->ML->bnTools, false}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.List);
        // The caption is translated in all three lists, also where the entry is not offered;
        // hiding it must not depend on the old text.
        EXPECT_EQ(C.Tools->GetCaptionOf(9), QStringLiteral("Aufnahmetimer"));
        EXPECT_EQ(C.Tools->IsInPopup(9), !C.Offered);
    }
    EXPECT_FALSE(Main().AnalysisML->acRecordTimer->isVisible());
    EXPECT_TRUE(Main().JXManualFrame1->List()->acRecordTimer->isVisible());
}

// The list's dialogs and the analysis dialogs follow the language too, the
// file list keeping its list's name in the caption; their help button and F1
// open the manual.
TEST_F(LanguageTest, ListDialogsAreTranslatedAndOpenTheHelp)
{
    const int German = AddGerman(StartWithLanguageFolder(), "[DualListDlg]\n"
                                                            "DstLabel.Caption=\"Aktive Spalten\"\n"
                                                            "[JXFormula]\n"
                                                            "bnOk.Caption=\"Gut\"\n"
                                                            "[JXFileList]\n"
                                                            "SCaption=\"Dateiauswahl\"\n");
    ASSERT_GE(German, 0);
    // The language changes before the file list is constructed, so that dialog has to pick up the
    // language already in force.
    FW().SetLanguage(German);
    Pump();
    jx::views::TDualListDlg& D = jx::views::TDualListDlg::Instance();
    jx::views::TJXFormula& F = jx::views::TJXFormula::Instance();
    jx::views::TJXFileList L(&Main(), *Program->Adapter(), Program->Adapter()->CFGFileName());
    Pump();
    EXPECT_EQ(D.DstLabel->text(), QStringLiteral("Aktive Spalten"));
    EXPECT_EQ(F.bnOk->Caption(), QStringLiteral("Gut"));
    // The caption is the translated word, " - " and the list's name. Only its two ends are
    // checked, which leaves the name itself open.
    EXPECT_TRUE(L.windowTitle().startsWith(QStringLiteral("Dateiauswahl - "))) << L.windowTitle().toStdString();
    EXPECT_TRUE(L.windowTitle().endsWith(QStringLiteral(".LST")));

    QStringList Opened;
    // The hook records the path and reports success, so no viewer is started.
    Main().OnOpenDocument = [&](const QString& A) { Opened << A; return true; };
    const QString Manual = Tmp.Path() + "/prog/Manual.pdf";
    // The temporary QFile creates an empty file and closes it at the end of the statement; its
    // content is never read here.
    QFile(Manual).open(QIODevice::WriteOnly);
    FW().Config().SetHelpFile(Manual);
    // Qt sends this event when the question mark in a dialog's title bar is clicked. sendEvent
    // delivers it before returning, so Opened can be checked at once.
    QEvent Help(QEvent::EnterWhatsThisMode);
    QCoreApplication::sendEvent(&D, &Help);
    EXPECT_EQ(Opened, QStringList{Manual});
    // F1 goes to the other dialog, so the count of 2 shows that each of the two ways opened the
    // manual once.
    QKeyEvent F1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(&L, &F1);
    EXPECT_EQ(Opened.size(), 2);
    // Without this flag the title bar has no question mark, and the help event sent above could
    // not come from a user's click.
    EXPECT_TRUE(D.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

} // namespace
