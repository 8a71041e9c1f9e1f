// The saved state of the test document as a state machine: the program in
// simulation is driven through random sequences of record, edit, save, save
// as, remote SAVE and LOAD (good and bad), opening through the file manager
// (with either answer to its questions), the report and queries; after each
// step the files, the title and the question are checked against a model:
//
// - a file without unsaved changes holds the bytes of its last explicit
//   save, and has no ".save" companion;
// - a file with unsaved changes has its companion, which holds those bytes,
//   and its working file holds the changes (what a kill -9 at that point
//   leaves, and what keeping the changes on the next start gives back);
// - the title says "(modified)", the companion exists and the question
//   before the test is left comes, all three exactly together.
//
// Seeded: JX_DOCSTATE_SEED replays a run (the seed is printed on failure);
// JX_DOCSTATE_SOAK_SECONDS runs the walk for that long instead of the
// bounded number of steps.
#include "AppFixture.h"

#include "app/JXFileManagerHost.h"
#include "views/JXMeasList.h"
#include "document/QVXML.h"
#include "document/ui/JXFileManagers.h"
#include "platform/MessageIds.h"
#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"
#include "tests/app/ChildProcesses.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTime>
#include <QDateTime>
#include <map>
#include <random>

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

namespace {

// What one test file holds, as the model knows it.
struct TFileModel {
    QByteArray Explicit; // sha-256 of the bytes of the last explicit save
    bool Modified = false;
    QString Notes;       // the content the working file holds: the notes
    int Rows = -1;       // and the rows of the measured data
};

class TDocStateMachine : public TAppFixture {
protected:
    void StartProgram()
    {
        Start({"/SIM", "/6145"});
        FW().Config().SetUserInterface(jx::instrument::uiStandard);
        Main().ReportWaitMs = 10;
        Main().OnOpenDocument = [](const QString&) { return true; };
        Folder = Tmp.Path() + "/docs/QVOX/walk";
        QDir().mkpath(Folder);
        ASSERT_TRUE(ConnectRemoteHost(*Program, C));
    }
    jx::document::TQVXML& Doc() { return *Program->Document(); }
    QString Name(int I) { return Folder + QStringLiteral("/d%1.xml").arg(I); }
    QByteArray Quoted(const QString& F) { return "'" + F.toLocal8Bit() + "'"; }
    // A line without an answer, carried out (the query behind it is answered
    // once the server has taken it), then what it posted.
    bool Do(const QByteArray& ALine)
    {
        const bool Ok = C.Ask(ALine + ";*TST?") == "0";
        Pump();
        return Ok;
    }
    int Rows() { return Doc().JX().MeasData().Grid().GetRowCount(); }
    QString Notes() { return Doc().DUTGeneral().Notes().GetValue(); }
    // The open document's file holds what the document holds now.
    void Stored(TFileModel& M)
    {
        M.Notes = Notes();
        M.Rows = Rows();
    }
    void ExplicitlySaved(const QString& F)
    {
        TFileModel& M = Files[F];
        M.Explicit = Sha(F);
        M.Modified = false;
        Stored(M);
    }

    // The invariants; false (with the reason in Why) when one does not hold.
    bool Check(QString& Why)
    {
        if (Doc().GetFileName() != Cur) {
            Why = "open document " + Doc().GetFileName() + ", expected " + Cur;
            return false;
        }
        for (const auto& [F, M] : Files) {
            const bool Companion = QFileInfo::exists(F + ".save");
            if (Companion != M.Modified) {
                Why = F + (M.Modified ? " has no .save, but unsaved changes" : " has a .save, but no unsaved changes");
                return false;
            }
            if (Sha(M.Modified ? F + ".save" : F) != M.Explicit) {
                Why = F + ": the bytes of the last explicit save are gone";
                return false;
            }
            // What a kill -9 leaves now, and what keeping the changes gives back.
            jx::document::TQVXML Disk;
            if (!Disk.Load(F)) {
                Why = F + " does not read";
                return false;
            }
            if (Disk.DUTGeneral().Notes().GetValue() != M.Notes || Disk.JX().MeasData().Grid().GetRowCount() != M.Rows) {
                Why = F + ": the working file does not hold the last stored state";
                return false;
            }
        }
        const bool Modified = QFileInfo::exists(Cur + ".save");
        if (Main().windowTitle().contains(QStringLiteral("(modified)")) != Modified) {
            Why = "title \"" + Main().windowTitle() + "\" with .save " + (Modified ? "present" : "absent");
            return false;
        }
        const int Asked = Ui.QuestionCount();
        Ui.QueueCancel();
        FileManager()->CheckIfFileSaved();
        const bool Question = Ui.QuestionCount() > Asked;
        Ui.Clear();
        if (Question != Modified) {
            Why = QString("the question before leaving the test ") + (Question ? "comes" : "does not come") +
                  " with .save " + (Modified ? "present" : "absent");
            return false;
        }
        return true;
    }

