// Tolerance limits on the sequence page offscreen: the limits editor between
// its grids and the document's limit nodes, the page's Edit Limit with OK
// and Cancel, Use As Limit from the measurement list and the limit marks.
#include "KeypadAnswer.h"
#include "SeqPageFixture.h"

#include "foundation/JXConsts.h"
#include "foundation/MathTools.h"
#include "sequence/ui/JXLimits.h"
#include "touchui/ControlSet.h"
#include "views/ViewsServices.h"

#include <QItemSelectionModel>

using namespace jx::app;
using namespace jx::apptest;
using jx::sequence::ui::TJXLimit;
namespace JXConsts = jx::foundation::JXConsts;

namespace {

// Adds a fixed sequence and helpers for the limits editor. The labelled fields are columns 4 and 6
// of row 1 and column 4 of row 2; many tests rely on exactly these three, and on columns 2 and 5
// having no label.
class TSeqLimits : public TSeqMachine {
protected:
    void SetUp() override
    {
        // The base class creates the page first, since SetRows writes into its grid.
        TSeqMachine::SetUp();
        SetRows({{" 5 kV", {{4, " a"}, {6, " b"}}, ""}, {" 10 kV", {{4, " c"}}, ""}});
        // TouchOperation is a global that some tests switch, so its value is kept here and put
        // back in TearDown for the tests that follow.
        OldTouch = jx::touchui::TouchOperation;
    }
    void TearDown() override
    {
        TSeqMachine::TearDown();
        jx::touchui::TouchOperation = OldTouch;
    }
    bool OldTouch = true;
    jx::document::TXMLSequenceType Seq() { return FW.Doc.JX().Sequence(); }
    pugi::xml_node RowNode(int ARow) { return Seq().Grid().GetRowNode(ARow); }
    std::vector<pugi::xml_node> Limits(int ARow, const char* AConn = " UST A")
    {
        return Seq().FindLimits(RowNode(ARow), QString::fromLatin1(AConn));
    }
    static QString A(pugi::xml_node N, const char* AName) { return QString::fromUtf8(N.attribute(AName).value()); }
    void Cursor(int ACol, int ARow)
    {
        // The helper takes column before row like the grid's Cells, while the model's index wants
        // the row first.
        Page->sgSequence->setCurrentIndex(Page->sgSequence->Model().index(ARow, ACol));
    }
    // Opens the editor on the field and runs AWith on it; its result closes it.
    void WithEditor(int ACol, int ARow, const std::function<int(TJXLimit&)>& AWith)
    {
        // The editor opens for the current cell, so the cursor has to be placed before the click.
        Cursor(ACol, ARow);
        Page->OnShowLimitEditor = AWith;
        Page->bnEditLimitsClick();
    }
    void AddNode(int ARow, std::initializer_list<std::pair<const char*, const char*>> AAttrs)
    {
        // The node is written straight into the document in memory, so a test can leave attributes
        // out or store text that the editor itself would not write. Nothing is saved to the file
        // here.
        pugi::xml_node L = RowNode(ARow).append_child("Limit");
        for (const auto& [N, V] : AAttrs)
            L.append_attribute(N).set_value(V);
    }
};

} // namespace

