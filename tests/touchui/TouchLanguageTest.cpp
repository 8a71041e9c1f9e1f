// The touch controls under the language manager: real language files in a
// temporary folder, a real manager and a form holding the controls.
#include "foundation/LangManager.h"
#include "foundation/LangTranslatable.h"
#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "platform/TextCodec.h"
#include "tests/support/TempDir.h"
#include "touchui/AscEdit.h"
#include "touchui/ControlSet.h"
#include "touchui/FStringGrid.h"
#include "touchui/Gradient.h"
#include "touchui/NumEdit.h"
#include "touchui/PanelButton.h"
#include "touchui/QVConsts.h"
#include "touchui/StateButton.h"
#include "touchui/TSComboBox.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace jx::touchui;
using namespace jx::foundation;
using namespace jx::platform;

namespace {

// Writes a text as UTF-8 with a byte order mark and CRLF line ends. Text must use bare \n, because
// an existing \r\n would become \r\r\n. A failed write is reported here, but the ASSERT leaves
// this function alone and the calling test goes on.
void WriteText(const QString& Path, const QString& Text)
{
    QString T = Text;
    T.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    ASSERT_TRUE(jx::testsupport::WriteFileBytes(Path, EncodeText(T, teUtf8Bom)));
}

// The head of a language file, with the language's name filled in. A test appends the section of
// its form, so the text has to end with a line break.
QString Header(const QString& Language)
{
    return QStringLiteral("[6105a]\nLanguage=\"%1\"\nCreated=01/02/2024\nModified=01/02/2024\nVersion=1.0.0\n"
                          "CommonLanguageFile=\"Common.ori\"\n")
        .arg(Language);
}

// Turns pairs into the entry form the buttons take: {"Off", 50} becomes "Off",50 with the quotes
// round the caption. The image number is filled in after the caption, so a caption must not
// contain a place marker like %1.
QStringList Entries(std::initializer_list<std::pair<const char*, int>> L)
{
    QStringList R;
    for (const auto& [Caption, Image] : L)
        R << QStringLiteral("\"%1\",%2").arg(QString::fromUtf8(Caption)).arg(Image);
    return R;
}

// Handling one event can post others, for example while a popup closes, so the queue is worked
// through several times.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A touch page in its built-in English texts.
struct TTouchForm {
    // Owns all the controls below through Qt's parent relation. The plain pointers are valid as
    // long as Form is and must not be deleted on their own.
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    TPanelButton* bnMode;    // four entries, cycling over the first three
    TPanelButton* bnPopup;   // picks its state from a popup
    TPanelButton* bnFace;    // entry 0 is the face of the popup
    TPanelButton* bnFilter;  // several entries selected at once
    TPanelButton* bnPlain;   // no entries: caption and hint
    TStateButton* sbLevel;
    TStateButton* sbBeyond;  // state beyond its entries
    TStateButton* sbNoItems;
    TExtStaticText* stTitle;
    TNumEdit* neTime;        // with unit and limits
    TNumEdit* neCount;       // without unit
    TAscEdit* edOperator;
    TAscMemo* meNote;
    // Counts the OnChange calls of both numeric fields. It has to stay 0 over a language switch,
    // since a new unit or label is no new value.
    int NumChanges = 0;