    // One random step; its name goes to Log.
    void Step(std::mt19937& R, QString& Log)
    {
        auto Pick = [&](int N) { return int(std::uniform_int_distribution<int>(0, N - 1)(R)); };
        const QString Target = Name(Pick(4));
        switch (Pick(12)) {
        case 0: // a record
            Log = "REC";
            Do("REC");
            Files[Cur].Modified = true;
            Stored(Files[Cur]);
            break;
        case 1: { // an edit the pages store continuously: the notes, or a cell of the list
            const QString Text = QStringLiteral("edit %1").arg(++Edits);
            jx::views::TJXMeasList* L = Main().SequenceML;
            if (Pick(2) == 0 && L && L->sgMeasData->RowCount() > 1 && L->sgMeasData->ColCount() > 2) {
                Log = "cell " + Text;
                L->sgMeasData->SetCells(L->sgMeasData->ColCount() - 1, L->sgMeasData->RowCount() - 1, Text);
                L->DoNotifyDocChangement(nullptr);
                Pump();
                Files[Cur].Modified = true;
                Stored(Files[Cur]);
                break;
            }
            Log = "edit " + Text;
            Doc().DUTGeneral().Notes().SetValue(Text);
            FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, 0, 0);
            FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_WRITE, 0, 0);
            Pump();
            Files[Cur].Modified = true;
            Stored(Files[Cur]);
            break;
        }
        case 2: // Save
            Log = "Save";
            FileManager()->bnSaveClick();
            Pump();
            ExplicitlySaved(Cur);
            break;
        case 3: // Save As
            Log = "Save As " + Target;
            Ui.QueueText(Target);
            FileManager()->bnSaveAsClick();
            Pump();
            Ui.Clear();
            SavedAs(Target);
            break;
        case 4: // remote SAVE, same or another name
            Log = "SAVE " + Target;
            Do("SAVE " + Quoted(Target));
            SavedAs(Target);
            break;
        case 5: // remote SAVE that fails
            Log = "SAVE into a missing folder";
            Do("SAVE " + Quoted(Tmp.Path() + "/missing/x.xml"));
            Bad = C.Ask("DDR?") != "2";
            break;
        case 6: // remote LOAD of a known file, or of a missing one
            if (Files.count(Target) && Pick(4) != 0) {
                Log = "LOAD " + Target;
                Do("LOAD " + Quoted(Target));
                Cur = Target;
            } else {
                Log = "LOAD of a missing file";
                Do("LOAD " + Quoted(Folder + "/none.xml"));
                Bad = C.Ask("DDR?") != "2";
            }
            break;
        case 7: // the report
            Log = "Show Report";
            FileManager()->bnPrintClick(1);
            Pump();
            break;
        case 8: // queries
            Log = "queries";
            C.Ask("SET?");
            C.Ask("FILE?;MDAT?;URMS?;HV?;SIVAL?");
            Pump();
            break;
        case 9:
        case 10: { // the file manager opens a known file, answering its questions
            if (!Files.count(Target))
                return Step(R, Log);
            const bool SaveFirst = Pick(2) == 0, Keep = Pick(2) == 0;
            Log = QString("Load %1 (%2, %3)").arg(Target, SaveFirst ? "save" : "drop", Keep ? "keep" : "restore");
            const bool Leaving = Files[Cur].Modified;
            if (Leaving)
                Ui.QueueResult(SaveFirst ? jx::platform::mrYes : jx::platform::mrNo);
            Ui.QueueText(Target);
            // (leaving the open test with either answer leaves it nothing to restore)
            const bool Restoring = Files[Target].Modified && Target != Cur;
            if (Restoring)
                Ui.QueueResult(Keep ? jx::platform::mrYes : jx::platform::mrNo);
            FileManager()->bnLoadClick();
            Pump();
            Ui.Clear();
            if (Leaving) {
                if (SaveFirst)
                    Files[Cur].Modified = false, Files[Cur].Explicit = Sha(Cur);
                else
                    Dropped(Cur);
            }
            if (Restoring) {
                if (Keep)
                    Files[Target].Modified = false, Files[Target].Explicit = Sha(Target);
                else
                    Dropped(Target);
            }
            Cur = Target;
            break;
        }
        default: { // another page shown, time passing on the manual clock
            const int Pages[] = {pgSetup, pgManual, pgSequence, pgAnalysis};
            const int Page = Pages[Pick(4)];
            Log = QStringLiteral("page %1, tick").arg(Page);
            ShowOn(Page);
            Tick(1);
            break;
        }
        }
    }
    // The open document became ATarget by an explicit save; its old file is
    // back at its saved state.
    void SavedAs(const QString& ATarget)
    {
        if (ATarget != Cur)
            Dropped(Cur);
        Cur = ATarget;
        ExplicitlySaved(Cur);
    }
    // F lost its unsaved changes: the working file is the saved state again.
    void Dropped(const QString& F)
    {
        TFileModel& M = Files[F];
        if (!M.Modified)
            return;
        M.Modified = false;
        jx::document::TQVXML Disk;
        if (Disk.Load(F)) {
            M.Notes = Disk.DUTGeneral().Notes().GetValue();
            M.Rows = Disk.JX().MeasData().Grid().GetRowCount();
        }
        // (the notes and rows of the saved state, read back: its bytes are
        // checked against the explicit digest)
    }

    void Walk()
    {
        const QByteArray SeedText = qgetenv("JX_DOCSTATE_SEED");
        const unsigned Seed = SeedText.isEmpty() ? std::random_device{}() : SeedText.toUInt();
        const int SoakSeconds = qEnvironmentVariableIntValue("JX_DOCSTATE_SOAK_SECONDS");
        const int MaxSteps = SoakSeconds > 0 ? INT_MAX : 120;
        SCOPED_TRACE(::testing::Message() << "seed " << Seed << " (replay: JX_DOCSTATE_SEED=" << Seed << ")");
        std::mt19937 R(Seed);
        StartProgram();
        ASSERT_TRUE(Do("SAVE " + Quoted(Name(0))));
        Cur = Name(0);
        ExplicitlySaved(Cur);
        QString Why;
        ASSERT_TRUE(Check(Why)) << "at the start: " << Why.toStdString();
        QElapsedTimer T;
        T.start();
        QStringList Trail;
        for (int i = 0; i < MaxSteps && (SoakSeconds <= 0 || T.elapsed() < SoakSeconds * 1000LL); ++i) {
            QString Log;
            Step(R, Log);
            Trail << Log;
            if (Trail.size() > 12)
                Trail.removeFirst();
            ASSERT_FALSE(Bad) << "step " << i << " (" << Log.toStdString() << "): a failure was not reported";
            ASSERT_TRUE(Check(Why)) << "step " << i << " (" << Log.toStdString() << "): " << Why.toStdString()
                                    << "\nlast steps: " << Trail.join(" | ").toStdString();
        }
    }

    TRemoteTestClient C;
    QString Folder, Cur;
    std::map<QString, TFileModel> Files;
    int Edits = 0;
    bool Bad = false;
};

} // namespace

