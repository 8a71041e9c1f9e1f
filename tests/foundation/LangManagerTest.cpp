// Language manager and language component with real language files in a
// temporary folder and real widgets on the offscreen platform.
#include "foundation/LangManager.h"

#include "foundation/FormWidgets.h"
#include "foundation/JXConsts.h"
#include "foundation/LangTranslatable.h"
#include "foundation/WinTools.h"
#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "platform/TextCodec.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace jx::foundation;
using namespace jx::platform;

namespace {

// Line breaks in Text are given as bare "\n" and become "\r\n" here, so a Text that already had
// "\r\n" would end up with "\r\r\n". A failed open marks the test as failed, but the ASSERT leaves
// just this helper: the calling test goes on without the file.
void WriteText(const QString& Path, const QString& Text, TTextEncoding Encoding = teCp1252)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString T = Text;
    T.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    F.write(EncodeText(T, Encoding));
}

// Both values go in as given, so the caller decides on the quotes: Header("\"German\"") yields
// Language="German" with quotes, Header("French", "Common_fr.ori") yields both names bare. The
// text ends with a line break, so that a caller can append its first "[section]" directly.
QString Header(const QString& Language, const QString& Common = QStringLiteral("\"Common.ori\""))
{
    return QStringLiteral("[6105a]\nLanguage=%1\nCreated=01/02/2024\nModified=01/02/2024\nVersion=1.0.0\n"
                          "CommonLanguageFile=%2\n")
        .arg(Language, Common);
}

// Translates lbShared but not bnInFrame. Tests that put bnInFrame into the language file can thus
// tell from the two texts which of the two files a frame was read from.
const QString CommonFile = QStringLiteral("[Common]\nLanguage=\"German\"\n[QFrame]\nlbShared.Caption=\"Geteilt\"\n");

// A touch control seen through the translation hook: a state button with
// one caption per state.
class TStateLabel : public QLabel, public ILangTranslatable {
public:
    explicit TStateLabel(QWidget* Parent) : QLabel(Parent) {}
    QStringList Items{QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Auto")};
    // Index into Items. The language hook neither reports nor changes it, so a translation must
    // leave it as it was.
    int State = 2;
    QString Hint;
    // The return value says whether the control has a text of this kind at all. For a kind it
    // lacks, Value stays as the caller passed it. An empty Hint still returns true, with an empty
    // Value.
    bool GetLangText(TLangTextKind Kind, QString& Value) const override
    {
        if (Kind == lkCaption)
            Value = text();
        else if (Kind == lkHint)
            Value = Hint;
        else
            return false;
        return true;
    }
    void SetLangText(TLangTextKind Kind, const QString& Value) override
    {
        if (Kind == lkCaption)
            setText(Value);
        if (Kind == lkHint)
            Hint = Value;
    }
    bool GetLangItems(QStringList& L) const override
    {
        L = Items;
        return true;
    }
    // The shown caption follows from the new items and the state, clamped to the last item: with
    // State 2 and the items "Aus" and "Ein" the index is min(2, 1) = 1, so "Ein" is shown. State
    // itself remains 2, so a later, longer list can show its own caption again.
    void SetLangItems(const QStringList& L) override
    {
        Items = L;
        setText(Items[std::min<int>(State, int(Items.size()) - 1)]);
    }
};

// A numeric field seen through the hook: unit and label.
class TNumLabel : public QLabel, public ILangTranslatable {
public:
    explicit TNumLabel(QWidget* Parent = nullptr) : QLabel(Parent) {}
    QString Unit = "V";
    QString Label = "Voltage";
    // When false, a query for lkUnit falls through both conditions to the final return, so the
    // field reports that it has no unit, although Unit still holds one.
    bool ShowsUnit = true;
    bool GetLangText(TLangTextKind Kind, QString& Value) const override
    {
        if (Kind == lkUnit && ShowsUnit)
            Value = Unit;
        else if (Kind == lkLabel)
            Value = Label;
        else
            return false;
        return true;
    }
    // Takes the two kinds that GetLangText answers for. The test is on lkUnit alone, so a call
    // with another kind writes to Label.
    void SetLangText(TLangTextKind Kind, const QString& Value) override
    {
        (Kind == lkUnit ? Unit : Label) = Value;
    }
};

// A form with one control of each kind the manager knows.
struct TTestForm {
    // Owns the whole tree. The raw pointers below refer to widgets and actions that Qt's
    // parent-child rule deletes together with the form, so they must not be deleted separately or
    // used after the TTestForm is gone.
    std::unique_ptr<QWidget> Form = std::make_unique<QWidget>();
    QLabel* lbTitle;
    QLabel* lbMissing;
    // Gets no object name, and the object name is what language keys are built from. The tests
    // expect it to stay untouched when translating, and to leave no key behind when building.
    QLabel* Unnamed;
    QLabel* lbTwoLines;
    QLabel* lbQuotes;
    QPushButton* bnStart;
    QComboBox* cbMode;
    QListWidget* lbxItems;
    QTabWidget* pcPages;
    QWidget* tsFirst;
    QTableWidget* sgGrid;
    QGroupBox* gbBox;
    QLineEdit* edName;
    QAction* acSave;
    QMenuBar* mmMain;
    QFrame* frSetup;
    QPushButton* bnInFrame;
    QLabel* lbShared;
    TStateLabel* sbState;
    TNumLabel* neVolt;
    QWidget* pgPage; // a page with its own language component
    QLabel* lbOnPage;