// Shows one relative and one absolute node in the same editor and checks how each attribute turns
// into cell text, then reads the relative one back as absolute bounds.
TEST_F(TSeqLimits, TheEditorShowsStoredNodesRelativeAndAbsolute)
{
    AddNode(1, {{"Connection", " UST A"}, {"MeasItem", "V3"}, {"Value", " 1 nF"}, {"IsRel", "1"},
                {"Att_MinTol", "-10"}, {"Att_MaxTol", "10"}, {"Att_Action", "ok"}, {"Fail_MinTol", "-20"},
                {"Fail_MaxTol", "20"}, {"Fail_Action", "bad"}, {"ConnectionIdx", "0"}, {"MeasItemIdx", "3"},
                {"SIValue", "1E-9"}});
    // Without SIValue the value text is shown as stored; absolute tolerances
    // are shown as the item's display text.
    AddNode(1, {{"Connection", " UST A"}, {"MeasItem", "V5"}, {"Value", "as typed"}, {"IsRel", "0"},
                {"Att_MinTol", "-2E-12"}, {"Att_MaxTol", "x"}});
    // The checks sit inside a callback, so without this flag the test would pass even if the
    // editor did not open.
    bool Ran = false;
    WithEditor(4, 1, [&](TJXLimit& E) {
        Ran = true;
        EXPECT_TRUE(E.lbSeqInfo->text().startsWith(QStringLiteral("Actual Limit Row: 1, Row 1,  5 kV,  50 Hz,  UST A")));
        // The header and one row for each of the two stored nodes.
        EXPECT_EQ(E.sgAttention->RowCount(), 3);
        EXPECT_EQ(E.ItemCaption(E.sgAttention, 1), QStringLiteral("V3"));
        EXPECT_EQ(E.ItemCaption(E.sgFailure, 2), QStringLiteral("V5"));
        EXPECT_EQ(E.sgAttention->Cells(TJXLimit::lcValue, 1), FW.CatalogValueStr("V3", 1e-9));
        EXPECT_EQ(E.sgAttention->Cells(TJXLimit::lcRel, 1), QStringLiteral("Y"));
        EXPECT_EQ(E.sgAttention->Cells(TJXLimit::lcMinTol, 1), QStringLiteral("-10 %"));
        EXPECT_EQ(E.sgFailure->Cells(TJXLimit::lcMaxTol, 1), QStringLiteral("20 %"));
        EXPECT_EQ(E.sgAttention->Cells(TJXLimit::lcAction, 1), QStringLiteral("ok"));
        EXPECT_EQ(E.sgFailure->Cells(TJXLimit::lcAction, 1), QStringLiteral("bad"));
        EXPECT_EQ(E.sgAttention->Cells(TJXLimit::lcValue, 2), QStringLiteral("as typed"));
        EXPECT_EQ(E.sgAttention->Cells(TJXLimit::lcRel, 2), QStringLiteral("N"));
        EXPECT_EQ(E.sgAttention->Cells(TJXLimit::lcMinTol, 2), FW.CatalogValueStr("V5", -2e-12));
        // "x" is no number, so the tolerance appears as an empty cell instead of the stored text.
        EXPECT_EQ(E.sgAttention->Cells(TJXLimit::lcMaxTol, 2), QString());
        return int(jx::platform::mrCancel);
    });
    ASSERT_TRUE(Ran);
    double AttMin, AttMax, FailMin, FailMax;
    QString AA, FA;
    ASSERT_TRUE(Seq().GetLimit(1, " UST A", "V3", AttMin, AttMax, AA, FailMin, FailMax, FA));
    // The percentages apply to the SIValue of 1E-9: minus 10 % gives 0.9E-9, and the failure
    // maximum of plus 20 % gives 1.2E-9.
    EXPECT_NEAR(AttMin, 0.9e-9, 1e-21);
    EXPECT_NEAR(FailMax, 1.2e-9, 1e-21);
}

// Fills one row through both grids, closes with OK and compares the resulting node attribute by
// attribute, including their order, then loads the file again.
TEST_F(TSeqLimits, OkStoresRowsAsNodesInTheDocumentedOrder)
{
    WithEditor(4, 1, [&](TJXLimit& E) {
        // A field without limits: one empty row, which stores nothing.
        EXPECT_EQ(E.sgAttention->RowCount(), 2);
        E.DataToXML(RowNode(1), E.GetConnection());
        EXPECT_TRUE(Limits(1).empty());
        // The last argument is the position in the catalogue: 7 gives the item V7 and is stored as
        // MeasItemIdx.
        E.ChooseItem(E.sgAttention, 1, 7);
        // The ATTENTION value goes over to the PASS grid when that is empty.
        E.sgFailure->SetCells(TJXLimit::lcValue, 1, QStringLiteral(" 100 pF"));
        E.sgAttention->SetCells(TJXLimit::lcMinTol, 1, QStringLiteral(" -20 pF"));
        // Text that is no number is stored as an empty tolerance, as the check of Att_MaxTol
        // shows.
        E.sgAttention->SetCells(TJXLimit::lcMaxTol, 1, QStringLiteral("nothing"));
        // The row is absolute, yet the percent text is stored as the bare number -5 and IsRel
        // stays 0; the sign in the text does not switch the mode.
        E.sgFailure->SetCells(TJXLimit::lcMinTol, 1, QStringLiteral(" -5 %"));
        E.sgFailure->SetCells(TJXLimit::lcAction, 1, QStringLiteral("call"));
        return int(jx::platform::mrOk);
    });
    const auto L = Limits(1);
    ASSERT_EQ(L.size(), 1u);
    QStringList Names;
    // Walking the attributes in document order lets the comparison below catch a changed order as
    // well as a missing or extra name.
    for (pugi::xml_attribute At = L[0].first_attribute(); At; At = At.next_attribute())
        Names << QString::fromLatin1(At.name());
    EXPECT_EQ(Names, QStringList({"Connection", "MeasItem", "Value", "IsRel", "Att_MinTol", "Att_MaxTol", "Att_Action",
                                  "Fail_MinTol", "Fail_MaxTol", "Fail_Action", "ConnectionIdx", "MeasItemIdx",
                                  "SIValue"}));
    EXPECT_EQ(A(L[0], "Connection"), QStringLiteral(" UST A"));
    EXPECT_EQ(A(L[0], "MeasItem"), QStringLiteral("V7"));
    EXPECT_EQ(A(L[0], "Value"), QStringLiteral(" 100 pF"));
    EXPECT_EQ(A(L[0], "IsRel"), QStringLiteral("0"));
    // Absolute tolerances are stored in base units without a unit text: -20 pF becomes -2E-11,
    // just as the value of 100 pF gives an SIValue of 1E-10.
    EXPECT_EQ(A(L[0], "Att_MinTol"), QStringLiteral("-2E-11"));
    EXPECT_EQ(A(L[0], "Att_MaxTol"), QString());
    EXPECT_EQ(A(L[0], "Fail_MinTol"), QStringLiteral("-5"));
    EXPECT_EQ(A(L[0], "Fail_Action"), QStringLiteral("call"));
    EXPECT_EQ(A(L[0], "ConnectionIdx"), QStringLiteral("0"));
    EXPECT_EQ(A(L[0], "MeasItemIdx"), QStringLiteral("7"));
    EXPECT_EQ(A(L[0], "SIValue"), QStringLiteral("1E-10"));
    // Stored into the document file, not only in memory.
    jx::document::TQVXML Back;
    // A second document object reads the file, so the limit must have reached the disk.
    ASSERT_TRUE(Back.Load(FW.Doc.GetFileName()));
    EXPECT_EQ(Back.JX().Sequence().GetLimitCount(" UST A", 1, QString()), 1);
}