    TTouchForm()
    {
        Form->setObjectName("fmTouch");
        Form->resize(800, 600);
        // Names and places a control and hands back the same pointer in its own type. The object
        // name is what the language file uses as key, as in bnMode.Hint, so it has to match the
        // texts further down.
        auto Make = [&](auto* W, const char* Name, int Y) {
            W->setObjectName(Name);
            W->move(10, Y);
            return W;
        };
        QWidget* P = Form.get();
        bnMode = Make(new TPanelButton(P), "bnMode", 0);
        bnMode->SetCaptionItems(Entries({{"Off", 50}, {"On", 51}, {"Auto", -1}, {"Test", -1}}));
        // The states run from 0 to 2, so a tap never gets to entry 3, "Test". It is still one of
        // the button's entries and is written in build mode.
        bnMode->SetStateMax(2);
        bnMode->SetState(2);
        bnMode->setToolTip("Operating mode");

        bnPopup = Make(new TPanelButton(P), "bnPopup", 50);
        bnPopup->SetCaptionItems(Entries({{"Red", 1}, {"Green", 2}, {"Blue", 3}}));
        bnPopup->SetPopup(true);
        bnPopup->SetState(1);

        bnFace = Make(new TPanelButton(P), "bnFace", 100);
        bnFace->SetCaptionItems(Entries({{"Special", -1}, {"One", -1}, {"Two", -1}}));
        bnFace->SetPopupButton(true);
        bnFace->SetPopup(true);

        bnFilter = Make(new TPanelButton(P), "bnFilter", 150);
        bnFilter->SetCaptionItems(Entries({{"All", -1}, {"One", -1}, {"Two", -1}}));
        bnFilter->Selection = fsMulti;
        // With entries 1 and 2 selected the caption is put together from both, as in "Eins, Zwei"
        // after the switch to German.
        bnFilter->SetSelected(1, true);
        bnFilter->SetSelected(2, true);
        bnFilter->SetState(1);

        bnPlain = Make(new TPanelButton(P), "bnPlain", 200);
        // The line break is a real \r\n here and is spelled /r/n in a language file.
        bnPlain->SetCaption("Start\r\nnow");
        bnPlain->setToolTip("Starts the test");

        sbLevel = Make(new TStateButton(P), "sbLevel", 250);
        sbLevel->SetCaptionItems(Entries({{"Low", -1}, {"Middle", -1}, {"High", -1}}));
        sbLevel->SetState(1);
        sbLevel->setToolTip("Level");

        sbBeyond = Make(new TStateButton(P), "sbBeyond", 300);
        sbBeyond->SetCaptionItems(Entries({{"First", -1}, {"Last", -1}}));
        // Two entries have the numbers 0 and 1, so state 3 points past them. A language switch
        // must show the last entry and leave the state at 3.
        sbBeyond->SetState(3);

        sbNoItems = Make(new TStateButton(P), "sbNoItems", 350);
        sbNoItems->SetCaption("Keep");
        sbNoItems->setToolTip("No entries");

        stTitle = Make(new TExtStaticText(P), "stTitle", 400);
        stTitle->SetCaption("Measurement\r\nrunning");
        stTitle->setToolTip("Header");

        neTime = Make(new TNumEdit(P), "neTime", 450);
        neTime->SetNumLen(6);
        neTime->SetFracLen(1);
        neTime->SetUnitStr("h");
        neTime->SetLabelStr("Duration");
        neTime->SetMin(0);
        neTime->SetMax(100);
        neTime->SetValue(12.5);
        // Set after the value, so that filling the field does not count as a change.
        neTime->OnChange = [this](TNumEdit*) { ++NumChanges; };

        neCount = Make(new TNumEdit(P), "neCount", 480);
        neCount->SetLabelStr("Count");
        neCount->SetValue(7);
        neCount->OnChange = [this](TNumEdit*) { ++NumChanges; };

        edOperator = Make(new TAscEdit(P), "edOperator", 510);
        edOperator->setToolTip("Operator name");

        meNote = Make(new TAscMemo(P), "meNote", 540);
        meNote->setToolTip("Note");
        meNote->SetText("typed note");
    }

