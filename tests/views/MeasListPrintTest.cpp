// Strip-printer output of the measurement list, on a printer model behind a
// pseudo-terminal.
#include "bus/GPTPrinters.h"
#include "foundation/JXConsts.h"
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/PtyPair.h"
#include "tests/support/PrinterModel.h"
#include "views/JXMeasList.h"
#include "platform/MessageIds.h"
#include "MeasListFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace jx::views;
using jx::testsupport::TPrinterEvent;
namespace JXConsts = jx::foundation::JXConsts;

namespace {

// The same port is named twice: by number, 16, when its path is set, and by TRs232Port(15) when
// the printer is given it. Deriving the second from this constant keeps the two together.
constexpr int cPort = 16;

// Passes the list's printer calls on to a TGPTPrinter where the base class records them, so
// Printed stays empty here. While Prn is null the queries answer false and output is dropped.
class TPrintSource : public jx::viewstest::TFakeSource {
public:
    // Borrowed from the fixture, which destroys the list, the user of this pointer, before the
    // printer.
    jx::bus::TGPTPrinter* Prn = nullptr;
    // Takes the place of the base's PrintMode, which has no effect here because GetLinePrinterMode
    // is overridden to return this field.
    TLinePrinterMode Mode = lpAlways;
    QString Logo;
    TLinePrinterMode GetLinePrinterMode() const override { return Mode; }
    // The printer operations on the printer behind the pseudo-terminal.
    bool HasActiveLinePrinter() const override { return Prn && Prn->Active(); }
    bool LinePrinterPaperEnd() const override { return Prn && Prn->IsPaperEnd(); }
    void LinePrintLn(const QString& AText, uint8_t ASize) override
    {
        if (Prn)
            Prn->PrintLn(AText, ASize);
    }
    void LinePrintLowPowerMode() override
    {
        if (Prn)
            Prn->PrintLowPowerMode();
    }
    bool LinePrintPicture(const QString& AFileName, QString* AWhy) override
    {
        // Without a printer the result is false and AWhy is left as it was.
        return Prn && Prn->PrintGrafik(AFileName, false, AWhy);
    }
    void LinePrintPause(int AMs) override
    {
        if (Prn)
            Prn->Pause(AMs);
    }
    // Shows up in the header's second line as "TYPE 6105"; the serial number below becomes "Unit
    // No: SN-42".
    int PrintModelCode() const override { return 6105; }
    QString PrintSerialNr() const override { return QStringLiteral("SN-42"); }
    QString PrintLogoFile() const override { return Logo; }
    QString PrintLabelOf(const QString& Caption) const override
    {
        // An empty result makes the list print the caption itself, as the row "U eff" shows, while
        // "Cx" in any case is printed as "Capacitance".
        return Caption.compare(QStringLiteral("cx"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Capacitance") : QString();
    }
};

// Builds the whole print path: the list calls Src, Src queues on the printer, the printer's thread
// writes to the slave side of the pseudo-terminal, and the model reads the master side and turns
// the bytes into events. Output is therefore asynchronous, and a test has to call Settle before it
// looks at what the model received.
class MeasListPrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here leaves SetUp early, yet TearDown still runs; its resets do nothing on the
        // pointers that are still null.
        ASSERT_TRUE(Pty.IsValid());
        // Has to come before Open, which would otherwise not find the pseudo-terminal behind this
        // port.
        jx::bus::TRS232Device::SetComPortPath(cPort, Pty.SlavePath());
        Model = std::make_unique<jx::testsupport::TPrinterModel>(Pty.MasterFd());
        Printer = std::make_unique<jx::bus::TGPTPrinter>();
        Printer->SetRS232Port(jx::bus::TRs232Port(cPort - 1));
        Printer->Open();
        ASSERT_TRUE(Printer->Active());
        Src.Prn = Printer.get();
        // A small logo of two lines; the delivered one is printed by one test.
        Src.Logo = Tmp.File("logo.pcx");
        jx::testsupport::WriteFileBytes(Src.Logo, jx::testsupport::MakePcx(16, 2, 1, [](int, int) { return 0; }));
        // Static, so a list in an earlier test of the same process may have changed it.
        jx::views::TJXMeasList::FirstMeasurement = true;
        Doc.New();
        Doc.DUTGeneral().Location().SetValue(QStringLiteral("Substation 7"));
        Doc.DUTGeneral().Type().SetValue(QStringLiteral("Bushing"));
        Doc.DUTGeneral().SerialNo().SetValue(QStringLiteral("B-123"));
        // Catalogue indexes: 1 is "U eff" and 2 is "Cx", the two rows expected below the
        // connection in each printed block.
        Doc.JX().Sequence().FieldSelection().SetValue(QStringLiteral("1, 2"));
        List = std::make_unique<TJXMeasList>(nullptr, Src, &Doc, &Pages, Tmp.File("JX6105a.cfg"));
        // Without the registration the WM_DOC_READ messages sent by a test would not reach the
        // list.
        Bus.RegisterHWND(List->Handle());
        List->LoadFromXML(1);
    }
    void TearDown() override
    {
        // Users go before what they use: the list prints through the printer, and the printer
        // writes to the terminal the model reads. The port paths are static state and are reset
        // last, so that later tests do not inherit this terminal.
        List.reset();
        Printer.reset();
        Model.reset();
        jx::bus::TRS232Device::ResetComPortPaths();
    }
    // What the printer received once everything queued so far has gone out.
    QList<TPrinterEvent> Settle()
    {
        // One deadline serves both waits. When it passes, the loops end and the expectations after
        // them fail, so a stuck printer thread cannot hang the test.
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Printer->Thread()->Pending() > 0 && std::chrono::steady_clock::now() < End)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(Printer->Thread()->Pending(), 0);
        // The pass that took the last bytes has written them when the next
        // status poll starts.
        const uint64_t Poll = Printer->Thread()->Polls() + 1;
        while (Printer->Thread()->Polls() < Poll && std::chrono::steady_clock::now() < End)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GE(Printer->Thread()->Polls(), Poll);
        // Bytes already written may still be waiting in the pseudo-terminal; the events are
        // complete once the model has taken them.
        EXPECT_TRUE(Model->WaitDrained());
        return Model->Events();
    }
    // Picks the text events in the order received. A negative Size takes every size; the tests use
    // 1 for header lines and 2 for the lines of the record blocks.
    static QList<QByteArray> Texts(const QList<TPrinterEvent>& E, int Size = -1)
    {
        QList<QByteArray> Out;
        for (const auto& X : E)
            if (X.Kind == TPrinterEvent::peText && (Size < 0 || X.Size == Size))
                Out.append(X.Data);
        return Out;
    }

