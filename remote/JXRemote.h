#pragma once
// The measurement program's remote-control module: the server with the two
// interfaces it can listen on (LAN server, serial port), the instrument's
// part of the command tree (system, measurement and alarm commands), their
// execution against the program (IJXRemoteHost), and the "JXRemote"
// settings of the configuration file.
#include "bus/LANServer.h"
#include "bus/RS232Device.h"
#include "platform/MessageIds.h"
#include "remote/JXRemoteHost.h"
#include "remote/CommandTable.h"
#include "remote/DocShadow.h"
#include "remote/MeasValList.h"
#include "remote/Parser488.h"
#include "remote/UnitActions.h"

#include <QObject>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace jx::remote {

class TJXRemote : public QObject {
public:
    static constexpr const char* cSection = "JXRemote";
    static constexpr uint16_t cDefaultLANPort = 23451;
    // The delivered remote-enable password; the configuration file's value replaces it.
    static constexpr const char* cDefaultRENPassword = "5716";

    // Reads the settings, then activates the server (unless AActivate is False).
    explicit TJXRemote(IJXRemoteHost* AHost, QObject* AOwner = nullptr, bool AActivate = true);
    ~TJXRemote() override;

    void LoadSettings();
    void StoreSettings();

    void ParserBuildCommandTree(TParser488* Sender, TCommandBase*& ATree);
    void ParserExecProc(TCommandBase* pCmd, int32_t& ACmdId, bool IsAnswer);
    void ParserREN(TParser488* Sender);
    void ParserGTL(TParser488* Sender);
    QByteArray ValueText(const QString& ADisplay, double AValue) const;

    TCommandBase* BuildSystemCommands(TCommandBase* ANext);
    TCommandBase* BuildMeasCommands(TCommandBase* ANext);
    TCommandBase* BuildAlarmCommands(TCommandBase* ANext);

    bool GetEnabled() const { return Parser->GetEnabled(); }
    void SetEnabled(bool AValue) { Parser->SetEnabled(AValue); }
    // A load or save request failed later in the page.
    void ReportDocumentFailed() { Parser->Registers().SetDDRBits(ddrDocumentFailed); }
    QString GetRemoteSeqFile() const;

    TParser488* Parser;
    jx::bus::TRS232Device* RS232Device;
    jx::bus::TLANServer* LANServer;
    TMeasValList MeasValList;
    std::atomic<bool> SIValues{false};
    // How long a line waits, in all, for its work that reaches the unit, for the
    // main thread's status change of REN and GTL and for its document work; then
    // it is answered (a document query from the document's shadow) and the work
    // goes on in order.
    int UnitWaitMs = 100;

private:
    // The command table of the model family: groups of rows in tree order.
    static std::span<const TCmdRow<TJXRemote>> RefCapRows();
    static std::span<const TCmdRow<TJXRemote>> SourceRows();
    static std::span<const TCmdRow<TJXRemote>> SystemRows();
    static std::span<const TCmdRow<TJXRemote>> MeasRows();
    static std::span<const TCmdRow<TJXRemote>> AlarmRows();
    TCmdGroups<TJXRemote> FamilyTable() const;
    TCmd488ExecProc MakeExec(TCmdRow<TJXRemote>::THandler AHandler);
    TCommandBase* BuildGroups(const TCmdGroups<TJXRemote>& AGroups, TCommandBase* ANext);