TEST_F(TSeqLimits, ADeletedRowLeavesOneNodeUpdatedInPlace)
{
    // Both nodes carry an attribute that the editor does not know, which makes it visible later
    // whether a node was edited or built anew.
    for (const char* Item : {"V1", "V2"})
        AddNode(1, {{"Connection", " UST A"}, {"MeasItem", Item}, {"Value", " 1 nF"}, {"IsRel", "0"},
                    {"Att_MinTol", ""}, {"Att_MaxTol", ""}, {"Att_Action", ""}, {"Fail_MinTol", ""},
                    {"Fail_MaxTol", ""}, {"Fail_Action", ""}, {"ConnectionIdx", "0"}, {"MeasItemIdx", "1"},
                    {"Extra", "kept"}});
    WithEditor(4, 1, [&](TJXLimit& E) {
        // Deleting works on the cursor row, here row 1 with V1.
        E.sgAttention->setCurrentIndex(E.sgAttention->Model().index(1, 1));
        E.bnDeleteClick();
        EXPECT_EQ(E.sgAttention->RowCount(), 2);
        // The delete was made in the ATTENTION grid, but the other grid has lost the same row: the
        // two are kept in step, row by row.
        EXPECT_EQ(E.ItemCaption(E.sgFailure, 1), QStringLiteral("V2"));
        return int(jx::platform::mrOk);
    });
    const auto L = Limits(1);
    ASSERT_EQ(L.size(), 1u);
    EXPECT_EQ(A(L[0], "MeasItem"), QStringLiteral("V2"));
    // Updated by name in place: what the node carried besides stays.
    EXPECT_EQ(A(L[0], "Extra"), QStringLiteral("kept"));
}

// Switches a row from absolute to relative and back, and checks that the tolerances are
// recalculated so that the band itself stays the same.
TEST_F(TSeqLimits, RelativeToReferenceConvertsTheTolerances)
{
    WithEditor(4, 1, [&](TJXLimit& E) {
        auto& G = *E.sgAttention;
        // With a reference of 100 pF a tolerance of 5 pF is 5 / 100 = 5 %, so the figure stays the
        // same and just the unit changes.
        G.SetCells(TJXLimit::lcValue, 1, QStringLiteral(" 100 pF"));
        G.SetCells(TJXLimit::lcRel, 1, QStringLiteral("N"));
        G.SetCells(TJXLimit::lcMinTol, 1, QStringLiteral(" -5 pF"));
        G.SetCells(TJXLimit::lcMaxTol, 1, QStringLiteral(" 5 pF"));
        G.setCurrentIndex(G.Model().index(1, TJXLimit::lcMinTol));
        // Cells were set directly, so the switch has to be brought in line with the cursor row;
        // "N" gives state 0.
        E.SetGridValues(true);
        EXPECT_TRUE(E.bnRelative->isEnabled());
        EXPECT_EQ(E.bnRelative->State(), 0);
        // The click handler acts on the state the switch already has, so the state is set before
        // the call.
        E.bnRelative->SetState(1);
        E.bnRelativeClick();
        EXPECT_EQ(G.Cells(TJXLimit::lcRel, 1), QStringLiteral("Y"));
        // Both grids describe the same limit with a single IsRel, so the mode changes in the other
        // grid too.
        EXPECT_EQ(E.sgFailure->Cells(TJXLimit::lcRel, 1), QStringLiteral("Y"));
        EXPECT_EQ(G.Cells(TJXLimit::lcMinTol, 1), QStringLiteral("-5 %"));
        EXPECT_EQ(G.Cells(TJXLimit::lcMaxTol, 1), QStringLiteral("5 %"));
        E.bnRelative->SetState(0);
        E.bnRelativeClick();
        EXPECT_EQ(G.Cells(TJXLimit::lcMinTol, 1), QStringLiteral("-5 pF"));
        EXPECT_EQ(G.Cells(TJXLimit::lcMaxTol, 1), QStringLiteral("5 pF"));
        // A value of 0 forces absolute and disables the switch.
        G.SetCells(TJXLimit::lcValue, 1, QStringLiteral(" 0 F"));
        G.SetCells(TJXLimit::lcRel, 1, QStringLiteral("Y"));
        E.SetGridValues(false);
        EXPECT_FALSE(E.bnRelative->isEnabled());
        EXPECT_EQ(G.Cells(TJXLimit::lcRel, 1), QStringLiteral("N"));
        return int(jx::platform::mrCancel);
    });
}