    TTestForm()
    {
        Form->setObjectName("fmMain");
        Form->setWindowTitle("Main");
        auto* L = new QVBoxLayout(Form.get());
        // The layout is installed on the form, so addWidget also makes the form the widget's
        // parent. The object name set here is the first half of the widget's language keys, as in
        // "lbTitle.Caption". Returning the pointer in its own type lets the members be assigned
        // without a cast.
        auto Add = [&](auto* W, const char* Name) {
            W->setObjectName(Name);
            L->addWidget(W);
            return W;
        };
        lbTitle = Add(new QLabel("Title"), "lbTitle");
        lbMissing = Add(new QLabel("Stays English"), "lbMissing");
        Unnamed = new QLabel("No name");
        L->addWidget(Unnamed);
        lbTwoLines = Add(new QLabel("One line"), "lbTwoLines");
        lbQuotes = Add(new QLabel("Quotes"), "lbQuotes");
        bnStart = Add(new QPushButton("Start"), "bnStart");
        bnStart->setToolTip("Starts");
        cbMode = Add(new QComboBox, "cbMode");
        cbMode->addItems({"Manual", "Auto", "Remote"});
        // Selects the last entry, so that a translation which rebuilt the list without restoring
        // the selection would show up.
        cbMode->setCurrentIndex(2);
        lbxItems = Add(new QListWidget, "lbxItems");
        lbxItems->addItems({"A", "B", "C"});
        pcPages = Add(new QTabWidget, "pcPages");
        tsFirst = new QWidget;
        tsFirst->setObjectName("tsFirst");
        // The title "First" is held by the tab widget, not by the page, yet its language key
        // carries the page's name: tsFirst.Caption.
        pcPages->addTab(tsFirst, "First");
        sgGrid = Add(new QTableWidget(1, 2), "sgGrid");
        sgGrid->setHorizontalHeaderLabels({"Time", "Value"});
        gbBox = Add(new QGroupBox("Box"), "gbBox");
        edName = Add(new QLineEdit("typed"), "edName");
        // An action is no widget and is not in the layout. It belongs to the form as a plain child
        // object, so a walk over child widgets alone would miss it.
        acSave = new QAction("Save", Form.get());
        acSave->setObjectName("acSave");
        mmMain = Add(new QMenuBar, "mmMain");
        // The menus get no object names. Language files address them by position under the bar's
        // name, so "File" is mmMain.Menu[0] and "Edit" is mmMain.Menu[1].
        mmMain->addMenu("File");
        mmMain->addMenu("Edit");
        frSetup = Add(new QFrame, "frSetup");
        // Marks the QFrame as a frame for the manager. Texts inside it can then be keyed in two
        // ways: in the form's section with the frame's name in front (frSetup.bnInFrame), or in a
        // section named after the class, QFrame, without it.
        SetLangFrame(frSetup);
        auto* FL = new QVBoxLayout(frSetup);
        bnInFrame = new QPushButton("Frame button", frSetup);
        bnInFrame->setObjectName("bnInFrame");
        FL->addWidget(bnInFrame);
        lbShared = new QLabel("Shared", frSetup);
        lbShared->setObjectName("lbShared");
        FL->addWidget(lbShared);
        sbState = Add(new TStateLabel(nullptr), "sbState");
        sbState->Items = {"Off", "On"}; // fewer captions than its state
        // Sets the caption that state 2 gives with two items, as SetLangItems would compute it:
        // the last one.
        sbState->setText("On");
        neVolt = Add(new TNumLabel, "neVolt");
        pgPage = Add(new QWidget, "pgPage");
        // No pointer is kept, since the page is the parent and deletes the component. Its presence
        // is what makes the manager treat pgPage as a form of its own and leave the page's
        // children out when it translates fmMain.
        new TLangComponent(pgPage);
        lbOnPage = new QLabel("On page", pgPage);
        lbOnPage->setObjectName("lbTitle"); // same name as on the form
    }
};

class LangManagerTest : public ::testing::Test {
protected:
    jx::testsupport::TTempDir Dir;
    TScriptedUiServices Ui;
    // Declared after Ui and therefore destroyed before it, so the override has ended by the time
    // the scripted services go away. Swapping the two members would break that.
    TUiServicesOverride UiGuard{Ui};
    QString Folder() const { return Dir.Path() + "/"; }
    // The JXConsts texts are shared by the whole process and not held by a manager. Without a
    // reset before and after, a test that loads "Ruhe" for SIdle would pass it on to the next one.
    void SetUp() override { JXConstsReset(); }
    void TearDown() override { JXConstsReset(); }
};

TEST_F(LangManagerTest, FolderScanListsOnlyLanguageFiles)
{
    WriteText(Dir.File("German.lan"), Header("\"Deutsch\""));
    WriteText(Dir.File("NoName.lan"), "[6105a]\nVersion=1\n");
    WriteText(Dir.File("Other.lan"), "[Something]\nLanguage=\"X\"\n");
    WriteText(Dir.File("Plain.txt"), Header("\"Plain\""));
    TLangManager LM;
    LM.SetLanguageFolder(Dir.Path()); // without the trailing separator
    EXPECT_EQ(LM.LanguageFolder(), Folder());
    // Of the four files two count. Other.lan lacks the [6105a] section, and Plain.txt has a valid
    // header but the wrong extension. NoName.lan is listed, because the section is enough even
    // without a Language entry.
    ASSERT_EQ(LM.Count(), 2);
    EXPECT_EQ(LM.GetLanguageName(0), "Deutsch");
    EXPECT_EQ(LM.GetLanguageName(1), ""); // header without "Language"
    EXPECT_EQ(LM.GetLanguage(), "English");

    TLangManager Empty;
    Empty.SetLanguageFolder(Dir.File("missing"));
    EXPECT_EQ(Empty.Count(), 0);
    // The folder is not taken over when it has no language files, whether it does not exist, as
    // here, or is merely empty, as below.
    EXPECT_TRUE(Empty.LanguageFolder().isEmpty());
    jx::testsupport::TTempDir None;
    Empty.SetLanguageFolder(None.Path());
    EXPECT_TRUE(Empty.LanguageFolder().isEmpty());
}

TEST_F(LangManagerTest, FormIsTranslatedFromLanguageFile)
{
    WriteText(Dir.File("Common.ori"), CommonFile);
    WriteText(Dir.File("German.lan"),
              Header("\"German\"") +
                  "[fmMain]\n"
                  "fmMain.Caption=\"Haupt\"\n"
                  "lbTitle.Caption=\"Titel\"\n"
                  "lbTitle.Hint=\"Der Titel\"\n"
                  "lbMissing.Hint=\n"
                  "No name.Caption=\"Kein Name\"\n"
                  "lbTwoLines.Caption=\"Line one/r/nLine two\"\n"
                  "lbQuotes.Caption=\"\"\n"
                  "bnStart.Caption=\"  Start \"\"jetzt\"\" \" trailing\n"
                  "bnStart.Hint=\n"
                  "cbMode.List[0]=\"Hand\"\n"
                  "cbMode.List[1]=\"Automatik\"\n"
                  "cbMode.List[3]=\"Extra\"\n"
                  "lbxItems.List[0]=\"Eins\"\n"
                  "lbxItems.List[1]=\"Zwei\"\n"
                  "lbxItems.List[2]=\"Drei\"\n"
                  "lbxItems.List[3]=\"Vier\"\n"
                  "tsFirst.Caption=\"Erste\"\n"
                  "sgGrid.List[0]=\"Zeit\"\n"
                  "sgGrid.List[1]=\"Wert\"\n"
                  "sgGrid.List[2]=\"Zuviel\"\n"
                  "gbBox.Caption=\"Kasten\"\n"
                  "edName.Caption=\"Name\"\n"
                  "acSave.Caption=\"Speichern\"\n"
                  "mmMain.Menu[0]=\"Datei\"\n"
                  "mmMain.Menu[1]=\"Bearbeiten\"\n"
                  "frSetup.bnInFrame.Caption=\"Rahmenknopf\"\n"
                  "sbState.List[0]=\"Aus\"\n"
                  "sbState.List[1]=\"Ein\"\n"
                  "neVolt.Unit=\"Volt\"\n"
                  "neVolt.Label=\"Spannung\"\n");
    TLangManager LM;
    LM.SetLanguageFolder(Folder());
    // Written in lower case although the file says "German": the language name is matched without
    // regard to case.
    LM.SetLanguage("german");
    EXPECT_EQ(Ui.QuestionCount(), 0); // the common file exists
    TTestForm F;
    LM.MakeForm(F.Form.get(), false, false);

    struct TCase {
        const char* What;
        std::function<QString()> Get;
        QString Expected;
    };
    // Each entry reads its text when called, after the translation. For lists, the items are read
    // from index 0 up to the first missing one: cbMode has keys 0, 1 and 3, so two entries are
    // replaced, "Remote" stays and "Extra" is never reached. A surplus item is appended to the
    // list widget (three entries become four), but dropped for the grid, which keeps its two
    // columns.
    const TCase Cases[] = {
        {"form caption", [&] { return F.Form->windowTitle(); }, "Haupt"},
        {"label caption", [&] { return F.lbTitle->text(); }, "Titel"},
        {"label hint", [&] { return F.lbTitle->toolTip(); }, "Der Titel"},
        {"missing key keeps English", [&] { return F.lbMissing->text(); }, "Stays English"},
        {"component without name", [&] { return F.Unnamed->text(); }, "No name"},
        {"line break", [&] { return F.lbTwoLines->text(); }, "Line one\r\nLine two"},
        {"two quotes alone", [&] { return F.lbQuotes->text(); }, "\"\""},
        {"inner quotes, tail dropped", [&] { return F.bnStart->text(); }, "  Start \"\"jetzt\"\" "},
        {"empty hint key clears", [&] { return F.bnStart->toolTip(); }, ""},
        {"combo item 0", [&] { return F.cbMode->itemText(0); }, "Hand"},
        {"combo item 1", [&] { return F.cbMode->itemText(1); }, "Automatik"},
        {"list stops at first gap", [&] { return F.cbMode->itemText(2); }, "Remote"},
        {"combo keeps selection", [&] { return QString::number(F.cbMode->currentIndex()); }, "2"},
        {"list widget appends", [&] { return F.lbxItems->item(3)->text(); }, "Vier"},
        {"tab text", [&] { return F.pcPages->tabText(0); }, "Erste"},
        {"column title", [&] { return F.sgGrid->horizontalHeaderItem(1)->text(); }, "Wert"},
        {"no extra column", [&] { return QString::number(F.sgGrid->columnCount()); }, "2"},
        {"group box", [&] { return F.gbBox->title(); }, "Kasten"},
        {"edit text", [&] { return F.edName->text(); }, "Name"},
        {"action", [&] { return F.acSave->text(); }, "Speichern"},
        {"menu bar 1", [&] { return F.mmMain->actions().at(1)->text(); }, "Bearbeiten"},
        {"frame component, form section", [&] { return F.bnInFrame->text(); }, "Rahmenknopf"},
        {"frame component, frame section", [&] { return F.lbShared->text(); }, "Shared"},
        {"hook: caption of the state beyond the items", [&] { return F.sbState->text(); }, "Ein"},
        {"hook: state kept", [&] { return QString::number(F.sbState->State); }, "2"},
        {"hook: unit", [&] { return F.neVolt->Unit; }, "Volt"},
        {"hook: label", [&] { return F.neVolt->Label; }, "Spannung"},
        {"page with its own component is its own form", [&] { return F.lbOnPage->text(); }, "On page"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(C.Get(), C.Expected) << C.What;
    EXPECT_EQ(F.lbxItems->count(), 4);
    EXPECT_TRUE(LM.ShownForms().contains("fmMain"));
}

// The core alone (no widgets side installed) serves the translation hooks
// and leaves Qt's widgets as they are; once the widgets side is back, the
// same form is translated completely.
TEST_F(LangManagerTest, WithoutTheWidgetsSideOnlyHooksAreTranslated)
{
    WriteText(Dir.File("Common.ori"), CommonFile);
    WriteText(Dir.File("German.lan"), Header("\"German\"") +
                                          "[fmMain]\n"
                                          "fmMain.Caption=\"Haupt\"\n"
                                          "lbTitle.Caption=\"Titel\"\n"
                                          "sbState.List[0]=\"Aus\"\n"
                                          "sbState.List[1]=\"Ein\"\n"
                                          "neVolt.Unit=\"Volt\"\n");
    TLangManager LM;
    LM.SetLanguageFolder(Folder());
    LM.SetLanguage("german");
    TTestForm F;
    // Takes the widgets side out and keeps the previous one, which must be put back, because the
    // setting is global and later tests rely on it.
    IFormWidgets* Widgets = SetFormWidgets(nullptr);
    ASSERT_NE(Widgets, nullptr); // the test main installs the widgets side
    LM.MakeForm(F.Form.get(), true, false);
    // Put back before the checks, so that no failing check can leave the process without its
    // widgets side. The ASSERT above may return early without harm to this, as it fails just when
    // there was nothing installed to restore.
    SetFormWidgets(Widgets);
    EXPECT_EQ(F.Form->windowTitle(), "Main");
    EXPECT_EQ(F.lbTitle->text(), "Title");
    EXPECT_EQ(F.sbState->text(), "Ein");
    EXPECT_EQ(F.neVolt->Unit, "Volt");

    // The same form can be translated again: the hook controls, already translated, do not keep
    // the manager from now setting the Qt widgets.
    LM.MakeForm(F.Form.get(), true, false);
    EXPECT_EQ(F.Form->windowTitle(), "Haupt");
    EXPECT_EQ(F.lbTitle->text(), "Titel");
}

TEST_F(LangManagerTest, FrameSectionAndCommonFile)
{
    // A frame with Tag 99 is looked up in the common file under its class.
    WriteText(Dir.File("Common.ori"), CommonFile);
    // Defines bnInFrame under the frame's class, while the common file defines lbShared under the
    // same section name. Whichever of the two labels changes shows where the manager looked.
    WriteText(Dir.File("German.lan"), Header("\"German\"") + "[QFrame]\nbnInFrame.Caption=\"Aus Rahmen\"\n");
    TLangManager LM;
    LM.SetLanguageFolder(Folder());
    LM.SetLanguage("German");
    {
        TTestForm F;
        LM.MakeForm(F.Form.get(), true, false);
        EXPECT_EQ(F.bnInFrame->text(), "Aus Rahmen");
        EXPECT_EQ(F.lbShared->text(), "Shared"); // common file only for Tag 99
    }
    TTestForm F;
    // The tag has to be set before MakeForm, which reads it while walking the form.
    F.frSetup->setProperty("Tag", 99);
    LM.MakeForm(F.Form.get(), true, false);
    EXPECT_EQ(F.lbShared->text(), "Geteilt");
    // With Tag 99 the common file replaces the language file for this frame instead of adding to
    // it: "Aus Rahmen" is defined in German.lan, but is not used.
    EXPECT_EQ(F.bnInFrame->text(), "Frame button");
}

TEST_F(LangManagerTest, EncodingsOfLanguageFiles)
{
    struct TCase {
        const char* What;
        TTextEncoding Encoding;
        QString Text;
    };
    const TCase Cases[] = {
        {"cp1252 bytes", teCp1252, QString::fromUtf8("Größe °C")},
        {"UTF-8", teUtf8, QString::fromUtf8("tan δ φ °C")},
        {"UTF-8 BOM", teUtf8Bom, QString::fromUtf8("Größe δ")},
        {"UTF-16LE BOM", teUtf16LE, QString::fromUtf8("Größe δ €")},
    };
    for (const TCase& C : Cases) {
        // A fresh folder for every encoding, so that the scan finds exactly one language and index
        // 0 is the file just written.
        jx::testsupport::TTempDir D;
        WriteText(D.File("Common.ori"), "[Common]\n[JXConsts]\nSrlTgDelta=\"" + C.Text + "\"\n", C.Encoding);
        WriteText(D.File("Lang.lan"), Header("\"L\"") + "[fmMain]\nlbTitle.Caption=\"" + C.Text + "\"\n", C.Encoding);
        if (C.Encoding == teCp1252) {
            QFile Raw(D.File("Lang.lan"));
            ASSERT_TRUE(Raw.open(QIODevice::ReadOnly));
            // Guards the test itself: if the helper wrote UTF-8 here, the case would still pass
            // further down without testing 8-bit reading. The literal is split because "\xDFe"
            // would be taken as one hexadecimal escape, the letter e being a hex digit.
            EXPECT_TRUE(Raw.readAll().contains("Gr\xF6\xDF" "e")) << C.What; // really 8-bit
        }
        TLangManager LM;
        LM.SetLanguageFolder(D.Path());
        ASSERT_EQ(LM.Count(), 1) << C.What;
        EXPECT_EQ(LM.GetLanguageName(0), "L") << C.What;
        // Must be set before SetLanguage, which calls it. The handler is what loads the JXConsts
        // texts from the common file; without it SrlTgDelta would keep its built-in text.
        LM.SetOnBeforeLanguageChanged([&](QObject*) { JXConstsRegister(LM, true); });
        LM.SetLanguage("L");
        TTestForm F;
        LM.MakeForm(F.Form.get(), true, false);
        EXPECT_EQ(F.lbTitle->text(), C.Text) << C.What;
        EXPECT_EQ(JXConsts::SrlTgDelta(), C.Text) << C.What;
    }
}

TEST_F(LangManagerTest, MakeTextAndStringList)
{
    WriteText(Dir.File("Common.ori"), "[Common]\n[Texts]\nTwo=\"First/r/nSecond\"\nEmpty=\nA.List[0]=\"x\"\nA.List[1]=\"y\"\n"
                                      "[More]\nTwo=\"Other\"\n");
    WriteText(Dir.File("German.lan"), Header("\"German\"") + "[Texts]\nOwn=\"Eigen\"\n");
    TLangManager LM;
    QString Before = "untouched";
    // Without a loaded file the call must leave the caller's value alone, since callers pass their
    // built-in text in the same variable that receives the translation.
    LM.MakeText("Texts", "Own", Before, false); // no file loaded yet
    EXPECT_EQ(Before, "untouched");
    LM.SetLanguageFolder(Folder());
    LM.SetLanguage("German");

    struct TCase {
        const char* Section;
        const char* Name;
        bool Common;
        QString Expected;
    };
    // Sections in turn, in other cases and with blanks: each read finds its own section.
    const TCase Cases[] = {
        {"Texts", "Own", false, "Eigen"},  {"Texts", "Own", true, "default"},  {"Texts", "Two", true, "First\r\nSecond"},
        {"More", "Two", true, "Other"},    {"texts", "Two", true, "First\r\nSecond"}, {" MORE ", "two", true, "Other"},
        {"Texts", "Empty", true, ""},      {"Texts", "Missing", true, "default"}, {"Nowhere", "Two", true, "default"},
        {"Texts", "Two", true, "First\r\nSecond"},
    };
    for (const TCase& C : Cases) {
        // Starting from "default" separates a missing key from an empty one: a missing key leaves
        // "default" in place, while "Empty=" overwrites it with an empty text.
        QString V = "default";
        LM.MakeText(C.Section, C.Name, V, C.Common);
        EXPECT_EQ(V, C.Expected) << C.Section << "/" << C.Name;
    }
    QByteArray Eight = "default";
    LM.MakeText("Texts", "Own", Eight, false);
    EXPECT_EQ(Eight, QByteArray("Eigen"));

    // The old content shows how the list is filled: found items replace it completely, "keep" is
    // not retained in front of "x" and "y". A list with no items in the file, like B below, is
    // left as it was.
    QStringList L{"keep"};
    LM.MakeStringList("Texts", "A", true, L);
    EXPECT_EQ(L, QStringList({"x", "y"}));
    QStringList M{"keep"};
    LM.MakeStringList("Texts", "B", true, M);
    EXPECT_EQ(M, QStringList({"keep"}));
}

TEST_F(LangManagerTest, MissingCommonFileAndUnsafeCommonName)
{
    WriteText(Dir.File("German.lan"), Header("\"German\"", "\"Missing.ori\""));
    WriteText(Dir.File("Escape.lan"), Header("\"Escape\"", "\"../../outside.ori\""));
    TLangManager LM;
    LM.SetLanguageFolder(Folder());
    LM.SetLanguage("German");
    // An ASSERT, because the next lines read the last question and need one to exist. The message
    // gives the file name as the header has it, without the folder.
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text, "Error reading common language file :\r\nMissing.ori");
    EXPECT_EQ(Ui.LastQuestion().Type, mtError);

    LM.SetLanguage("Escape");
    // Of "../../outside.ori" just the file name is kept, so the path in a header cannot lead the
    // manager to another folder.
    EXPECT_EQ(LM.CommonLanguageFile(), "outside.ori"); // stays in the language folder
}

TEST_F(LangManagerTest, LanguageSwitchRetranslatesOpenFormsAndNotifies)
{
    WriteText(Dir.File("Common.ori"), "[Common]\n[JXConsts]\nSIdle=\"Ruhe\"\n");
    // Defines SDone but not SIdle, so that a switch from German shows whether texts of the former
    // language are left behind.
    WriteText(Dir.File("Common_fr.ori"), "[Common]\n[JXConsts]\nSDone=\"Fait\"\n");
    WriteText(Dir.File("German.lan"), Header("\"German\"") + "[fmMain]\nlbTitle.Caption=\"Titel\"\n");
    // Name written without quotes: the switch must still re-translate.
    WriteText(Dir.File("French.lan"), Header("French", "Common_fr.ori") + "[fmMain]\nlbTitle.Caption=\"Titre\"\n");
    TLangManager LM;
    LM.SetLanguageFolder(Folder());
    QStringList Events;
    LM.SetOnBeforeLanguageChanged([&](QObject* Sender) {
        EXPECT_EQ(Sender, &LM);
        Events << "before";
        JXConstsRegister(LM, true);
    });
    LM.SetLanguage("German");
    // Drops the "before" that the first SetLanguage recorded. No form was registered at that
    // point.
    Events.clear();

    TTestForm F;
    auto* LC = new TLangComponent(F.Form.get());
    LC->setObjectName("LM");
    EXPECT_EQ(LC->Form(), F.Form.get());
    // Records the label's text at the moment of the call, which proves the order: "changed:Titre"
    // can appear only if the form was translated before its component was notified.
    LC->SetOnLanguageChanged([&](TLangComponent* S) {
        EXPECT_EQ(S, LC);
        Events << "changed:" + F.lbTitle->text();
    });
    LC->SetLanManager(&LM);
    LC->SetLanManager(&LM); // once registered only
    EXPECT_EQ(LM.FormList().Count(), 1);
    EXPECT_EQ(F.lbTitle->text(), "Title"); // translated when messages are processed
    // SetLanManager posts the translation as a message instead of doing it at once, so the form
    // can be completed first. The text changes when the event loop runs.
    QApplication::processEvents();
    EXPECT_EQ(F.lbTitle->text(), "Titel");
    EXPECT_EQ(JXConsts::SIdle(), "Ruhe");
    Events.clear();

    // For a form already registered the switch works directly: the checks below see the new text
    // without any processing of events in between.
    LM.SetLanguage("French");
    EXPECT_EQ(LM.GetLanguage(), "French");
    EXPECT_EQ(F.lbTitle->text(), "Titre");
    EXPECT_EQ(Events, QStringList({"before", "changed:Titre"}));
    EXPECT_EQ(LM.AppFileName(), Folder() + "French.lan");
    EXPECT_EQ(JXConsts::SDone(), "Fait");
    EXPECT_EQ(JXConsts::SIdle(), "Idle"); // not defined in French: English again

    Events.clear();
    LM.SetLanguage("Klingon"); // unknown: nothing
    EXPECT_TRUE(Events.isEmpty());
    EXPECT_EQ(LM.GetLanguage(), "French");

    // The component removes itself from the manager's list when destroyed. Otherwise the next
    // language switch would reach a dead object.
    delete LC;
    EXPECT_EQ(LM.FormList().Count(), 0);
}

TEST_F(LangManagerTest, ComponentAndManagerMayDieInEitherOrder)
{
    WriteText(Dir.File("Common.ori"), CommonFile);
    WriteText(Dir.File("German.lan"), Header("\"German\""));
    auto LM = std::make_unique<TLangManager>();
    LM->SetLanguageFolder(Folder());
    LM->SetLanguage("German");
    {
        TTestForm F;
        (new TLangComponent(F.Form.get()))->SetLanManager(LM.get());
        EXPECT_EQ(LM->FormList().Count(), 1);
    } // the form with its component goes first
    EXPECT_EQ(LM->FormList().Count(), 0);
    // Switches again with no form left, which would touch the destroyed component if it were still
    // listed.
    LM->SetLanguage("German");

    TTestForm F;
    auto* LC = new TLangComponent(F.Form.get());
    LC->SetLanManager(LM.get());
    // Destroys the manager while the message posted by SetLanManager is still waiting. The manager
    // has to clear the component's pointer to it, as checked next, so that the message finds null
    // when it is delivered.
    LM.reset();
    EXPECT_EQ(LC->LanManager(), nullptr);
    QApplication::processEvents(); // the posted message finds no manager
}

// Build mode: every registered form and the catalogue write themselves.
TEST_F(LangManagerTest, BuildModeWritesOriginalFiles)
{
    const QString Target = Dir.File("JX6105a.ori");
    // An old common file that the dialog may delete.
    WriteText(Dir.File("Common.ori"), "[Old]\nStale=\"1\"\n");
    TLangManager LM;
    LM.SetLanguageFolder(Folder()); // no language files: not taken
    LM.SetOnBeforeLanguageChanged([&](QObject*) { JXConstsRegister(LM, true); });

    TTestForm F;
    // Tag 98 excludes a component from the build: the table below expects no lbMissing.Caption in
    // the file.
    F.lbMissing->setProperty("Tag", 98);
    F.frSetup->setProperty("Tag", 99);
    F.lbTwoLines->setText("Line one\r\nLine two");
    auto* LC = new TLangComponent(F.Form.get());
    LC->SetLanManager(&LM);
    QApplication::processEvents(); // not in build mode yet: nothing loaded, nothing done

    // The answers are used up in the order they are queued: first the file dialog, then the
    // question about the old common file. Both must be waiting before SetBuildLanguage, which asks
    // at once.
    Ui.QueueAnswer(TUiAnswer{mrOk, true, Target});
    Ui.QueueResult(mrYes);
    LM.SetBuildLanguage(true);
    ASSERT_FALSE(LM.CancelAll());
    ASSERT_EQ(Ui.QuestionCount(), 2);
    EXPECT_EQ(Ui.Questions()[0].Caption, "Build Language File");
    EXPECT_EQ(Ui.Questions()[0].Filter, "Original Language Files (*.ori)|*.ORI");
    EXPECT_EQ(Ui.Questions()[1].Text,
              "Do you want to delete the common language file : \r\n\r\n" + Dir.File("Common.ori"));

    TMemIniFile Ori(Target);
    TMemIniFile Common(Dir.File("Common.ori"));
    struct TCase {
        TMemIniFile* File;
        const char* Section;
        const char* Key;
        QString Stored; // as read by the INI class (one pair of quotes removed)
    };
    // An expected empty text covers both a key that is absent and one stored empty, because
    // ReadString gets an empty default. Where the difference matters, ValueExists is used, as
    // after the loop. Line breaks are stored as "/r/n", so the two lines of lbTwoLines appear as
    // one value.
    const TCase Cases[] = {
        {&Ori, "6105a", "Language", "ORIGINAL"},
        {&Ori, "6105a", "Version", "0.0.0"},
        {&Ori, "6105a", "CommonLanguageFile", "Common.ori"},
        {&Ori, "fmMain", "fmMain.Caption", "Main"},
        {&Ori, "fmMain", "lbTitle.Caption", "Title"},
        {&Ori, "fmMain", "lbTwoLines.Caption", "Line one/r/nLine two"},
        {&Ori, "fmMain", "bnStart.Hint", "Starts"},
        {&Ori, "fmMain", "cbMode.List[2]", "Remote"},
        {&Ori, "fmMain", "tsFirst.Caption", "First"},
        {&Ori, "fmMain", "sgGrid.List[0]", "Time"},
        {&Ori, "fmMain", "edName.Hint", ""},         // edits: hint only, and only when set
        {&Ori, "fmMain", "edName.Caption", ""},      // an edit's text is user data
        {&Ori, "fmMain", "lbMissing.Caption", ""},   // Tag 98
        {&Ori, "fmMain", "sbState.List[1]", "On"},   // hook items
        {&Ori, "fmMain", "sbState.Caption", ""},     // items instead of a caption
        {&Ori, "fmMain", "acSave.Caption", "Save"},
        {&Ori, "fmMain", "neVolt.Unit", "V"},        // with lmNumUnits
        {&Ori, "fmMain", "neVolt.Label", "Voltage"},
        {&Common, "Common", "Language", "ORIGINAL"},
        {&Common, "Old", "Stale", ""},               // deleted on Yes
        {&Common, "QFrame", "bnInFrame.Caption", "Frame button"}, // frame Tag 99
        {&Common, "QFrame", "lbShared.Caption", "Shared"},
        {&Common, "JXConsts", "SErrOpenFile", "It is not possible to open file :/r/n/r/n%s"},
        {&Common, "JXConsts", "SRemoteControlled", " -Remote Controlled-"},
        {&Common, "JXConsts", "SConnectionStrings.List[6]", "GSTg A&B"},
        {&Common, "JXConsts", "SCCConfigList.List[2]", "Ungrounded DUT, Grounded HV Source,  Grounded CC"},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(C.File->ReadString(C.Section, C.Key, QString()), C.Stored) << C.Section << " " << C.Key;
    EXPECT_FALSE(Ori.ValueExists("fmMain", "No name.Caption"));
    // The catalogue keeps its real line breaks in memory.
    EXPECT_EQ(JXConsts::SErrOpenFile(), "It is not possible to open file :\r\n\r\n%s");

    // A form shown later in the run writes itself too.
    QWidget Later;
    Later.setObjectName("fmLater");
    Later.setWindowTitle("Later");
    LM.MakeForm(&Later, false, false);
    // A second reader object is needed, since Ori was loaded before fmLater was written. It also
    // shows that writing a further form keeps the sections already in the file.
    TMemIniFile Ori2(Target);
    EXPECT_EQ(Ori2.ReadString("fmLater", "fmLater.Caption", QString()), "Later");
    EXPECT_EQ(Ori2.ReadString("fmMain", "lbTitle.Caption", QString()), "Title");

    // The written files read back as a language.
    QFile::rename(Target, Dir.File("Orig.lan"));
    // The file was renamed because the folder scan takes .lan files and would pass over the .ori
    // written by the build.
    TLangManager Reader;
    Reader.SetLanguageFolder(Folder());
    ASSERT_EQ(Reader.Count(), 1);
    EXPECT_EQ(Reader.GetLanguageName(0), "ORIGINAL");
    Reader.SetLanguage("original");
    TTestForm G;
    // Overwrites the text the form is built with, so that the check can succeed only through the
    // file. The stored "/r/n" comes back as a real line break.
    G.lbTwoLines->setText("x");
    Reader.MakeForm(G.Form.get(), true, false);
    EXPECT_EQ(G.lbTwoLines->text(), "Line one\r\nLine two");
}

// Inside a frame a text already in the common file is not written again; a
// text that differs from it goes into the form section under the full key.
TEST_F(LangManagerTest, BuildModeFrameTextsAgainstCommonFile)
{
    // The first text differs from the form's "Frame button" in case alone and counts as the same,
    // so nothing is written for it. "Other" differs from "Shared", so that text goes to the form's
    // section as frSetup.lbShared.Caption, and the common entry stays unchanged.
    WriteText(Dir.File("Common.ori"), "[QFrame]\nbnInFrame.Caption=\"FRAME BUTTON\"\nlbShared.Caption=\"Other\"\n");
    TLangManager LM;
    TTestForm F;
    Ui.QueueText(Dir.File("App.ori"));
    Ui.QueueResult(mrNo); // keep the common file
    LM.SetBuildLanguage(true);
    LM.MakeForm(F.Form.get(), false, false);
    TMemIniFile Ori(Dir.File("App.ori"));
    TMemIniFile Common(Dir.File("Common.ori"));
    EXPECT_FALSE(Ori.ValueExists("QFrame", "bnInFrame.Caption"));
    EXPECT_FALSE(Ori.ValueExists("fmMain", "frSetup.bnInFrame.Caption"));
    EXPECT_EQ(Ori.ReadString("fmMain", "frSetup.lbShared.Caption", QString()), "Shared");
    EXPECT_EQ(Common.ReadString("QFrame", "lbShared.Caption", QString()), "Other");
    // The old file had no [Common] section. Keeping the file on mrNo still lets the build add its
    // header to it.
    EXPECT_EQ(Common.ReadString("Common", "Version", QString()), "0.0.0");
}

TEST_F(LangManagerTest, ComponentCreatedAtRunTime)
{
    WriteText(Dir.File("Common.ori"), CommonFile);
    WriteText(Dir.File("German.lan"), Header("\"German\"") + "[pnPopup]\nlbInfo.Caption=\"Hinweis\"\n");
    TLangManager LM;
    QWidget Popup;
    Popup.setObjectName("pnPopup");
    auto* Info = new QLabel("Info", &Popup);
    Info->setObjectName("lbInfo");
    // Harmless before any file is loaded: the component keeps its built-in texts and can be read
    // again later.
    LM.ReadComponent(&Popup, false); // no files yet
    EXPECT_EQ(Info->text(), "Info");
    LM.SetLanguageFolder(Folder());
    LM.SetLanguage("German");
    // The section is the object name of the component passed in, here pnPopup, and the keys inside
    // it are those of its children.
    LM.ReadComponent(&Popup, false);
    EXPECT_EQ(Info->text(), "Hinweis");
}

TEST_F(LangManagerTest, BuildModeCancelledWritesNothing)
{
    TLangManager LM;
    Ui.QueueCancel();
    LM.SetBuildLanguage(true);
    EXPECT_TRUE(LM.CancelAll());
    TTestForm F;
    LM.MakeForm(F.Form.get(), true, false);
    QString V = "x";
    LM.MakeText("S", "K", V, true);
    // After the cancel neither MakeForm nor MakeText opens the dialog again, although build mode
    // was requested and both would otherwise write.
    EXPECT_EQ(Ui.QuestionCount(), 1); // asked once per run
    EXPECT_FALSE(LM.AppFileLoaded());
    EXPECT_FALSE(QFileInfo::exists(GetExePath() + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + ".ori"));
}

TEST_F(LangManagerTest, ComponentKeys)
{
    TTestForm F;
    TLangManager LM;
    // With an empty section the key is meant for the form's section and needs the frame's name in
    // front. With the frame's class as section, as in the last check, the prefix is dropped.
    EXPECT_EQ(LM.GetFullName(QString(), F.bnInFrame), "frSetup.bnInFrame");
    EXPECT_EQ(LM.GetFullName(QString(), F.lbTitle), "lbTitle");
    EXPECT_EQ(LM.GetFullName(QString(), F.Form.get()), "fmMain");
    EXPECT_EQ(LM.GetFullName("QFrame", F.bnInFrame), "bnInFrame");
}

TEST_F(LangManagerTest, ClassNameSectionsAndUnitsOption)
{
    WriteText(Dir.File("Common.ori"), CommonFile);
    WriteText(Dir.File("German.lan"), Header("\"German\"") + "[QWidget]\nQWidget.Caption=\"Nach Klasse\"\nlbTitle.Caption=\"K\"\n");
    TLangManager LM;
    LM.SetLanguageFolder(Folder());
    LM.SetLanguage("German");
    TTestForm F;
    LM.MakeForm(F.Form.get(), false, false);
    EXPECT_EQ(F.lbTitle->text(), "Title"); // section named after the form
    // Switches the section from the object name to the class name. The form's own key changes with
    // it, from fmMain.Caption to QWidget.Caption, while the children keep their object names.
    LM.SetOptions(lmClassNames);
    LM.MakeForm(F.Form.get(), false, false);
    EXPECT_EQ(F.lbTitle->text(), "K");
    EXPECT_EQ(F.Form->windowTitle(), "Nach Klasse");

    // Build mode without lmNumUnits leaves the units out.
    jx::testsupport::TTempDir D;
    TLangManager B;
    // Clears all option flags, so the unit of neVolt is left out of the build. Its label does not
    // depend on the option and is still written.
    B.SetOptions(0);
    Ui.QueueText(D.File("x.ori"));
    Ui.QueueResult(mrNo);
    B.SetBuildLanguage(true);
    TTestForm G;
    B.MakeForm(G.Form.get(), false, false);
    TMemIniFile Ori(D.File("x.ori"));
    EXPECT_FALSE(Ori.ValueExists("fmMain", "neVolt.Unit"));
    EXPECT_EQ(Ori.ReadString("fmMain", "neVolt.Label", QString()), "Voltage");
    EXPECT_FALSE(Ori.ValueExists("fmMain", "lbTitle.Hint")); // empty texts are not written
}

TEST(LangValueRules, UnquoteAndBreaks)
{
    struct TCase {
        QString Stored;
        QString Read;
    };
    // A leading quote pairs with the last quote in the text, and what follows that one is dropped:
    // "a"b"c gives a"b. A single quote has no partner and stays, and two quotes alone also stay,
    // while a blank between two quotes is read as a blank.
    const TCase Cases[] = {
        {"\"abc\"", "abc"},          {"\"\"", "\"\""},         {"\"a\"", "a"},
        {"\"a\"b\"c", "a\"b"},       {"plain", "plain"},       {"\"open", "\"open"},
        {"\"\"x\"\"", "\"x\""},      {"", ""},                 {"\" \"", " "},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(LangUnquote(C.Stored), C.Read) << C.Stored.toStdString();
    EXPECT_EQ(LangQuote("a\r\nb"), "\"a/r/nb\"");
    // Reading undoes writing in reverse order: LangQuote encodes the breaks and adds the quotes,
    // so the quotes come off first and the breaks are decoded last.
    EXPECT_EQ(LangDecodeBreaks(LangUnquote(LangQuote("x\r\n\r\ny"))), "x\r\n\r\ny");
}

} // namespace
