// The shared base module: grid and edit actions, unit texts, translated texts.
#include "touchui/QVOXBase.h"

#include "foundation/StrTools.h"
#include "platform/IniFile.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "touchui/AscEdit.h"
#include "touchui/FStringGrid.h"
#include "touchui/NumEdit.h"
#include "touchui/QVConsts.h"

#include <QApplication>
#include <QClipboard>
#include <gtest/gtest.h>

using namespace jx::touchui;

namespace {

void Fill(TFStringGrid& G)
{
    G.SetColCount(2);
    G.SetRowCount(5);
    for (int r = 1; r < 5; ++r)
        G.SetCells(0, r, QString::number(r));
}

} // namespace

TEST(TQVOXBase, GridDeleteAsksByTheSelection)
{
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride O(Ui);
    TQVOXBase B;
    TFStringGrid G;
    Fill(G);
    G.show();
    B.ActiveControl = [&G]() -> QWidget* { return &G; };

    G.SetRow(2);
    G.selectRow(2);
    Ui.QueueResult(jx::platform::mrCancel);
    B.acSGtDelete->trigger();
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Delete Row?"));
    EXPECT_EQ(G.RowCount(), 5);
    Ui.QueueResult(jx::platform::mrOk);
    B.acSGtDelete->trigger();
    EXPECT_EQ(G.RowCount(), 4);
    EXPECT_EQ(G.Cells(0, 2), QStringLiteral("3"));

    G.selectionModel()->select(QItemSelection(G.Model().index(1, 0), G.Model().index(3, 1)),
                               QItemSelectionModel::ClearAndSelect);
    Ui.QueueResult(jx::platform::mrOk);
    B.acSGtDelete->trigger();
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Delete all selected records?"));
    EXPECT_EQ(G.RowCount(), 2); // header and the blank row kept for data
    EXPECT_TRUE(G.Modified());
}

TEST(TQVOXBase, EditActionsOnTheActiveEdit)
{
    TQVOXBase B;
    TAscEdit E;
    B.ActiveControl = [&E]() -> QWidget* { return &E; };
    QApplication::clipboard()->setText("abc");
    B.EditPaste1->trigger();
    EXPECT_EQ(E.text(), QStringLiteral("abc"));
    B.acLockEntry->trigger();
    EXPECT_TRUE(E.isReadOnly());
    B.acNoInsert->trigger();
    EXPECT_EQ(E.InsertMode(), imNoInsert);
    EXPECT_TRUE(B.acNoInsert->isChecked());
    // Another kind of control: nothing happens.
    QWidget Other;
    B.ActiveControl = [&Other]() -> QWidget* { return &Other; };
    B.EditPaste1->trigger();
    B.acSGtDelete->trigger();
}

TEST(TSIConversion, UnitTexts)
{
    TSIConversion C;
    EXPECT_EQ(C.Count(), 23);
    EXPECT_EQ(C.SIUnit(0), QStringLiteral("V"));
    EXPECT_EQ(C.SIUnit(15), QStringLiteral("\u03a9"));
    EXPECT_EQ(C.SIUnit(22), QStringLiteral("hPa"));
    EXPECT_EQ(C.SIUnit(23), QString());
    EXPECT_EQ(C.SIToStr(2500, 0, 2), QStringLiteral("2.5 kV"));
    EXPECT_EQ(C.SIToStr(2500, 99, 2), QStringLiteral("2.5 k"));
    EXPECT_DOUBLE_EQ(C.StrToSI("3.3 kV", 0, -1), 3300);
    EXPECT_DOUBLE_EQ(C.StrToSI("none", 0, -1), -1);
}

TEST(TQVOXBase, TranslatedPrefixLettersReachTheNumberHelpers)
{
    TQVOXBase B;
    B.SetLM([](const QString& Section, const QString& Key, const QString& Default) {
        EXPECT_EQ(Section, QStringLiteral("QVConsts"));
        if (Key == QStringLiteral("SSIUnitKilo"))
            return QStringLiteral("K");
        if (Key == QStringLiteral("SDeleteRecordQuestion"))
            return QStringLiteral("Zeile l\u00f6schen?");
        return Default;
    });
    EXPECT_EQ(SDeleteRecordQuestion, QStringLiteral("Zeile l\u00f6schen?"));
    TNumEdit E;
    E.SetUnitStr("V");
    EXPECT_EQ(E.FormatValue(2000, true), QStringLiteral("2 KV"));
    ResetQVConsts();
    jx::foundation::ResetSIPrefixTable();
    SIConversion().SetSIUnits();
    EXPECT_EQ(SDeleteRecordQuestion, QStringLiteral("Delete Row?"));
}

TEST(TFStringGrid, DefaultColumnWidthsInTheIniFile)
{
    jx::testsupport::TTempDir Dir;
    TFStringGrid G;
    G.SetName("sgResults");
    G.IniFileName = Dir.File("JX6105a.cfg");
    G.SetColCount(3);
    G.SetColWidths(0, 40);
    G.SetColWidths(1, -1);
    G.SetColWidths(2, 90);
    ASSERT_TRUE(G.StoreDefaultColWidths());
    jx::platform::TMemIniFile Ini(G.IniFileName);
    EXPECT_EQ(Ini.ReadString("sgResults", "ColWidths", ""), QStringLiteral("40;-1;90"));
    TFStringGrid H;
    H.SetName("sgResults");
    H.IniFileName = G.IniFileName;
    H.SetColCount(3);
    H.LoadDefaultColWidths();
    EXPECT_EQ(H.ColWidths(1), -1);
    EXPECT_TRUE(H.isColumnHidden(1));
    EXPECT_GT(H.ColWidths(2), 0);
}