// Goes through the columns of one row: numbers come from the keypad, the relative column answers
// with a message, and the action text comes from a text query or the on-screen keyboard, depending
// on TouchOperation.
TEST_F(TSeqLimits, EditOpensTheKeypadAndWritesTheCellAtOnce)
{
    using jx::touchui::TNumInputForm;
    WithEditor(4, 1, [&](TJXLimit& E) {
        auto& G = *E.sgAttention;
        struct TCase {
            int Col;
            std::initializer_list<const char*> Keys; // none: no keypad
            const char* Cell;                          // nullptr: unchanged, a message instead
            const char* Shown;                         // the keypad's unit
        };
        // The prefix key is part of the entry: 1, 5, 0 and pico give " 150 pF", and 3 with a
        // changed sign gives " -3 pF". The cancelled 9 leaves its cell empty.
        for (const TCase& C : {TCase{TJXLimit::lcValue, {"pn1", "pn5", "pn0", "pnPico", "pnOK"}, " 150 pF", "F"},
                               TCase{TJXLimit::lcMinTol, {"pn3", "pnChangeSign", "pnPico", "pnOK"}, " -3 pF", "F"},
                               TCase{TJXLimit::lcMaxTol, {"pn9", "pnCancel"}, "", "F"},
                               TCase{TJXLimit::lcRel, {}, nullptr, ""}}) {
            SCOPED_TRACE(C.Col);
            // Earlier messages are dropped, so that the last question belongs to this column.
            Ui.Clear();
            const QString Before = G.Cells(C.Col, 1);
            bool Opened = false;
            // The answer is arranged before the click, because the form is modal and must be
            // operated while the click is still running.
            if (C.Keys.size())
                OnModalForm<TNumInputForm>([&](TNumInputForm* F) {
                    // The assignment inside the condition is intended: it records that the keypad
                    // came up and keeps TapKeys away from a null form.
                    if ((Opened = F != nullptr))
                        EXPECT_TRUE(TapKeys(F, C.Keys));
                });
            G.setCurrentIndex(G.Model().index(1, C.Col));
            E.bnEditLimitClick();
            EXPECT_EQ(Opened, C.Keys.size() > 0);
            if (C.Cell) {
                EXPECT_EQ(G.Cells(C.Col, 1), QString::fromLatin1(C.Cell));
            } else {
                EXPECT_EQ(G.Cells(C.Col, 1), Before);
                EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SErrRelToRef());
            }
        }
        // The value went into the document at once.
        EXPECT_EQ(Limits(1).size(), 1u);
        // EXPECT does not end the test, so the list is checked again before its first element is
        // used.
        if (!Limits(1).empty())
            EXPECT_EQ(A(Limits(1)[0], "Att_MinTol"), QStringLiteral("-3E-12"));
        // A relative row edits its tolerances in percent.
        G.SetCells(TJXLimit::lcRel, 1, QStringLiteral("Y"));
        // No prefix is tapped, as the row is relative now and the entry is taken as percent: 7
        // with a changed sign becomes " -7 %".
        OnModalForm<TNumInputForm>([&](TNumInputForm* F) { EXPECT_TRUE(TapKeys(F, {"pn7", "pnChangeSign", "pnOK"})); });
        G.setCurrentIndex(G.Model().index(1, TJXLimit::lcMaxTol));
        E.bnEditLimitClick();
        EXPECT_EQ(G.Cells(TJXLimit::lcMaxTol, 1), QStringLiteral(" -7 %"));
        // The action text: a text query in standard operation ...
        jx::touchui::TouchOperation = false;
        Ui.QueueText(QStringLiteral("Call service"));
        G.setCurrentIndex(G.Model().index(1, TJXLimit::lcAction));
        E.bnEditLimitClick();
        EXPECT_EQ(G.Cells(TJXLimit::lcAction, 1), QStringLiteral("Call service"));
        // ... and the on-screen keyboard in touch operation.
        jx::touchui::TouchOperation = true;
        OnModalForm<jx::touchui::TAscInputForm>([&](jx::touchui::TAscInputForm* K) {
            ASSERT_NE(K, nullptr);
            // The keyboard opens with the present cell text, so an edit continues from the earlier
            // entry.
            EXPECT_EQ(K->edText->text(), QStringLiteral("Call service"));
            K->edText->setText(QStringLiteral("Call the service"));
            K->Key(QStringLiteral("pnOK"))->Click();
        });
        G.setCurrentIndex(G.Model().index(1, TJXLimit::lcAction));
        E.bnEditLimitClick();
        EXPECT_EQ(G.Cells(TJXLimit::lcAction, 1), QStringLiteral("Call the service"));
        return int(jx::platform::mrOk);
    });
    const auto L = Limits(1);
    ASSERT_EQ(L.size(), 1u);
    // The percent figure is stored as typed, not converted to base units like Att_MinTol before
    // it.
    EXPECT_EQ(A(L[0], "Att_MaxTol"), QStringLiteral("-7"));
    EXPECT_EQ(A(L[0], "Att_Action"), QStringLiteral("Call the service"));
}

