// The sequence page's document work: the store options and their files,
// the CSV companion, a document without a name, failed stores and loads.
#include "SeqPageFixture.h"

#include "foundation/JXConsts.h"
#include "platform/DelphiFormat.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>

using namespace jx::app;
using namespace jx::apptest;

namespace {

class TSeqDocument : public TSeqMachine {
protected:
    QString DocFile() const { return FW.Doc.GetFileName(); }
    bool Exists(const QString& ASuffix) const { return QFileInfo::exists(Base() + ASuffix); }
    QString Base() const
    {
        const QFileInfo F(DocFile());
        // completeBaseName drops just the last suffix, so "a.b.xml" gives "a.b" and the companion
        // suffixes can be appended to it.
        return F.path() + "/" + F.completeBaseName();
    }
};

} // namespace

// Runs one store per option and compares the files it leaves. In the table, bit 1 adds the CSV
// file and bit 8 suppresses both the .xml.save copy and the backup; option 9 combines the two, and
// 16 gives the same files as 0.
TEST_F(TSeqDocument, StoreOptionsAndTheirFiles)
{
    const struct {
        int Option;
        bool Csv, Save;
    } Cases[] = {{0, false, true}, {1, true, true}, {8, false, false}, {9, true, false}, {16, false, true}};
    for (const auto& C : Cases) {
        // Each round starts without the four files, so nothing left by the previous option can
        // satisfy a check.
        for (const char* S : {".xml", ".~xml", ".csv", ".xml.save"})
            QFile::remove(Base() + S);
        ASSERT_TRUE(Page->SaveJXDocFile(DocFile(), 0)); // a first file, so that a backup follows
        // The preparing store runs with option 0, which leaves a .xml.save itself. Both companions
        // are removed, so that what exists later comes from the store under test.
        QFile::remove(Base() + ".csv");
        QFile::remove(Base() + ".xml.save");
        // A change to store (a store of the unchanged document writes nothing).
        FW.Doc.DUTGeneral().Notes().SetValue(QStringLiteral("option %1").arg(C.Option));
        ASSERT_TRUE(Page->SaveJXDocFile(DocFile(), C.Option)) << C.Option;
        EXPECT_TRUE(Exists(".xml")) << C.Option;
        // Without the working copy the document keeps no backup either.
        EXPECT_EQ(Exists(".~xml"), !(C.Option & 8)) << C.Option;
        EXPECT_EQ(Exists(".csv"), C.Csv) << C.Option;
        EXPECT_EQ(Exists(".xml.save"), C.Save) << C.Option;
    }
    EXPECT_EQ(Ui.QuestionCount(), 0);
}

TEST_F(TSeqDocument, TheBackupIsACompleteCopyOfThePreviousFile)
{
    ASSERT_TRUE(Page->SaveJXDocFile(DocFile(), 0));
    // The bytes are read before the second store, as that store replaces the file and moves this
    // content to the backup.
    const QByteArray First = jx::testsupport::ReadFileBytes(DocFile());
    Page->sgSequence->SetCells(scDescr, 1, QStringLiteral("changed"));
    ASSERT_TRUE(Page->SaveJXDocFile(DocFile(), 0));
    EXPECT_EQ(jx::testsupport::ReadFileBytes(Base() + ".~xml"), First);
    EXPECT_NE(jx::testsupport::ReadFileBytes(DocFile()), First);
}

TEST_F(TSeqDocument, CsvCompanionLayout)
{
    FW.Doc.DUTGeneral().Type().SetValue(QStringLiteral("Bushing"));
    FW.Doc.DUTGeneral().Notes().SetValue(QStringLiteral("n1"));
    ASSERT_TRUE(Page->SaveJXDocFile(DocFile(), 1));
    // Splitting at CRLF makes each index a line number of the file, so a line added to the layout
    // shifts all the indexes after it.
    const QStringList L = QString::fromUtf8(jx::testsupport::ReadFileBytes(Base() + ".csv")).split("\r\n");
    // The checks below reach up to index 30, the last line of mid(27, 4).
    ASSERT_GT(L.size(), 30);
    EXPECT_EQ(L.mid(0, 4), QStringList({"Device under Test DUT", "", "Type;Bushing;", "Description;;"}));
    EXPECT_EQ(L[13], QStringLiteral("Notes;"));
    EXPECT_EQ(L[14], QStringLiteral("n1;"));
    EXPECT_EQ(L[19], QStringLiteral("TemperatureCorrection;;"));
    EXPECT_EQ(L.mid(20, 4), QStringList({"", "Sequence", "", ""}));
    // Sequence: header and two rows, all 13 columns, numbers as SI values.
    EXPECT_EQ(L[24].count(';'), 12) << L[24].toStdString();
    EXPECT_TRUE(L[25].startsWith(QStringLiteral("1;"))) << L[25].toStdString();
    EXPECT_TRUE(L[24].contains(QStringLiteral(";Voltage [V];Frequency [Hz];"))) << L[24].toStdString();
    // The display texts " 5 kV" and " 50 Hz" arrive as plain numbers in base units, 5000 and 50.
    EXPECT_TRUE(L[25].contains(QStringLiteral(";5000;50;"))) << L[25].toStdString();
    EXPECT_TRUE(L[26].contains(QStringLiteral(";10000;"))) << L[26].toStdString();
    EXPECT_EQ(L.mid(27, 4), QStringList({"", "Measurements", "", ""}));
}

