// The program's script host: compile or load by file times, row procedures
// and the program's script commands.
#include "sequence/JXSequencer.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

using jx::sequence::TJXSequencer;

namespace {

// Plays the program's side of the script commands. Messages, jumps and stops go to Log in call
// order; the grid is a flat list with cell (C, R) at R * 2 + C, so (1, 1) is entry 3, "d".
class TFakeCommands : public jx::sequence::ISeqHostCommands {
public:
    QStringList Log;
    QStringList Cells{"a", "b", "c", "d"}; // 2 columns x 2 rows
    void ShowMessage(const QString& T) override { Log << "Msg " + T; }
    // Ids 0 to 5 give the distinct values 10 to 15, any other id 0, so the script can tell two ids
    // apart and sees 0.0 for id 9.
    double GetMeasData(int S) override { return S >= 0 && S <= 5 ? 10.0 + S : 0.0; }
    int ListColCount() override { return 2; }
    int ListRowCount() override { return 2; }
    QString ListCell(int C, int R) override { return Cells[R * 2 + C]; }
    // Takes the indexes as they come: column -1 in row 1 would land on entry 1 and overwrite "b".
    // The unchanged cells in the test show that such a call is stopped before it gets here.
    void SetListCell(int C, int R, const QString& T) override { Cells[R * 2 + C] = T; }
    int ListActRow() override { return 1; }
    void GotoSeqLine(int R) override { Log << QStringLiteral("Goto %1").arg(R); }
    void StopSequence() override { Log << "Stop"; }
};

// A failed ASSERT_TRUE leaves only this function, not the calling test. f closes the file at the
// end of the scope, so the source is complete on disk before a compile reads it.
void WriteSource(const QString& F, const QByteArray& S)
{
    QFile f(F);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(S);
}

// The main program is empty, so whatever is logged comes from Line_1_Before.
const QByteArray Script = "program JXSequence;\r\n\r\n"
                          "procedure Line_1_Before;\r\n"
                          "begin\r\n"
                          "  ShowMessage(GetCells(1, 0));\r\n"
                          "  ShowMessage(GetCells(0, 2));\r\n"
                          "  SetCells(1, 1, 'x');\r\n"
                          "  SetCells(-1, 1, 'y');\r\n"
                          "  SetCells(0, 2, 'z');\r\n"
                          "  if GetMeasData(id_PF) <> GetMeasData(id_DF) then ShowMessage('differ'); end;\r\n"
                          "  if GetMeasData(9) = 0.0 then ShowMessage('none'); end;\r\n"
                          "  GotoSeqLine(ActRow + ColNote);\r\n"
                          "  StopSequence;\r\n"
                          "end;\r\n\r\n"
                          "begin\r\nend.\r\n";

} // namespace

TEST(JXSequencer, CommandsOfTheProgram)
{
    jx::testsupport::TTempDir Dir;
    TFakeCommands C;
    TJXSequencer H(C);
    H.SetSourceFile(Dir.File("doc.seq"));
    EXPECT_EQ(H.CodeFile(), Dir.File("doc.cod"));
    WriteSource(H.SourceFile(), Script);
    ASSERT_TRUE(H.Compile()) << H.Parser().ErrorMsg().toStdString();
    H.Run();
    EXPECT_TRUE(H.ExecProc(QStringLiteral("Line_1_Before")));
    // GetCells(0, 2) lies below the last row and yields an empty text, hence the bare "Msg ". The
    // active row is 1 and the jump goes to 2, so ColNote counts as 1 here.
    EXPECT_EQ(C.Log, QStringList({"Msg b", "Msg ", "Msg differ", "Msg none", "Goto 2", "Stop"}));
    EXPECT_EQ(C.Cells, QStringList({"a", "b", "c", "x"}));
    EXPECT_FALSE(H.ExecProc(QStringLiteral("Line_1_After")));
}