    // Collects the direct children that can be translated and passes over the others, since the
    // cast gives null for them. Qt keeps children in the order they were added, so two forms built
    // by the same constructor give lists that can be compared entry by entry.
    QList<ILangTranslatable*> Hooks() const
    {
        QList<ILangTranslatable*> L;
        for (QObject* O : Form->children())
            if (auto* H = dynamic_cast<ILangTranslatable*>(O))
                L << H;
        return L;
    }
};

// Every text a form's controls show that the build mode writes.
QStringList WrittenTexts(const TTouchForm& F)
{
    // A control says through the result of GetLangItems and GetLangText whether it has such a text
    // for the language file. A refused kind adds nothing, so the length of the list depends on
    // these answers too.
    QStringList L;
    for (ILangTranslatable* H : F.Hooks()) {
        QStringList Items;
        if (H->GetLangItems(Items))
            L << Items;
        for (TLangTextKind K : {lkCaption, lkHint, lkUnit, lkLabel}) {
            QString V;
            if (H->GetLangText(K, V))
                L << V;
        }
    }
    // The captions that follow the entries (sbBeyond shows the last entry
    // only once translated).
    for (TPanelButton* B : {F.bnMode, F.bnPopup, F.bnFace, F.bnFilter, F.bnPlain, static_cast<TPanelButton*>(F.sbLevel)})
        L << B->Caption();
    // The shown text and the hint of the numeric field follow from its value, unit and label. They
    // have no keys of their own and are added here to see that they come out right as well.
    L << F.neTime->text() << F.neTime->toolTip();
    return L;
}

class TouchLanguageTest : public ::testing::Test {
protected:
    jx::testsupport::TTempDir Dir;
    TScriptedUiServices Ui;
    TUiServicesOverride UiGuard{Ui};
    // The three globals are read while the fixture is constructed, which is before SetUp changes
    // ListFileName. TearDown can therefore put back what was there, and other tests do not see the
    // values set here.
    bool OldTouch = TouchOperation;
    bool OldLists = UseInputLists;
    QString OldFile = ListFileName;
    // Keeps the input lists in the temporary folder.
    void SetUp() override { ListFileName = Dir.File("JX6105a.cfg"); }
    void TearDown() override
    {
        TouchOperation = OldTouch;
        UseInputLists = OldLists;
        ListFileName = OldFile;
    }
};

// The outer quotes belong to the file and the inner ones to the entry: ""Aus",50" holds "Aus",50.
// Some keys are there to be ignored: the captions of bnMode, sbNoItems and neTime and the unit of
// neCount, which has none. bnMode.List[3] is left out, so the built-in "Test" has to survive. The
// /r/n in the hint of edOperator must stay as it is spelled, unlike the one in the captions.
const QString German = QString::fromUtf8(
    "[fmTouch]\n"
    "bnMode.List[0]=\"\"Aus\",50\"\n"
    "bnMode.List[1]=\"\"Ein\",51\"\n"
    "bnMode.List[2]=\"\"Automatik\",-1\"\n"
    "bnMode.Caption=\"not used: the entries give the caption\"\n"
    "bnMode.Hint=\"Betriebsart\"\n"
    "bnPopup.List[0]=\"\"Rot\",1\"\n"
    "bnPopup.List[1]=\"\"Grün\",2\"\n"
    "bnPopup.List[2]=\"\"Blau\",3\"\n"
    "bnFace.List[0]=\"\"Sonder\",-1\"\n"
    "bnFace.List[1]=\"\"Eins\",-1\"\n"
    "bnFace.List[2]=\"\"Zwei\",-1\"\n"
    "bnFilter.List[0]=\"\"Alle\",-1\"\n"
    "bnFilter.List[1]=\"\"Eins\",-1\"\n"
    "bnFilter.List[2]=\"\"Zwei\",-1\"\n"
    "bnPlain.Caption=\"Start/r/njetzt\"\n"
    "bnPlain.Hint=\"Startet den Test\"\n"
    "sbLevel.List[0]=\"\"Niedrig\",-1\"\n"
    "sbLevel.List[1]=\"\"Mittel\",-1\"\n"
    "sbLevel.List[2]=\"\"Hoch\",-1\"\n"
    "sbLevel.Hint=\"Stufe\"\n"
    "sbBeyond.List[0]=\"\"Erste\",-1\"\n"
    "sbBeyond.List[1]=\"\"Letzte\",-1\"\n"
    "sbNoItems.Caption=\"Nicht benutzt\"\n"
    "sbNoItems.Hint=\"Ohne Einträge\"\n"
    "stTitle.Caption=\"Messung/r/nläuft\"\n"
    "stTitle.Hint=\"Kopf\"\n"
    "neTime.Unit=\"Std\"\n"
    "neTime.Label=\"Dauer\"\n"
    "neTime.Caption=\"99\"\n"
    "neCount.Unit=\"Stk\"\n"
    "neCount.Label=\"Anzahl\"\n"
    "edOperator.Hint=\"Prüfer/r/nName\"\n"
    "edOperator.Text=\"Niemand\"\n"
    "meNote.Hint=\"Notiz\"\n"
    "meNote.Text=\"Keine Notiz\"\n");

// French leaves some keys out or empty: the German texts stay, except the
// hint of a caption-and-hint pair, which an empty key clears.
const QString French = QString::fromUtf8(
    "[fmTouch]\n"
    "bnMode.List[0]=\"\"Arrêt\",50\"\n"
    "bnMode.List[1]=\"\"Marche\",51\"\n"
    "bnMode.List[2]=\"\"Automatique\",-1\"\n"
    "bnMode.Hint=\n"
    "bnPopup.List[0]=\"\"Rouge\",1\"\n"
    "bnPopup.List[1]=\"\"Vert\",2\"\n"
    "bnPopup.List[2]=\"\"Bleu\",3\"\n"
    "bnFace.List[0]=\"\"Spécial\",-1\"\n"
    "bnFilter.List[0]=\"\"Tous\",-1\"\n"
    "bnFilter.List[1]=\"\"Un\",-1\"\n"
    "bnFilter.List[2]=\"\"Deux\",-1\"\n"
    "bnPlain.Caption=\"Démarrer\"\n"
    "sbLevel.List[0]=\"\"Bas\",-1\"\n"
    "sbLevel.List[1]=\"\"Moyen\",-1\"\n"
    "sbBeyond.List[0]=\"\"Première\",-1\"\n"
    "sbBeyond.List[1]=\"\"Dernière\",-1\"\n"
    "stTitle.Caption=\"Mesure\"\n"
    "neTime.Unit=\"heures\"\n"
    "neCount.Label=\"Nombre\"\n"
    "edOperator.Hint=\n"
    "edOperator.Text=\"Personne\"\n"
    "meNote.Text=\"Aucune\"\n");

} // namespace