    // Handlers of the rows.
    void ExternalRefCapCmd(TCommandBase* pCmd, bool IsAnswer);
    void InternalRefCapCmd(TCommandBase* pCmd, bool IsAnswer);
    void RefCapSwitchCmd(TCommandBase* pCmd, bool IsAnswer);
    void TemperatureUnitCmd(TCommandBase* pCmd, bool IsAnswer);
    void DocNumberCmd(TCommandBase* pCmd, bool IsAnswer);
    void InsulationTypeCmd(TCommandBase* pCmd, bool IsAnswer);
    void CorrectionFactorCmd(TCommandBase* pCmd, bool IsAnswer);
    void FileCmd(TCommandBase* pCmd, bool IsAnswer);
    void LoadSaveCmd(TCommandBase* pCmd, bool IsAnswer);
    void RecordCmd(TCommandBase* pCmd, bool IsAnswer);
    void SIValuesCmd(TCommandBase* pCmd, bool IsAnswer);
    void HighVoltageCmd(TCommandBase* pCmd, bool IsAnswer);
    void ReferenceVoltageCmd(TCommandBase* pCmd, bool IsAnswer);
    void MaximumVoltageCmd(TCommandBase* pCmd, bool IsAnswer);
    void FrequencyCmd(TCommandBase* pCmd, bool IsAnswer);
    void StabilizedCmd(TCommandBase* pCmd, bool IsAnswer);
    void SourceModeCmd(TCommandBase* pCmd, bool IsAnswer);
    void ConnectionCmd(TCommandBase* pCmd, bool IsAnswer);
    void AccuracyCmd(TCommandBase* pCmd, bool IsAnswer);
    void OverflowCmd(TCommandBase* pCmd, bool IsAnswer);
    void MeasSetCmd(TCommandBase* pCmd, bool IsAnswer);
    void MeasDataCmd(TCommandBase* pCmd, bool IsAnswer);
    void MeasValueCmd(TCommandBase* pCmd, bool IsAnswer);
    void AlarmFlagCmd(TCommandBase* pCmd, bool IsAnswer);
    void AnyAlarmCmd(TCommandBase* pCmd, bool IsAnswer);
    // Refusal: the register bits are set, the node reports an error, so no
    // "Done" follows.
    void RefuseNotNow(TCommandBase* pCmd, uint16_t ADDRBit);
    void RefuseRange(TCommandBase* pCmd);
    // The end of the current line's time for work that reaches the unit.
    TUnitActions::TClock::time_point LineDeadline() const;
    // Hands AWork to the unit's work queue and waits for it within the line's time.
    void ForUnit(std::function<void()> AWork);
    // As ForUnit, for a setting whose query answers AValue until the work has run.
    void ForUnitSetting(TCmdId AId, double AValue, std::function<void()> AWork);
    // The value of the setting AId still queued for the unit (its work not yet run).
    bool QueuedSetting(TCmdId AId, double& AValue) const;
    // Waits within the line's time until the work queued before has run, so that
    // a query or a decision sees its outcome.
    void UnitSettled();
    // The high voltage is on, or a switch-on is still on its way.
    bool HVOnOrComing();
    QByteArray MeasText(jx::signal::TMeasValues AKind, bool AlwaysDisplay);
    // What the measurement queries of a line answer from: the accuracy, the overflow and
    // every value a query or the selection can name, read while the results lock is held
    // once, by the first such query of the line. The lock is not kept for the rest of the
    // line: commands of it wait for the unit and the main thread, which the processing
    // cycle, waiting for the lock, may hold up.
    struct TMeasView {
        uint64_t Line = 0; // the parser's line it was read in; 0: none
        bool Accurate = false, Overflow = false;
        struct TValue {
            QString Text;
            double Value = 0;
        };
        std::array<TValue, jx::signal::MeasValuesCount> Values;
    };
    // The current line's view, read now when the line has none yet.
    const TMeasView& MeasView();
    // A setting of the line lets the queries after it read the measurement afresh: what
    // it changed may show in a block that has come since. The answers' form (SIVAL) and
    // the selection (MSET) change nothing measured and keep the view.
    void SettingDone(int32_t ACmdId, bool IsAnswer);
    void SetDocNumber(TCommandBase* pCmd, const QString& AElement, const QString& AText);
    void QueryDocNumber(TCommandBase* pCmd, const QString& AElement);
    // Hands document work to the main thread and waits for it within the line's time; True
    // when it has run. Otherwise ARefuse (what the shadow says of the line) decides: the
    // work does nothing, or it goes on in order.
    bool DocWork(const std::shared_ptr<TDocCall>& ACall, const std::function<void()>& AWork,
                 const std::function<bool()>& ARefuse = {});
    // A document text the main thread reads (ARead), or the shadow's when it is busy.
    QString DocText(const QString& AKey, std::function<QString(IJXRemoteHost*)> ARead);

    IJXRemoteHost* FHost;
    std::shared_ptr<TDocShadow> FDoc = std::make_shared<TDocShadow>();
    std::unique_ptr<TUnitActions> FUnit = std::make_unique<TUnitActions>();
    std::atomic<int> FHVOnComing{0}; // switch-ons queued and not yet carried out
    // The last queued value of each setting for the unit, with its work's number.
    std::map<TCmdId, std::pair<double, uint64_t>> FQueuedSettings;
    mutable std::mutex FQueuedLock;
    QString RemoteSeqFile;
    TMeasView FView;                                // the poll thread's only
    std::vector<jx::signal::TMeasValues> FViewKinds; // what the view reads
};

// The program's remote-control module; null until it is created.
extern TJXRemote* JXRemote;

} // namespace jx::remote