TEST_F(TSeqLimits, HelpButtonOpensTheHelpOfItsIndex)
{
    QList<int> Contexts;
    jx::foundation::SetHelpHandler([&](int AContext) { Contexts << AContext; });
    WithEditor(4, 1, [&](TJXLimit& E) {
        E.show();
        E.bnHelp->Click();
        E.hide();
        return int(jx::platform::mrCancel);
    });
    // The handler is global and refers to the local list, so it is removed before that list goes
    // out of scope.
    jx::foundation::SetHelpHandler({});
    EXPECT_EQ(Contexts, QList<int>{jx::foundation::GetHelpContext(3)});
}

// The preview of one limit (value v, relative bands of 10 % and 20 %) in the chart's scale.
static void CheckPreview(const TJXLimit::TPreviewSeries& P, double AMult, double AShown, const char* AAxeUnit)
{
    EXPECT_DOUBLE_EQ(P.YMultiplier, AMult);
    EXPECT_EQ(P.YAxeUnit, QString::fromUtf8(AAxeUnit));
    ASSERT_EQ(P.Data.size(), 1);
    // The shown values run from 3 to 500, so the allowed error grows with them instead of being
    // one fixed number.
    const double Eps = AShown * 1e-9;
    EXPECT_NEAR(P.Data[0].y(), AShown, Eps);
    // The bands reach both ends at their own height (ATTENTION maximum 1.2 v);
    // the range lies 30 % beyond the outer bands.
    ASSERT_FALSE(P.AttentionMax.isEmpty());
    // The upper edge of the ATTENTION area is the failure tolerance of 20 %, not the attention
    // tolerance of 10 %, hence 1.2 times the value.
    EXPECT_NEAR(P.AttentionMax.first().y(), 1.2 * AShown, Eps);
    EXPECT_NEAR(P.AttentionMax.last().y(), 1.2 * AShown, Eps);
    // The outer bands reach from 0.8 v to 1.2 v, a span of 0.4 v. 30 % of that is 0.12 v, added
    // above for 1.32 v and taken off below for 0.68 v.
    EXPECT_NEAR(P.YMax, 1.32 * AShown, Eps);
    EXPECT_NEAR(P.YMin, 0.68 * AShown, Eps);
}

TEST_F(TSeqLimits, PreviewScalesTheValuesByTheirUnit)
{
    struct TCase {
        const char* Value;
        const char* SI;
        double Mult, Shown;
        const char* AxeUnit;
    };
    // The multiplier leads from the base unit to the shown one: 1E-10 times 1E12 is 100 for pF,
    // and 12000 times 1E-3 is 12 for kV. Without a unit in the text the axis has no unit either.
    for (const TCase& C : {TCase{" 100 pF", "1E-10", 1e12, 100, "[pF]"}, TCase{" 12 kV", "12000", 1e-3, 12, "[kV]"},
                           TCase{" 500 V", "500", 1, 500, "[V]"}, TCase{" 5 %", "5", 1, 5, "[%]"},
                           TCase{" 3", "3", 1, 3, ""}}) {
        SCOPED_TRACE(C.Value);
        // The limit of the previous round is removed first. The first child is fetched anew each
        // time, because a removed node cannot be used to reach the next one.
        for (pugi::xml_node L; (L = RowNode(1).child("Limit"));)
            RowNode(1).remove_child(L);
        AddNode(1, {{"Connection", " UST A"}, {"MeasItem", "V1"}, {"Value", C.Value}, {"IsRel", "1"},
                    {"Att_MinTol", "-10"}, {"Att_MaxTol", "10"}, {"Att_Action", ""}, {"Fail_MinTol", "-20"},
                    {"Fail_MaxTol", "20"}, {"Fail_Action", ""}, {"ConnectionIdx", "0"}, {"MeasItemIdx", "1"},
                    {"SIValue", C.SI}});
        WithEditor(4, 1, [&](TJXLimit& E) {
            // The preview is calculated by this call, so it comes before Preview is read.
            E.DispLimiters();
            CheckPreview(E.Preview(), C.Mult, C.Shown, C.AxeUnit);
            return int(jx::platform::mrCancel);
        });
    }
}

