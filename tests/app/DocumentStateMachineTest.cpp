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
#include "document/QVXML.h"
#include "document/ui/JXFileManagers.h"
#include "platform/MessageIds.h"
#include "tests/app/RemoteHost.h"
#include "tests/remote/RemoteTestClient.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <map>
#include <random>

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

namespace {

QByteArray Sha(const QString& F)
{
    QFile File(F);
    if (!File.open(QIODevice::ReadOnly))
        return "<missing>";
    return QCryptographicHash::hash(File.readAll(), QCryptographicHash::Sha256).toHex();
}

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
        FW().SetUserInterface(jx::instrument::uiStandard);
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
        case 1: { // an edit the pages store continuously
            const QString Text = QStringLiteral("edit %1").arg(++Edits);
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
        default: // nothing but pumping (time passing on the manual clock)
            Log = "tick";
            Tick(1);
            break;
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