TEST(JXSequencer, CompilesOrLoadsByFileTimes)
{
    jx::testsupport::TTempDir Dir;
    TFakeCommands C;
    TJXSequencer H(C);
    H.SetSourceFile(Dir.File("doc.seq"));
    EXPECT_TRUE(H.IsToCompile()); // no code file
    WriteSource(H.SourceFile(), Script);
    ASSERT_TRUE(H.Compile());
    ASSERT_TRUE(QFileInfo::exists(H.CodeFile()));
    ASSERT_TRUE(QFileInfo::exists(Dir.File("doc.def")));
    EXPECT_FALSE(H.IsToCompile());

    // A second host loads the stored files; the definition file is found
    // whatever the case of its extension.
    ASSERT_TRUE(QFile::rename(Dir.File("doc.def"), Dir.File("doc.DEF")));
    TFakeCommands C2;
    TJXSequencer H2(C2);
    H2.SetSourceFile(H.SourceFile());
    ASSERT_TRUE(H2.LoadCodeFile()) << H2.Parser().ErrorMsg().toStdString();
    EXPECT_TRUE(H2.FileTested());
    EXPECT_TRUE(H2.ExecProc(QStringLiteral("Line_1_Before")));
    // The entry stands in C2: loaded code calls the commands of the host that loaded it, not of
    // the one that compiled it.
    EXPECT_EQ(C2.Log.last(), QStringLiteral("Stop"));

    // A newer source asks for a compilation; a deleted code file too.
    QFile Src(H.SourceFile());
    ASSERT_TRUE(Src.open(QIODevice::ReadWrite));
    // Moves the source 5 s past the code file instead of waiting, so the result does not hang on
    // the file system's time resolution. Qt needs the file open for this, and ReadWrite keeps its
    // content.
    Src.setFileTime(QFileInfo(H.CodeFile()).lastModified().addSecs(5), QFileDevice::FileModificationTime);
    Src.close();
    EXPECT_TRUE(H.IsToCompile());
    QFile::remove(H.CodeFile());
    EXPECT_TRUE(H.IsToCompile());
}

TEST(JXSequencer, ACompileErrorIsReportedAndNoCodeIsWritten)
{
    jx::testsupport::TTempDir Dir;
    TFakeCommands C;
    TJXSequencer H(C);
    H.OnPause = [](int) {};
    H.SetSourceFile(Dir.File("bad.seq"));
    // Unknown is declared nowhere, so the compile fails inside the procedure body.
    WriteSource(H.SourceFile(), "program JXSequence;\r\nprocedure Line_1_Before;\r\nbegin Unknown; end;\r\nbegin\r\nend.\r\n");
    EXPECT_FALSE(H.Compile());
    EXPECT_FALSE(H.FileTested());
    EXPECT_FALSE(QFileInfo::exists(H.CodeFile()));
    EXPECT_FALSE(H.Parser().ErrorMsg().isEmpty());
    EXPECT_FALSE(H.mmSource.Lines.isEmpty());
}

TEST(JXSequencer, CodeOfAnotherVersionIsRefusedAndTheSourceCompiled)
{
    jx::testsupport::TTempDir Dir;
    TFakeCommands C;
    {
        jx::sequence::TSeqParser P("JXSeq 0.9", false);
        jx::sequence::TSeqInterpreter I(0x4FFF, 4096, nullptr);
        P.SetInterpreter(&I);
        TJXSequencer Other(C);
        Other.SetSourceFile(Dir.File("doc.seq"));
        WriteSource(Other.SourceFile(), Script);
        ASSERT_TRUE(Other.Compile());
    }
    // Rewrite the definition file's version text.
    QFile Def(Dir.File("doc.def"));
    ASSERT_TRUE(Def.open(QIODevice::ReadWrite));
    QByteArray B = Def.readAll();
    const int At = B.indexOf("JXSeq 1.0");
    // indexOf returns -1 if the text is absent, and the replacement below needs a real position.
    ASSERT_GE(At, 0);
    // Both texts are 9 bytes long, so nothing behind them shifts, and writing from offset 0 covers
    // the old content exactly without truncating the file.
    B.replace(At, 9, "JXSeq 0.9");
    Def.seek(0);
    Def.write(B);
    Def.close();
    TJXSequencer H(C);
    QStringList Errors;
    H.OnErrorMessage = [&](const QString& T) { Errors << T; };
    H.SetSourceFile(Dir.File("doc.seq"));
    // True although the stored code is refused, since the load falls back to compiling the source;
    // the refusal shows only as the single error message.
    EXPECT_TRUE(H.LoadCodeFile());
    EXPECT_EQ(Errors.size(), 1);
    EXPECT_TRUE(H.FileTested());
}