// Switches one form from its built-in texts to German and then to French and compares texts,
// states and values after each step. It ends by using the translated buttons.
TEST_F(TouchLanguageTest, LanguageSwitchTranslatesTheControls)
{
    WriteText(Dir.File("Common.ori"), "[Common]\nLanguage=\"Common\"\n");
    WriteText(Dir.File("German.lan"), Header("German") + German);
    WriteText(Dir.File("French.lan"), Header("French") + French);
    TLangManager LM;
    LM.SetLanguageFolder(Dir.Path());
    // German and French are counted; Common.ori in the same folder is not a language to choose.
    ASSERT_EQ(LM.Count(), 2);

    TTouchForm F;
    F.Form->show();
    // Chooses a state other than 0 before the first translation. The face must go on showing entry
    // 0 while State stays 2.
    F.bnFace->Click(); // entry 2 chosen in the popup
    ASSERT_TRUE(F.bnFace->IsPopupOpen());
    QTest::mouseClick(F.bnFace->PopupPanel->SBList[2], Qt::LeftButton);
    Settle();
    ASSERT_EQ(F.bnFace->State(), 2);
    (new TLangComponent(F.Form.get()))->SetLanManager(&LM);
    Settle(); // no language chosen yet: the English texts stay
    EXPECT_EQ(F.bnMode->Caption(), "Auto");

    // Get reads the control at the time of the comparison, so the same table serves both
    // languages.
    struct TCase {
        const char* What;
        std::function<QString()> Get;
        QString InGerman, InFrench;
    };
    // Numbers and flags are compared as text like the captions. 12.5 gives "12.5" and a state of 2
    // gives "2", without decimals.
    auto Num = [](double V) { return QString::number(V); };
    auto Bool = [](bool B) { return QString(B ? "yes" : "no"); };
    // Where the French file has no key, the French column repeats the German text and not the
    // English one, because a language is laid over what the controls show at that moment. The hint
    // of bnPlain is such a case. An empty key differs by control: it clears the hint of bnMode but
    // leaves that of edOperator.
    const TCase Cases[] = {
        {"button: caption of its state", [&] { return F.bnMode->Caption(); }, "Automatik", "Automatique"},
        {"button: state kept", [&] { return Num(F.bnMode->State()); }, "2", "2"},
        {"button: cycling range kept", [&] { return Num(F.bnMode->StateMax()); }, "2", "2"},
        {"button: entry beyond the file kept", [&] { return F.bnMode->CaptionItems().value(3); }, "\"Test\",-1",
         "\"Test\",-1"},
        {"button: image index from the file", [&] { return Num(F.bnMode->GetImgIndexOf(1)); }, "51", "51"},
        {"button: hint, empty key clears", [&] { return F.bnMode->toolTip(); }, "Betriebsart", ""},
        {"popup button: caption of its state", [&] { return F.bnPopup->Caption(); }, QString::fromUtf8("Grün"), "Vert"},
        {"popup face: entry 0", [&] { return F.bnFace->Caption(); }, "Sonder", QString::fromUtf8("Spécial")},
        {"popup face: chosen state kept", [&] { return Num(F.bnFace->State()); }, "2", "2"},
        {"popup face: missing entries stay", [&] { return F.bnFace->GetCaptionOf(2); }, "Zwei", "Zwei"},
        {"selection: caption of the flagged entries", [&] { return F.bnFilter->Caption(); }, "Eins, Zwei", "Un, Deux"},
        {"selection: flags kept",
         [&] { return Bool(!F.bnFilter->IsSelected(0) && F.bnFilter->IsSelected(1) && F.bnFilter->IsSelected(2)); },
         "yes", "yes"},
        {"plain button: caption with line break", [&] { return F.bnPlain->Caption(); }, "Start\r\njetzt",
         QString::fromUtf8("Démarrer")},
        {"plain button: hint", [&] { return F.bnPlain->toolTip(); }, "Startet den Test", "Startet den Test"},
        {"state button: caption of its state", [&] { return F.sbLevel->Caption(); }, "Mittel", "Moyen"},
        {"state button: state kept", [&] { return Num(F.sbLevel->State()); }, "1", "1"},
        {"state button: hint", [&] { return F.sbLevel->toolTip(); }, "Stufe", "Stufe"},
        {"state beyond the entries: last entry", [&] { return F.sbBeyond->Caption(); }, "Letzte",
         QString::fromUtf8("Dernière")},
        {"state beyond the entries: state kept", [&] { return Num(F.sbBeyond->State()); }, "3", "3"},
        {"state button without entries keeps its caption", [&] { return F.sbNoItems->Caption(); }, "Keep", "Keep"},
        {"state button without entries: hint", [&] { return F.sbNoItems->toolTip(); },
         QString::fromUtf8("Ohne Einträge"), QString::fromUtf8("Ohne Einträge")},
        {"static text: caption", [&] { return F.stTitle->Caption(); }, QString::fromUtf8("Messung\r\nläuft"), "Mesure"},
        {"static text: hint", [&] { return F.stTitle->toolTip(); }, "Kopf", "Kopf"},
        {"numeric field: unit", [&] { return F.neTime->UnitStr(); }, "Std", "heures"},
        {"numeric field: label", [&] { return F.neTime->LabelStr(); }, "Dauer", "Dauer"},
        {"numeric field: value kept", [&] { return Num(F.neTime->Value()); }, "12.5", "12.5"},
        {"numeric field: text shows the value with the unit", [&] { return F.neTime->text().trimmed(); }, "12.5 Std",
         "12.5 heures"},
        {"numeric field: hint follows label and unit",
         [&] { return Bool(F.neTime->toolTip().contains(F.neTime->LabelStr()) &&
                           F.neTime->toolTip().contains(F.neTime->UnitStr())); },
         "yes", "yes"},
        {"numeric field without unit: no unit taken", [&] { return F.neCount->UnitStr(); }, "", ""},
        {"numeric field without unit: text", [&] { return F.neCount->text(); }, "7", "7"},
        {"numeric field without unit: label", [&] { return F.neCount->LabelStr(); }, "Anzahl", "Nombre"},
        {"numeric fields: no change notified", [&] { return Num(F.NumChanges); }, "0", "0"},
        {"text field: hint is a single text", [&] { return F.edOperator->toolTip(); }, QString::fromUtf8("Prüfer/r/nName"),
         QString::fromUtf8("Prüfer/r/nName")},
        {"text field: text", [&] { return F.edOperator->text(); }, "Niemand", "Personne"},
        {"text area: hint", [&] { return F.meNote->toolTip(); }, "Notiz", "Notiz"},
        {"text area: text", [&] { return F.meNote->Text(); }, "Keine Notiz", "Aucune"},
    };

    // German has to come first, as the expected French texts include what German left behind.
    LM.SetLanguage("German");
    for (const TCase& C : Cases)
        EXPECT_EQ(C.Get().toStdString(), C.InGerman.toStdString()) << "German: " << C.What;
    LM.SetLanguage("French");
    for (const TCase& C : Cases)
        EXPECT_EQ(C.Get().toStdString(), C.InFrench.toStdString()) << "French: " << C.What;

    // The popup offers the translated entries, and a choice shows one.
    F.bnPopup->Click();
    // An ASSERT, because the lines below go through PopupPanel, which is there to be used while
    // the popup is open.
    ASSERT_TRUE(F.bnPopup->IsPopupOpen());
    ASSERT_EQ(F.bnPopup->PopupPanel->SBList.size(), 3);
    EXPECT_EQ(F.bnPopup->PopupPanel->SBList[2]->Caption(), "Bleu");
    // Entry 2 is "Bleu". The choice must change the state from 1 to 2 and take the caption from
    // the translated entries.
    QTest::mouseClick(F.bnPopup->PopupPanel->SBList[2], Qt::LeftButton);
    Settle();
    EXPECT_EQ(F.bnPopup->State(), 2);
    EXPECT_EQ(F.bnPopup->Caption(), "Bleu");
    // A tap cycles through the translated entries within the kept range.
    F.bnMode->Click();
    // The state was 2, the upper end set by StateMax, so the tap goes round to 0 and not on to
    // entry 3.
    EXPECT_EQ(F.bnMode->State(), 0);
    EXPECT_EQ(F.bnMode->Caption(), QString::fromUtf8("Arrêt"));
}