TEST_F(TSeqDocument, TheDecimalSeparatorGoesToTheWriterOnly)
{
    Page->sgSequence->SetCells(scVoltage, 1, QStringLiteral(" 2.5 kV"));
    Page->sgSequence->SetCells(scFrequency, 1, QStringLiteral(" 62.5 Hz"));
    FW.DecimalSep = u',';
    ASSERT_TRUE(Page->SaveJXDocFile(DocFile(), 1));
    const QString Csv = QString::fromUtf8(jx::testsupport::ReadFileBytes(Base() + ".csv"));
    // 2.5 kV becomes 2500 and has no fraction left, while 62.5 Hz shows the comma. Fields are
    // parted by semicolons, so the decimal comma does not split one.
    EXPECT_TRUE(Csv.contains(QStringLiteral(";2500;62,5;"))) << Csv.toStdString();
    // The program's own numbers keep their point.
    EXPECT_EQ(jx::platform::FloatToStr(2.5L), QStringLiteral("2.5"));
}

TEST_F(TSeqDocument, ADocumentWithoutANameIsNeverWritten)
{
    FW.Doc.SetFileName(QString());
    // Counting the files before the attempt shows a stray file under whatever name it might be
    // written.
    const int Files = int(QDir(Tmp.Path()).entryList(QDir::Files).size());
    EXPECT_FALSE(Page->SaveJXDocFile(QString(), 1));
    EXPECT_EQ(Ui.LastQuestion().Text, jx::foundation::JXConsts::SErrXMLFileNameMissing());
    EXPECT_EQ(int(QDir(Tmp.Path()).entryList(QDir::Files).size()), Files);
    // Under remote control nothing is shown, the host is told.
    int Failed = 0;
    // The callback stands in for the host; it must be called once for the refused store, while the
    // question count stays as it was.
    Page->OnRemoteDocumentFailed = [&] { ++Failed; };
    FW.Remote = true;
    const int Asked = Ui.QuestionCount();
    EXPECT_FALSE(Page->SaveJXDocFile(QString(), 1));
    EXPECT_EQ(Ui.QuestionCount(), Asked);
    EXPECT_EQ(Failed, 1);
}

TEST_F(TSeqDocument, AFailedStoreIsReported)
{
    // The folder "missing" is not created, so the file cannot be opened for writing and the
    // message has to name the full path.
    const QString Bad = Tmp.Path() + "/missing/doc.xml";
    FW.Doc.SetFileName(Bad);
    EXPECT_FALSE(Page->SaveJXDocFile(Bad, 0));
    ASSERT_GE(Ui.QuestionCount(), 1);
    EXPECT_TRUE(Ui.LastQuestion().Text.contains(Bad)) << Ui.LastQuestion().Text.toStdString();
}

TEST_F(TSeqDocument, AFailedTemporaryLoadKeepsTheOpenDocument)
{
    ASSERT_TRUE(Page->SaveJXDocFile(DocFile(), 0));
    const QString Open = DocFile();
    // FileNameSave is filled to show that the failed load uses it up: afterwards it is empty and
    // the document has its old name again.
    Page->FileNameSave = Open;
    const QString Broken = Tmp.File("broken.xml");
    QFile F(Broken);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("not a document");
    F.close();
    EXPECT_FALSE(Page->LoadSeqFile(Broken));
    EXPECT_EQ(DocFile(), Open);
    EXPECT_TRUE(Page->FileNameSave.isEmpty());
    // The header and the two rows from before are still there, so the broken file did not clear
    // the grid.
    EXPECT_EQ(Page->sgSequence->RowCount(), 3);
}

TEST_F(TSeqDocument, ADocumentWithoutListIsReplacedByANewOne)
{
    int NewDocs = 0;
    jx::platform::TNotifyTarget Probe;
    // The probe is a second listener on the bus and counts how often a new document is announced.
    Probe.SetHandler([&](jx::platform::TMessage& M) {
        if (M.Msg == jx::WM_NEW_DOC)
            ++NewDocs;
    });
    FW.Bus.RegisterHWND(&Probe);
    FW.Doc.New();
    FW.Doc.SetFileName(Tmp.File("plain.xml"));
    // Cutting the grid to its header makes sure that the rows found below were put there by the
    // handler of WM_DOC_READ.
    Page->sgSequence->SetRowCount(1);
    jx::platform::SendMessage(Page->Handle(), jx::WM_DOC_READ, 0, 0);
    EXPECT_EQ(Page->sgSequence->RowCount(), 3);
    EXPECT_EQ(Page->sgSequence->Cells(scVoltage, 1), QStringLiteral(" 5 kV"));
    EXPECT_EQ(Page->sgSequence->Cells(scVoltage, 2), QStringLiteral(" 10 kV"));
    EXPECT_EQ(NewDocs, 1);
    // The probe is a local object, so it must leave the bus before the test body ends; TearDown
    // would clear the bus too late.
    FW.Bus.UnRegisterHWND(&Probe);
}