TEST_F(TSeqLimits, AddStopsAtTheCatalogueSizeAndDeleteReleasesIt)
{
    WithEditor(4, 1, [&](TJXLimit& E) {
        // The bound of 40 ends the loop even if the button stays enabled; the row count below then
        // tells the two cases apart.
        for (int i = 0; i < 40 && E.bnAdd->isEnabled(); ++i)
            E.bnAddClick();
        EXPECT_EQ(E.sgAttention->RowCount(), FW.CatalogCount() + 1);
        EXPECT_FALSE(E.bnAdd->isEnabled());
        // The n-th added row proposes the n-th entry.
        EXPECT_EQ(E.ItemCaption(E.sgAttention, 3), QStringLiteral("V2"));
        E.sgAttention->setCurrentIndex(E.sgAttention->Model().index(2, 1));
        E.bnDeleteClick();
        EXPECT_TRUE(E.bnAdd->isEnabled());
        // One row fewer than the full size of catalogue plus header, seen in the other grid as
        // well.
        EXPECT_EQ(E.sgFailure->RowCount(), FW.CatalogCount());
        // Row 2 was deleted, so V2 has moved up from row 3.
        EXPECT_EQ(E.ItemCaption(E.sgFailure, 2), QStringLiteral("V2"));
        return int(jx::platform::mrCancel);
    });
}

// Covers the two refusals, outside the label columns and on a field without a label, and then the
// way back: changes made while the editor is open are undone by Cancel.
TEST_F(TSeqLimits, OpeningNeedsALabelledFieldAndCancelRestoresTheLimits)
{
    int Opened = 0;
    // The comma expression counts the call and then returns the cancel result, so Opened tells
    // whether the editor ran at all.
    auto Count = [&](TJXLimit&) { return ++Opened, int(jx::platform::mrCancel); };
    WithEditor(2, 1, Count);
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SErrSetLimits());
    WithEditor(5, 1, Count);
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SErrNoFieldLabel());
    EXPECT_EQ(Opened, 0);

    Seq().AddLimit(1, " UST A", "V1", " 1 nF", false, 0, 1, 1e-9);
    WithEditor(4, 1, [&](TJXLimit& E) {
        // The measurement is held while the editor is open and must be released after closing,
        // also on Cancel.
        EXPECT_TRUE(FW.MeasStopped);
        // Choosing another item writes into the document at once ...
        E.ChooseItem(E.sgAttention, 1, 9);
        EXPECT_EQ(A(Limits(1)[0], "MeasItem"), QStringLiteral("V9"));
        return int(jx::platform::mrCancel);
    });
    // ... and Cancel gives back what was there.
    EXPECT_FALSE(FW.MeasStopped);
    // Cancel has to bring back the same number of nodes as well as the old item, and the size is
    // asserted because the next line indexes the list.
    ASSERT_EQ(Limits(1).size(), 1u);
    EXPECT_EQ(A(Limits(1)[0], "MeasItem"), QStringLiteral("V1"));
}