// Writes the form's texts in build mode, checks the keys in the file and then reads the file into
// a second form as if it were a language.
TEST_F(TouchLanguageTest, BuildModeWritesTheControlsAndReadsThemBack)
{
    const QString Target = Dir.File("JX6105a.ori");
    TTouchForm F;
    // Standard operation is needed for the help text that edOperator adds to its hint while it has
    // the focus.
    TouchOperation = false;
    F.Form->show();
    F.Form->activateWindow();
    // A window that is not active gives its controls no focus, so setFocus would have no effect on
    // the hint.
    ASSERT_TRUE(QTest::qWaitForWindowActive(F.Form.get()));
    F.edOperator->setFocus(); // standard operation adds its help text to the hint
    Settle();
    // Makes sure the help text really is in the hint now. Without this the later check for a plain
    // "Operator name" in the file would show nothing.
    ASSERT_TRUE(F.edOperator->toolTip().contains(SAddInfo));
    // Taken before build mode starts and compared with the second form at the end.
    const QStringList English = WrittenTexts(F);

    TLangManager LM;
    (new TLangComponent(F.Form.get()))->SetLanManager(&LM);
    Settle();
    // The answers are used in the order they are queued, first the file name and then the yes.
    // Both must be waiting before SetBuildLanguage.
    Ui.QueueAnswer(TUiAnswer{mrOk, true, Target});
    Ui.QueueResult(mrYes);
    LM.SetBuildLanguage(true);
    ASSERT_FALSE(LM.CancelAll());

    const QStringList Lines = Utf8ToString(jx::testsupport::ReadFileBytes(Target)).split("\r\n");
    // Whole lines are compared, so quotes and image numbers count as well. Entry 3 of bnMode is
    // written although no tap reaches it, the line break of a caption appears as /r/n, and the
    // hint of edOperator comes without the help text it was showing.
    const char* const Written[] = {
        "bnMode.List[0]=\"\"Off\",50\"",
        "bnMode.List[3]=\"\"Test\",-1\"",
        "bnMode.Hint=\"Operating mode\"",
        "bnPopup.List[1]=\"\"Green\",2\"",
        "bnFace.List[0]=\"\"Special\",-1\"",
        "bnPlain.Caption=\"Start/r/nnow\"",
        "bnPlain.Hint=\"Starts the test\"",
        "sbLevel.List[2]=\"\"High\",-1\"",
        "sbLevel.Hint=\"Level\"",
        "sbNoItems.Hint=\"No entries\"",
        "stTitle.Caption=\"Measurement/r/nrunning\"",
        "stTitle.Hint=\"Header\"",
        "neTime.Unit=\"h\"",
        "neTime.Label=\"Duration\"",
        "neCount.Label=\"Count\"",
        "edOperator.Hint=\"Operator name\"",
        "meNote.Hint=\"Note\"",
    };
    for (const char* L : Written)
        EXPECT_TRUE(Lines.contains(QString::fromUtf8(L))) << L;
    TMemIniFile Ori(Target);
    // Left out are captions that come from the entries, the caption of a state button without
    // entries, texts typed by the user, the value and the derived hint of a numeric field, a unit
    // that does not exist and a hint that was never set.
    const char* const NotWritten[] = {
        "bnMode.Caption",  "bnPopup.Hint",  "sbLevel.Caption",  "sbNoItems.Caption", "neTime.Caption",
        "neTime.Hint",     "neCount.Unit",  "edOperator.Text",  "edOperator.Caption", "meNote.Text",
        "meNote.List[0]",
    };
    for (const char* K : NotWritten)
        EXPECT_FALSE(Ori.ValueExists("fmTouch", K)) << K;

    // The original file read as a language gives the same texts again.
    ASSERT_TRUE(QFile::rename(Target, Dir.File("Original.lan")));
    TLangManager Reader;
    // The file was renamed from .ori to .lan just before, which is what lets the manager count it
    // as a language.
    Reader.SetLanguageFolder(Dir.Path());
    ASSERT_EQ(Reader.Count(), 1);
    Reader.SetLanguage("ORIGINAL");
    // A new form already has the English texts from its constructor, so each of them is spoiled
    // first. Whatever matches afterwards must have come from the file.
    TTouchForm G;
    for (ILangTranslatable* H : G.Hooks()) {
        QStringList Items;
        if (H->GetLangItems(Items)) {
            // Replaces the entries one by one and so keeps their number; the states of the buttons
            // still point to the same positions.
            for (QString& I : Items)
                I = "\"x\",-1";
            H->SetLangItems(Items);
        }
        for (TLangTextKind K : {lkCaption, lkHint, lkUnit, lkLabel}) {
            QString V;
            // A text that is empty stays as it was built and goes into the comparison that way.
            if (H->GetLangText(K, V) && !V.isEmpty())
                H->SetLangText(K, "x");
        }
    }
    // Confirms that the spoiling took effect; otherwise the comparison below would succeed without
    // anything being read.
    ASSERT_NE(WrittenTexts(G), English);
    // G has no language component, so the manager is told directly to translate it.
    Reader.MakeForm(G.Form.get(), true, false);
    // Joined into one string so that a failure prints both lists in full. English was taken while
    // edOperator showed its help text and G has no focus, so equal lists also mean that this text
    // is not part of what a control hands out.
    EXPECT_EQ(WrittenTexts(G).join("|").toStdString(), English.join("|").toStdString());
    EXPECT_EQ(G.neTime->Value(), 12.5);
}