TEST_F(TDocStateMachine, RandomRoadsKeepTheSavedState)
{
    Walk();
}

// One road the walk found: the open test is saved first on leaving it, and the
// test being opened goes back to its saved state. The save of the first must
// be done with the first, not stored later into the one opened meanwhile.
TEST_F(TDocStateMachine, SavingTheOpenTestThenRestoringTheNextKeepsBothSavedStates)
{
    StartProgram();
    ShowOn(pgSetup);
    const QString First = Name(0), Next = Name(2);
    ASSERT_TRUE(Do("SAVE " + Quoted(First)));
    ASSERT_TRUE(Do("SAVE " + Quoted(Next)));
    const QByteArray NextSaved = Sha(Next);
    auto Edit = [&](const QString& AText) {
        Doc().DUTGeneral().Notes().SetValue(AText);
        FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_READ, 0, 0);
        FW().WinMsgList()->SendNotifyAll(jx::WM_DOC_WRITE, 0, 0);
        Pump();
    };
    Edit("changes of the next test");
    ASSERT_TRUE(Do("LOAD " + Quoted(First))); // the next one keeps its unsaved changes
    ASSERT_TRUE(QFileInfo::exists(Next + ".save"));
    Edit("changes of the first test");
    Ui.QueueResult(jx::platform::mrYes); // save the open test first
    Ui.QueueText(Next);
    Ui.QueueResult(jx::platform::mrNo); // and drop the next one's changes
    FileManager()->bnLoadClick();
    Pump();
    Ui.Clear();
    EXPECT_EQ(Doc().GetFileName(), Next);
    EXPECT_EQ(Sha(Next), NextSaved) << "the next test is its last explicit save, byte for byte";
    EXPECT_FALSE(QFileInfo::exists(Next + ".save"));
    EXPECT_FALSE(QFileInfo::exists(First + ".save"));
    jx::document::TQVXML Disk;
    ASSERT_TRUE(Disk.Load(First));
    EXPECT_EQ(Disk.DUTGeneral().Notes().GetValue(), "changes of the first test");
}