// Walks from the first labelled field to the last and one step back, while the editor follows with
// the connection and the limits of each field.
TEST_F(TSeqLimits, NextAndPreviousWalkTheLabelledFields)
{
    Seq().AddLimit(2, " UST A", "V4", " 2 nF", false, 0, 4, 2e-9);
    WithEditor(4, 1, [&](TJXLimit& E) {
        E.FormShow();
        EXPECT_TRUE(E.bnNext->isEnabled());
        // Column 4 of row 1 is the first labelled field, so there is nothing to go back to.
        EXPECT_FALSE(E.bnPrev->isEnabled());
        E.bnNextClick();
        // Column 5 has no label and is skipped.
        EXPECT_EQ(Page->sgSequence->Col(), 6);
        EXPECT_EQ(E.GetConnection(), QStringLiteral(" UST A&B"));
        E.bnNextClick();
        // Row 1 has no further label, so the walk goes on at the first labelled column of row 2.
        EXPECT_EQ(Page->sgSequence->Row(), 2);
        EXPECT_EQ(Page->sgSequence->Col(), 4);
        EXPECT_EQ(E.ItemCaption(E.sgAttention, 1), QStringLiteral("V4"));
        EXPECT_FALSE(E.bnNext->isEnabled());
        // Only row 2 has limits of the item: the preview spans it by 0.55.
        EXPECT_DOUBLE_EQ(E.Preview().XMin, 1.45);
        EXPECT_DOUBLE_EQ(E.Preview().XMax, 2.55);
        E.bnPrevClick();
        EXPECT_EQ(Page->sgSequence->Col(), 6);
        EXPECT_TRUE(E.bnNext->isEnabled());
        return int(jx::platform::mrOk);
    });
}

TEST_F(TSeqLimits, ApplyToAllWritesTheBandIntoEveryLimitOfTheItem)
{
    WithEditor(4, 1, [&](TJXLimit& E) {
        auto& G = *E.sgAttention;
        E.ChooseItem(&G, 1, 2);
        G.SetCells(TJXLimit::lcValue, 1, QStringLiteral(" 1 nF"));
        G.SetCells(TJXLimit::lcMinTol, 1, QStringLiteral(" -1 pF"));
        G.SetCells(TJXLimit::lcMaxTol, 1, QStringLiteral(" 2 pF"));
        G.SetCells(TJXLimit::lcAction, 1, QStringLiteral("check"));
        // The button applies the limit of the cursor row, so the cursor must stand on the row just
        // filled.
        G.setCurrentIndex(G.Model().index(1, 1));
        // The click asks twice before it returns, so both answers are queued beforehand, in the
        // order of the questions.
        Ui.QueueResult(jx::platform::mrOk);
        Ui.QueueResult(jx::platform::mrYes);
        E.bnApplyToAllClick();
        return int(jx::platform::mrOk);
    });
    const auto Q = Ui.Questions();
    ASSERT_GE(Q.size(), 2);
    EXPECT_TRUE(Q[0].Text.contains(QStringLiteral("V2")));
    EXPECT_TRUE(Q[0].Text.contains(QStringLiteral("'Pass'")));
    // Every labelled field of every row got the item with the band.
    for (const auto& [Row, Conn] : {std::pair{1, " UST A"}, std::pair{1, " UST A&B"}, std::pair{2, " UST A"}}) {
        SCOPED_TRACE(Conn);
        double AttMin, AttMax, FailMin, FailMax;
        QString AA, FA;
        ASSERT_TRUE(Seq().GetLimit(Row, Conn, "V2", AttMin, AttMax, AA, FailMin, FailMax, FA));
        // The band is absolute around 1 nF: less 1 pF gives 0.999 nF and plus 2 pF gives 1.002 nF.
        EXPECT_NEAR(AttMin, 0.999e-9, 1e-20);
        EXPECT_NEAR(AttMax, 1.002e-9, 1e-20);
        EXPECT_EQ(AA, QStringLiteral("check"));
    }
}

