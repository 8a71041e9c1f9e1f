// The sequence page at start-up: the grid's place from the settings and a
// test document named on the command line.
#include "SeqPageFixture.h"

#include <QFileInfo>
#include <QSplitter>

using namespace jx::app;
using namespace jx::apptest;

TEST_F(TSeqMachine, TheGridHeightFollowsTheModelFamily)
{
    for (bool Zavra : {true, false}) {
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
        // Within the splitter handle.
        EXPECT_NEAR(Page->Splitter1->sizes().value(0), Zavra ? 184 : 135, 2);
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