// The same files after a kill -9 of the real program: a child JX6105a in
// simulation is driven over its remote port through random remote roads
// (record, save, save as, failed save, load, queries) and killed at a random
// step; the program then started (here, in the test process) opens the test
// through the file manager: the recovery question comes exactly when there
// were unsaved changes, keeping them gives them back, and a test without
// them opens unchanged.


#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder entry's file (0: none).
ino_t Inode(const QString& F)
{
    struct stat St {};
    return ::stat(QFile::encodeName(F).constData(), &St) == 0 ? St.st_ino : 0;
}

int FreeLoopbackPort()
{
    const int S = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in A{};
    A.sin_family = AF_INET;
    A.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t L = sizeof(A);
    int Port = 0;
    if (::bind(S, reinterpret_cast<sockaddr*>(&A), sizeof(A)) == 0 &&
        ::getsockname(S, reinterpret_cast<sockaddr*>(&A), &L) == 0)
        Port = ntohs(A.sin_port);
    ::close(S);
    return Port;
}

class TDocStateKill : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        Exe = QCoreApplication::applicationDirPath() + "/../app/JX6105a";
        if (!QFileInfo::exists(Exe))
            GTEST_SKIP() << "the program is not built: " << Exe.toStdString();
    }
    // A fresh child program on its own folders and port.
    QProcess* Launch(int ACycle)
    {
        const QString Root = Tmp.Path() + QStringLiteral("/child%1").arg(ACycle);
        const QString Dir = Root + "/prog";
        CopyDelivered(Dir);
        if (!QFile::copy(Exe, Dir + "/JX6105a")) {
            ADD_FAILURE() << "cannot copy " << Exe.toStdString() << " to " << Dir.toStdString();
            return nullptr;
        }
        QFile(Dir + "/JX6105a").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString Module = QCoreApplication::applicationDirPath() + "/../app/JX6105aCharts.so";
        if (QFileInfo::exists(Module))
            QFile::link(QFileInfo(Module).absoluteFilePath(), Dir + "/JX6105aCharts.so");
        Port = FreeLoopbackPort();
        QFile::copy(Dir + "/JX6105a.default", Dir + "/JX6105a.cfg");
        QFile Cfg(Dir + "/JX6105a.cfg");
        if (!Cfg.open(QIODevice::Append)) {
            ADD_FAILURE() << "cannot write " << Cfg.fileName().toStdString();
            return nullptr;
        }
        Cfg.write(QStringLiteral("\r\n[JXRemote]\r\nLANPort=%1\r\nEnabled=1\r\n").arg(Port).toLatin1());
        Cfg.close();
        for (const char* D : {"/run", "/home"})
            QDir().mkpath(Root + D);
        QMap<QString, QString> Env{{"XDG_RUNTIME_DIR", Root + "/run"},
                                   {"HOME", Root + "/home"},
                                   {"XDG_CONFIG_HOME", Root + "/home/.config"},
                                   {"JX_QUIT_AFTER_MS", "600000"}};
        QProcess& P = Children.Launch(Dir + "/JX6105a", {"/SIM", "/6145"}, Env, Dir);
        QByteArray Err;
        if (!TChildProcesses::WaitForText(P, Err, "test documents in", 60000)) {
            ADD_FAILURE() << Err.toStdString();
            return nullptr;
        }
        return &P;
    }
    // Waits until ACond holds (the child carries the line out in its own time).
    template <class TCond>
    bool Eventually(TCond ACond, QString& Why)
    {
        QElapsedTimer T;
        T.start();
        while (!ACond(Why)) {
            if (T.elapsed() > 20000)
                return false;
            ::usleep(20000);
        }
        return true;
    }
    bool DiskHolds(QString& Why)
    {
        for (const auto& [F, M] : Files) {
            if (QFileInfo::exists(F + ".save") != M.Modified) {
                Why = F + (M.Modified ? " has no .save" : " has a .save");
                return false;
            }
            const QString Holder = M.Modified ? F + ".save" : F;
            if (Sha(Holder) != M.Explicit) {
                // (what the files hold now, for telling which write it was)
                Why = F + ": the bytes of the last explicit save are gone (" + QFileInfo(Holder).fileName() +
                      " holds " + Sha(Holder).left(12) + ", saved " + M.Explicit.left(12) + ", written at " +
                      QFileInfo(Holder).lastModified().toString("HH:mm:ss.zzz") + ")";
                return false;
            }
            if (M.Rows >= 0) {
                jx::document::TQVXML Disk;
                if (!Disk.Load(F) || Disk.JX().MeasData().Grid().GetRowCount() != M.Rows) {
                    Why = F + ": the working file does not hold the recorded rows";
                    return false;
                }
            }
        }
        return true;
    }
    int DiskRows(const QString& F)
    {
        jx::document::TQVXML Disk;
        return Disk.Load(F) ? Disk.JX().MeasData().Grid().GetRowCount() : -1;
    }

    void Cycle(std::mt19937& R, int ACycle)
    {
        auto Pick = [&](int N) { return int(std::uniform_int_distribution<int>(0, N - 1)(R)); };
        Files.clear();
        QProcess* P = Launch(ACycle);
        ASSERT_NE(P, nullptr);
        TRemoteTestClient C;
        ASSERT_TRUE(C.Connect(uint16_t(Port)));
        ASSERT_EQ(C.Ask("REN '5716';*TST?"), QByteArray("0"));
        const QString Folder = Tmp.Path() + QStringLiteral("/tests%1").arg(ACycle);
        QDir().mkpath(Folder);
        auto Name = [&](int I) { return Folder + QStringLiteral("/k%1.xml").arg(I); };
        auto Quoted = [](const QString& F) { return "'" + F.toLocal8Bit() + "'"; };
        auto FileIs = [&](const QString& F) { return C.Ask("FILE?") == "\"" + F.toLocal8Bit() + "\""; };
        QString Why, Log;
        auto Saved = [&](const QString& Target) {
            if (Files.count(Cur) && Target != Cur)
                Files[Cur].Modified = false, Files[Cur].Rows = -1;
            // Every save puts a new file in place of the old one: a file that
            // is there already (a save of an unchanged test under its own
            // name, say) is saved once its folder entry is another one, not
            // as soon as the name and the missing companion say so.
            const ino_t Old = Inode(Target);
            ASSERT_EQ(C.Ask("SAVE " + Quoted(Target) + ";*TST?"), QByteArray("0"));
            ASSERT_TRUE(Eventually([&](QString&) { return FileIs(Target) && QFileInfo::exists(Target) &&
                                                          !QFileInfo::exists(Target + ".save") &&
                                                          (Old == 0 || Inode(Target) != Old); }, Why))
                << Log.toStdString();
            Cur = Target;
            Files[Cur] = TFileModel{Sha(Cur), false, QString(), -1};
        };
        Saved(Name(0));
        const int Steps = 2 + Pick(10);
        QStringList Trail; // the steps of this cycle, for a failure
        for (int i = 0; i < Steps; ++i) {
            const QString Target = Name(Pick(3));
            Log.clear();
            switch (Pick(6)) {
            case 0:
            case 1: {
                Log = "REC";
                const QByteArray Before = Sha(Cur);
                ASSERT_EQ(C.Ask("REC;*TST?"), QByteArray("0"));
                ASSERT_TRUE(Eventually([&](QString&) { return QFileInfo::exists(Cur + ".save") && Sha(Cur) != Before; }, Why))
                    << "the record was not stored";
                Files[Cur].Modified = true;
                Files[Cur].Rows = DiskRows(Cur);
                break;
            }
            case 2:
                Log = "SAVE " + Target;
                Saved(Target);
                break;
            case 3:
                Log = "SAVE into a missing folder";
                ASSERT_EQ(C.Ask("SAVE " + Quoted(Tmp.Path() + "/missing/x.xml") + ";*TST?"), QByteArray("0"));
                ASSERT_TRUE(Eventually([&](QString&) { return C.Ask("DDR?") == "2"; }, Why)) << Log.toStdString();
                break;
            case 4:
                Log = "LOAD " + Target;
                if (!Files.count(Target)) {
                    Log += " (not saved yet: skipped)";
                    break;
                }
                ASSERT_EQ(C.Ask("LOAD " + Quoted(Target) + ";*TST?"), QByteArray("0"));
                ASSERT_TRUE(Eventually([&](QString&) { return FileIs(Target); }, Why)) << Log.toStdString();
                Cur = Target;
                break;
            default:
                Log = "queries";
                C.Ask("SET?");
                C.Ask("FILE?;MDAT?;SIVAL?");
                break;
            }
            const bool Holds = Eventually([&](QString& W) { return DiskHolds(W); }, Why);
            Trail << QStringLiteral("%1 %2 [%3 %4 at %5]")
                         .arg(i)
                         .arg(Log, QFileInfo(Cur).fileName(), QString::fromLatin1(Sha(Cur).left(12)),
                              QTime::currentTime().toString("HH:mm:ss.zzz"));
            ASSERT_TRUE(Holds) << "step " << i << " (" << Log.toStdString() << "): " << Why.toStdString()
                               << "\ncycle " << ACycle << ": " << Trail.join(" | ").toStdString();
        }
        // The kill, then the start: the program opens the test.
        P->kill();
        ASSERT_TRUE(P->waitForFinished(30000));
        // The copy of the program (over 100 MB) goes at once: a soak of a few
        // hundred cycles would fill the disk, and the saves would then fail.
        QFile::remove(Tmp.Path() + QStringLiteral("/child%1/prog/JX6105a").arg(ACycle));
        ASSERT_TRUE(DiskHolds(Why)) << "after the kill: " << Why.toStdString();
        const bool Unsaved = Files[Cur].Modified;
        const QByteArray Before = Sha(Cur);
        const int Asked = Ui.QuestionCount();
        Ui.QueueText(Cur);
        if (Unsaved)
            Ui.QueueResult(jx::platform::mrYes); // keep the changes of the killed run
        FileManager()->bnLoadClick();
        Pump();
        bool Recovery = false;
        for (const auto& Q : Ui.Questions().mid(Asked))
            Recovery |= Q.Text.contains(QStringLiteral("was not saved before"));
        Ui.Clear();
        EXPECT_EQ(Recovery, Unsaved) << "the recovery question after the kill";
        EXPECT_EQ(Program->Document()->GetFileName(), Cur);
        EXPECT_FALSE(QFileInfo::exists(Cur + ".save"));
        if (Unsaved)
            EXPECT_EQ(Program->Document()->JX().MeasData().Grid().GetRowCount(), Files[Cur].Rows)
                << "keeping the changes gives the recorded rows back";
        else
            EXPECT_EQ(Sha(Cur), Before) << "a test without unsaved changes opens unchanged";
        EXPECT_FALSE(Main().windowTitle().contains(QStringLiteral("(modified)")));
    }

    QString Exe, Cur;
    int Port = 0;
    TChildProcesses Children;
    std::map<QString, TFileModel> Files;
};

} // namespace