    jx::testsupport::TPtyPair Pty;
    std::unique_ptr<jx::testsupport::TPrinterModel> Model;
    std::unique_ptr<jx::bus::TGPTPrinter> Printer;
    jx::testsupport::TTempDir Tmp;
    TPrintSource Src;
    jx::document::TQVXML Doc;
    jx::testsupport::TPagesOnList<> Pages; // the pages' bus the list tells
    // Refers into Pages, so it must stay declared after it.
    jx::foundation::TWinMsgList& Bus = Pages.Bus;
    std::unique_ptr<TJXMeasList> List;
};

} // namespace

TEST_F(MeasListPrintTest, TwoRecordsGiveOneHeaderAndTwoBlocks)
{
    Src.Logo = QStringLiteral(JX_SOURCE_DIR "/data/Lorvex.pcx");
    List->AddMeasurement(false, QStringLiteral("a"), -1);
    List->AddMeasurement(false, QStringLiteral("b"), -1);
    const auto E = Settle();
    const auto Header = Texts(E, 1);
    // Ten lines after two records show that the header went out once; a second header would make
    // twenty.
    ASSERT_EQ(Header.size(), 10);
    EXPECT_EQ(Header[1], "    LORVEX TYPE 6105");
    EXPECT_EQ(Header[2], "  MEASUREMENTS RESULTS");
    EXPECT_TRUE(Header[3].startsWith("DATE: "));
    EXPECT_EQ(Header[4], "Unit No: SN-42");
    EXPECT_EQ(Header[6], "Site: Substation 7");
    EXPECT_EQ(Header[7], "Object: Bushing");
    EXPECT_EQ(Header[8], "SerialNo: B-123");
    // Low-power mode, then the logo, before the header lines.
    ASSERT_FALSE(E.isEmpty());
    EXPECT_EQ(E[0].Kind, TPrinterEvent::peLowPower);
    int Pictures = 0;
    for (const auto& X : E)
        if (X.Kind == TPrinterEvent::pePicture) {
            ++Pictures;
            EXPECT_EQ(X.Count, 48);
        }
    EXPECT_EQ(Pictures, 80); // every line of the delivered logo

    const auto Rows = Texts(E, 2);
    const QByteArray Stars(42, '*');
    ASSERT_EQ(Rows.count(Stars), 2);
    // A row is a label padded to 20, "=", and a value right-aligned in 14, together 35 characters:
    // here 10 + 10, 1, and 9 + 5.
    const QByteArray Conn = QByteArray("Connection") + QByteArray(10, ' ') + '=' + QByteArray(9, ' ') + "UST A";
    EXPECT_EQ(Rows.count(Conn), 2);
    EXPECT_EQ(Rows[0], Conn);
    EXPECT_EQ(Rows[1], QByteArray("U eff") + QByteArray(15, ' ') + "=" + QByteArray(6, ' ') + "10.00 kV");
    EXPECT_EQ(Rows[2], QByteArray("Capacitance") + QByteArray(9, ' ') + "=" + QByteArray(6, ' ') + "1.000 nF");
    for (const QByteArray& R : Rows)
        if (!R.isEmpty() && R != Stars)
            EXPECT_EQ(R.size(), 35);
    EXPECT_TRUE(Model->Garbage().isEmpty());
}