// Buttons that belong to other controls hold no texts for a language file:
// the entries of a popup (the form is written here while the popup still
// exists, the choice in it starts the writing), the column filters of a grid
// (column values) and the arrow of a touch combo box.
TEST_F(TouchLanguageTest, InternalButtonsWriteNothing)
{
    const QString Target = Dir.File("JX6105a.ori");
    TTouchForm F;
    auto* Grid = new TFStringGrid(F.Form.get());
    Grid->SetName("sgList");
    // Gives each column a filter, so that the grid gets buttons whose entries are cell values such
    // as "x" and "y".
    Grid->Core().OnHasFilter = [](int, TSGSelection& Mode, bool& Sorted) {
        Mode = fsMulti;
        Sorted = true;
    };
    Grid->SetColCount(2);
    Grid->SetRowCount(3);
    Grid->SetRows(0, {"Name", "Kind"});
    Grid->SetRows(1, {"a", "x"});
    Grid->SetRows(2, {"b", "y"});
    auto* Combo = new TTSComboBox(F.Form.get());
    Combo->setObjectName("cbModel");
    F.Form->show();
    Grid->AddStrGridColPopups();
    // Column 1 must really have its filter button; with none there, its absence from the file
    // would prove nothing.
    ASSERT_NE(Grid->SBList.value(1), nullptr);
    // Remembered before anything is translated, for the comparison at the end.
    const QString Arrow = Combo->findChild<TPanelButton*>()->Caption();

    TLangManager LM;
    Ui.QueueText(Target);
    // Answered with no this time, and the form has no language component. The writing is left to
    // the handler below.
    Ui.QueueResult(mrNo);
    LM.SetBuildLanguage(true);
    int Written = 0;
    // Runs when an entry is chosen, at a time when the popup is still a child of the button, so
    // its entry buttons exist while the form is written. A failed ASSERT leaves the lambda before
    // Written is raised, and the check after the click then fails too.
    F.bnPopup->OnClick = [&](TPanelButton*) {
        ASSERT_TRUE(F.bnPopup->findChild<TPopupPanelForm*>());
        LM.MakeForm(F.Form.get(), true, false);
        ++Written;
    };
    F.bnPopup->Click();
    ASSERT_TRUE(F.bnPopup->IsPopupOpen());
    QTest::mouseClick(F.bnPopup->PopupPanel->SBList[2], Qt::LeftButton);
    Settle();
    // Exactly one complete run: the choice in the popup calls the handler, opening the popup does
    // not.
    ASSERT_EQ(Written, 1);
    const QString Text = Utf8ToString(jx::testsupport::ReadFileBytes(Target));
    // Shows first that the button's own entries reached the file. The checks for missing keys that
    // follow would also pass on an empty one.
    EXPECT_TRUE(Text.contains("bnPopup.List[2]=\"\"Blue\",3\"")) << Text.toStdString();
    for (const char* Key : {"PopupEntry", "sgListFilter", "->x", "bnDropDown"})
        EXPECT_FALSE(Text.contains(Key)) << Key;

    // Read back as a language, the combo box keeps its arrow.
    ASSERT_TRUE(QFile::rename(Target, Dir.File("Original.lan")));
    TLangManager Reader;
    Reader.SetLanguageFolder(Dir.Path());
    Reader.SetLanguage("ORIGINAL");
    // Translates the same form by the file it was written to. The arrow of the combo box has no
    // key there and must come through unchanged.
    Reader.MakeForm(F.Form.get(), true, false);
    EXPECT_EQ(Combo->findChild<TPanelButton*>()->Caption().toStdString(), Arrow.toStdString());
}