TEST_F(TDocStateKill, KillAtARandomStepThenStart)
{
    const QByteArray SeedText = qgetenv("JX_DOCSTATE_SEED");
    const unsigned Seed = SeedText.isEmpty() ? std::random_device{}() : SeedText.toUInt();
    const int SoakSeconds = qEnvironmentVariableIntValue("JX_DOCSTATE_SOAK_SECONDS");
    SCOPED_TRACE(::testing::Message() << "seed " << Seed << " (replay: JX_DOCSTATE_SEED=" << Seed << ")");
    std::mt19937 R(Seed);
    Start({"/SIM", "/6145"});
    FW().Config().SetUserInterface(jx::instrument::uiStandard);
    QElapsedTimer T;
    T.start();
    // JX_DOCSTATE_FROM_CYCLE=N replays a failed cycle of a soak at once: the
    // cycles before it only draw their steps (a cycle draws the same number
    // of values whatever its steps do).
    const int From = qEnvironmentVariableIntValue("JX_DOCSTATE_FROM_CYCLE");
    for (int N = 0; N < From; ++N) {
        const int Steps = 2 + int(std::uniform_int_distribution<int>(0, 9)(R));
        for (int i = 0; i < Steps; ++i) {
            std::uniform_int_distribution<int>(0, 2)(R);
            std::uniform_int_distribution<int>(0, 5)(R);
        }
    }
    for (int N = From; N < From + 4 || (SoakSeconds > 0 && T.elapsed() < SoakSeconds * 1000LL); ++N) {
        Cycle(R, N);
        if (HasFatalFailure())
            return;
    }
}