TEST_F(MeasListPrintTest, FormatPrintFieldPadsCutsAndUsesPrintLabels)
{
    // Right puts the padding on the left. Text that is too long loses its end on either side.
    // Width counts characters after conversion for the printer, so the micro sign, two bytes in
    // UTF-8, takes one place: two blanks, the sign and "F" fill a width of 4.
    struct Case {
        const char* Text;
        bool Right;
        int Width;
        QByteArray Expected;
    };
    const Case Cases[] = {
        {"abc", false, 6, "abc   "},
        {"abc", true, 6, "   abc"},
        {"  padded  ", true, 8, "  padded"},
        {"12345678901234567890", true, 14, "12345678901234"},     // long values lose their end
        {"A caption longer than twenty", false, 20, "A caption longer tha"},
        {"CX", false, 20, "Capacitance         "},                 // print label, any case
        {"\xc2\xb5" "F", true, 4, "  \xb5" "F"},                  // printer code page
        {"DF (tan \xce\xb4)", false, 12, "DF (tan d)  "},       // a Greek letter: its Latin letter
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(List->FormatPrintField(QString::fromUtf8(C.Text), C.Right, C.Width), C.Expected);
    }
}

TEST_F(MeasListPrintTest, RowsWithoutConnectionPrintNothing)
{
    // Keeps the header out, so that the bytes counted below come from the record's own block.
    List->DoPrintHeader = false;
    List->AddMeasurement(false, QStringLiteral("a"), -1);
    Settle();
    const qsizetype Before = Model->Raw().size();
    // Proves that a row with a connection does print; otherwise the unchanged count at the end
    // would show nothing.
    ASSERT_GT(Before, 0);
    // Column 3 holds the connection, and blanks alone count as none.
    List->sgMeasData->SetCells(3, 1, QStringLiteral("  "));
    List->PrintMeasData(1);
    List->PrintMeasData(0);  // the header row
    List->PrintMeasData(99); // past the end
    // Needed before comparing, since wrongly queued output could otherwise arrive after the check.
    Settle();
    EXPECT_EQ(Model->Raw().size(), Before);
}

TEST_F(MeasListPrintTest, NewDocumentPrintsTheHeaderAgainRereadDoesNot)
{
    Src.Mode = lpManual;
    List->AddMeasurement(false, QStringLiteral("a"), -1);
    Settle();
    EXPECT_FALSE(List->DoPrintHeader);
    // The first message parameter tells the cases apart: 0 is a reread and leaves the header done,
    // 1 is a new document and makes it due again.
    Bus.SendNotifyAll(jx::WM_DOC_READ, 0, 0);
    EXPECT_FALSE(List->DoPrintHeader);
    Bus.SendNotifyAll(jx::WM_DOC_READ, 1, 0);
    EXPECT_TRUE(List->DoPrintHeader);
    Src.Mode = lpOff;
    List->AddMeasurement(false, QStringLiteral("b"), -1);
    EXPECT_TRUE(List->DoPrintHeader) << "nothing printed without the printer mode";
}

TEST_F(MeasListPrintTest, PaperEndKeepsTheHeaderDue)
{
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride O(Ui);
    // The printer's thread picks the status up on its own time, so the loop below waits up to 300
    // times 10 ms, about 3 seconds.
    Model->SendStatus('P');
    for (int i = 0; i < 300 && !Printer->IsPaperEnd(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Printer->IsPaperEnd());
    List->AddMeasurement(false, QStringLiteral("a"), -1);
    EXPECT_TRUE(List->DoPrintHeader);
    // Header and row each ask about the paper, so a header that could not be printed does not stop
    // the attempt at the row.
    ASSERT_EQ(Ui.QuestionCount(), 2); // once for the header, once for the row
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SErrCheckPaper());
    // Paper changed: the next row starts with the header.
    Model->SendStatus(17);
    for (int i = 0; i < 300 && Printer->IsPaperEnd(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    List->AddMeasurement(false, QStringLiteral("b"), -1);
    EXPECT_FALSE(List->DoPrintHeader);
    const auto Header = Texts(Settle(), 1);
    EXPECT_TRUE(Header.contains("  MEASUREMENTS RESULTS"));
}

TEST_F(MeasListPrintTest, PrintRowsNeedsAConnectedPrinter)
{
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride O(Ui);
    // With the mode off, recording prints nothing, so both rows and the header are left to the
    // print command.
    Src.Mode = lpOff;
    List->AddMeasurement(false, QStringLiteral("a"), -1);
    List->AddMeasurement(false, QStringLiteral("b"), -1);
    Printer->Close();
    List->sgMeasData->selectAll();
    List->acPrintRowExecute();
    // A missing printer is reported once for the command, not once for each of the two selected
    // rows.
    ASSERT_EQ(Ui.QuestionCount(), 1);
    EXPECT_EQ(Ui.LastQuestion().Text, JXConsts::SErrNoPrinterConnected());
    EXPECT_TRUE(List->DoPrintHeader);
    Printer->Open();
    // The selection still stands, so both rows print now, although the mode is still lpOff: the
    // command does not depend on it. Each block has one line of 42 stars, hence the count of two.
    List->acPrintRowExecute();
    const auto Rows = Texts(Settle(), 2);
    EXPECT_EQ(Rows.count(QByteArray(42, '*')), 2);
    EXPECT_FALSE(List->DoPrintHeader);
}