// Copies a block of list results into the sequence's limits, starting at the cursor field and
// moving on to the next labelled field with each list row. Row number and connection of both sides
// have to agree.
TEST_F(TSeqLimits, UseAsLimitCopiesListValuesFieldByField)
{
    auto& L = *Page->ML->sgMeasData;
    L.SetColCount(6);
    L.SetRowCount(4);
    L.SetCells(3, 0, QStringLiteral("Conn"));
    L.SetCells(4, 0, QStringLiteral("V12"));
    L.SetCells(5, 0, QStringLiteral("V13"));
    // These names lack the leading blank that the sequence's own connections have. The limits are
    // found below under either spelling.
    const char* const Conns[] = {"UST A", "UST A&B", "UST A"};
    for (int r = 1; r <= 3; ++r) {
        L.SetCells(0, r, QString::number(r));
        // List rows 1 and 2 belong to sequence row 1 and list row 3 to row 2, which matches the
        // order of the three labelled fields.
        L.SetCells(1, r, QString::number(r == 3 ? 2 : 1));
        L.SetCells(3, r, QString::fromLatin1(Conns[r - 1]));
        L.SetCells(4, r, QStringLiteral(" %1 nF").arg(r));
        L.SetCells(5, r, QStringLiteral(" 0.%1 nF").arg(r));
    }
    auto Select = [&](int ATop, int ABottom) {
        // Columns 4 and 5 are the two result columns, so each selected row offers a V12 and a V13
        // value.
        L.selectionModel()->select(QItemSelection(L.Model().index(ATop, 4), L.Model().index(ABottom, 5)),
                                   QItemSelectionModel::ClearAndSelect);
    };
    // Without a selection, and from outside the label columns.
    L.selectionModel()->clearSelection();
    Cursor(4, 1);
    Page->acUseAsLimitExecute();
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SErrLimitRange());
    Select(1, 3);
    Cursor(2, 1);
    Page->acUseAsLimitExecute();
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SErrSetStartPosition());
    // Neither refused attempt may leave a limit behind.
    EXPECT_TRUE(Limits(1).empty());

    Cursor(4, 1);
    Page->acUseAsLimitExecute();
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SDone());
    // Two limits in each field, one per selected result column.
    EXPECT_EQ(Seq().GetLimitCount("UST A", 1, QString()), 2);
    EXPECT_EQ(Seq().GetLimitCount("UST A&B", 1, QString()), 2);
    EXPECT_EQ(Seq().GetLimitCount("UST A", 2, QString()), 2);
    ASSERT_FALSE(Limits(2).empty());
    EXPECT_EQ(A(Limits(2)[0], "Value"), QStringLiteral(" 3 nF"));
    // The index follows from the header V12, not from the column's position in the list.
    EXPECT_EQ(A(Limits(2)[0], "MeasItemIdx"), QStringLiteral("12"));
    EXPECT_EQ(A(Limits(2)[0], "IsRel"), QStringLiteral("0"));

    // A list row whose connection is not the next field's stops there.
    L.SetCells(3, 2, QStringLiteral("GST A&B"));
    Select(1, 3);
    Cursor(4, 1);
    Page->acUseAsLimitExecute();
    EXPECT_TRUE(Ui.LastQuestion().Text.startsWith(QStringLiteral("Measuring data and Sequence data are not")));
    EXPECT_TRUE(Ui.LastQuestion().Text.contains(QStringLiteral("MeasData [2, Conn] : GST A&B")));
}

// Checks the marks of the page grid, which depend on stored limits, and the state of a list cell,
// which compares its value with the bands of the matching sequence row, connection and item.
TEST_F(TSeqLimits, MarksShowFieldsWithLimitsAndListResultsOutsideTheBands)
{
    Seq().AddLimit(1, " UST A", "V2", " 1 nF", false, 0, 2, 1e-9);
    // The narrow band is 10 pF around 1 nF, 0.99 to 1.01 nF; the call with true sets the wide one
    // of 100 pF, 0.9 to 1.1 nF.
    Seq().SetLimitTolerances(false, "V2", false, "-1E-11", "1E-11", "", "");
    Seq().SetLimitTolerances(true, "V2", false, "-1E-10", "1E-10", "", "");
    EXPECT_TRUE(Page->HasLimitMark(4, 1));
    EXPECT_FALSE(Page->HasLimitMark(6, 1));
    EXPECT_FALSE(Page->HasLimitMark(4, 2));
    auto& L = *Page->ML->sgMeasData;
    L.SetColCount(5);
    L.SetRowCount(2);
    L.SetCells(3, 0, QStringLiteral("Conn"));
    L.SetCells(4, 0, QStringLiteral("V2"));
    // The sequence row is followed by a label here, and the result must still be matched to row 1.
    L.SetCells(1, 1, QStringLiteral("1 a"));
    L.SetCells(3, 1, QStringLiteral(" UST A"));
    struct TCase {
        const char* Value;
        int State;
    };
    // 1.005 nF lies inside both bands, 1.05 nF leaves the narrow one for state 1, and 1.2 nF
    // leaves both for state 2. A blank cell has no value to judge and gives 0.
    for (const TCase& C : {TCase{" 1.005 nF", 0}, TCase{" 1.05 nF", 1}, TCase{" 1.2 nF", 2}, TCase{" ", 0}}) {
        SCOPED_TRACE(C.Value);
        L.SetCells(4, 1, QString::fromLatin1(C.Value));
        EXPECT_EQ(Page->ListLimitState(4, 1), C.State);
    }
    // The page grid draws without trouble with its marks.
    Page->resize(800, 600);
    Page->show();
    // Rendering into an image runs the paint code with a mark present; the picture itself is not
    // compared.
    QImage Img(Page->size(), QImage::Format_ARGB32);
    Page->render(&Img);
}

TEST_F(TSeqLimits, TheListToolsOfferUseAsLimit)
{
    const auto* B = Page->ML->bnTools;
    EXPECT_EQ(B->GetCaptionOf(10), QStringLiteral("Use as Limit"));
    EXPECT_TRUE(Page->ML->acUseAsLimit->isVisible());
    Page->ML->sgMeasData->selectionModel()->clearSelection();
    // The tool number is the one whose caption was checked above. With the selection cleared, the
    // message about the range shows that the command got as far as the page.
    Page->RunListTool(10);
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SErrLimitRange());
}
