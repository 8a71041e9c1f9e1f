// The sequence page at start-up: the grid's place from the settings and a
// test document named on the command line.
#include "SeqPageFixture.h"

#include <QFileInfo>
#include <QSplitter>

using namespace jx::app;
using namespace jx::apptest;

TEST_F(TSeqMachine, TheGridAndItsPanelArePlacedByTheModelFamily)
{
    struct TCase {
        bool Zavra;
        int PanelTop, PanelHeight, GridTop, GridHeight;
    };
    for (const TCase& C : {TCase{true, 80, 204, 100, 184}, TCase{false, 140, 150, 155, 135}}) {
        const bool Zavra = C.Zavra;
        SCOPED_TRACE(Zavra);
        FW.Bus.UnRegisterAll();
        Page.reset();
        FW.Zavra = Zavra;
        Create();
        Page->resize(800, 700);
        Page->show();
        Pump();
        Page->LoadSettings();
        Pump();
        auto Top = [&](QWidget* W) { return W->mapTo(Page.get(), QPoint(0, 0)).y(); };
        EXPECT_EQ(Top(Page->pnSequence), C.PanelTop);
        EXPECT_EQ(Page->pnSequence->height(), C.PanelHeight);
        EXPECT_EQ(Top(Page->sgSequence), C.GridTop);
        EXPECT_EQ(Page->sgSequence->height(), C.GridHeight);
        // The buttons above the panel are not cut.
        EXPECT_LE(Top(Page->bnTools) + Page->bnTools->height(), C.PanelTop);
        EXPECT_GE(Page->bnTools->height(), Page->bnTools->minimumHeight());
    }
}

TEST_F(TSeqMachine, ADocumentNamedOnTheCommandLineOpensAtStartUp)
{
    // A document of three rows, and the program started with its name.
    SetRows({{" 1 kV", {{4, "a"}}, ""}, {" 2 kV", {{4, "b"}}, ""}, {" 3 kV", {{4, "c"}}, ""}});
    const QString Named = Tmp.File("Transformer T1.xml");
    ASSERT_TRUE(Page->SaveJXDocFile(Named, 0));
    FW.Bus.UnRegisterAll();
    Page.reset();
    FW.Doc.New();
    FW.Doc.SetFileName(QString());

    // Neither a switch nor a name of no file counts.
    FW.Args = {QStringLiteral("/SIM"), Tmp.File("missing.xml"), Named};
    Create();
    Pump();
    EXPECT_TRUE(QFileInfo(Named).isFile()) << Named.toStdString();
    EXPECT_EQ(Page->CmdLineDocName, QFileInfo(Named).absoluteFilePath());
    EXPECT_EQ(QFileInfo(FW.Doc.GetFileName()).absoluteFilePath(), QFileInfo(Named).absoluteFilePath());
    EXPECT_EQ(FW.Doc.JX().GetName(), QStringLiteral("Transformer T1"));
    ASSERT_EQ(Page->sgSequence->RowCount(), 4);
    EXPECT_EQ(Page->sgSequence->Cells(scVoltage, 3), QStringLiteral(" 3 kV"));
    // The file itself is left as it was found.
    jx::document::TQVXML Back;
    ASSERT_TRUE(Back.Load(Named));
    EXPECT_EQ(Back.JX().Sequence().Grid().GetRowCount(), 4);

    // Without a named file the new document stays under the default name.
    FW.Bus.UnRegisterAll();
    Page.reset();
    FW.Args = {QStringLiteral("/SIM")};
    FW.Doc.SetFileName(QString());
    Create();
    Pump();
    EXPECT_TRUE(Page->CmdLineDocName.isEmpty());
    EXPECT_NE(QFileInfo(FW.Doc.GetFileName()).absoluteFilePath(), QFileInfo(Named).absoluteFilePath());
    EXPECT_EQ(Page->sgSequence->RowCount(), 3);
}
