#pragma once
// The one form of the network settings tool: puts a network adapter of the
// PC on the instrument's subnet, switches it to DHCP, or gives it back what
// it had when the tool started.
#include "bus/IPSettings.h"
#include "platform/net/NetConfig.h"

#include <QDialog>
#include <QList>
#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace jx::touchui {
class TPanelButton;
}
namespace jx::foundation {
class TLangManager;
}

namespace jx::ipsettings {

// Where the form reads and changes the adapters; the system's one works
// through the kernel, tests give a fake.
class IAdapterSource {
public:
    virtual ~IAdapterSource() = default;
    virtual bool List(QList<jx::platform::TNetAdapter>& Adapters, QString* Error) = 0;
    virtual bool Snapshot(int Index, const QString& MAC, jx::platform::TNetSnapshot& S, QString* Error) = 0;
    virtual bool ApplyStatic(int Index, const QString& MAC, const jx::platform::TStaticIp4& Cfg, QString* Error) = 0;
    // Called on a worker thread; the wait ends early when *Cancel turns true.
    virtual bool ApplyDhcp(int Index, const QString& MAC, QString* Error, const std::atomic<bool>* Cancel) = 0;
    virtual bool ApplySnapshot(const jx::platform::TNetSnapshot& S, QString* Error) = 0;
    virtual bool CanChange() = 0;
};

class TSystemAdapterSource : public IAdapterSource {
public:
    bool List(QList<jx::platform::TNetAdapter>& Adapters, QString* Error) override;
    bool Snapshot(int Index, const QString& MAC, jx::platform::TNetSnapshot& S, QString* Error) override;
    bool ApplyStatic(int Index, const QString& MAC, const jx::platform::TStaticIp4& Cfg, QString* Error) override;
    bool ApplyDhcp(int Index, const QString& MAC, QString* Error, const std::atomic<bool>* Cancel) override;
    bool ApplySnapshot(const jx::platform::TNetSnapshot& S, QString* Error) override;
    bool CanChange() override;
};

using jx::bus::TAdapterConfig;
using jx::bus::TAdapterConfigAr;

// The adapter text: "name:" CR LF, then "IP Address:" and every address,
// each followed by CR LF.
QString IpSettingsAdapterText(const jx::platform::TNetAdapter& A);

class TIpSettingsForm : public QDialog {
    Q_OBJECT
public:
    // Source is not owned; nullptr takes the system's adapters.
    explicit TIpSettingsForm(IAdapterSource* Source = nullptr, QWidget* Parent = nullptr);
    ~TIpSettingsForm() override;

    const TAdapterConfig& DefaultSettings() const { return FDefaultSettings; }
    void SetDefaultSettings(const TAdapterConfig& Value) { FDefaultSettings = Value; }
    // Reads the adapters into the state list of bnAdapter and Configs; the
    // chosen adapter stays chosen (by index and MAC).
    void UpdateIps(TAdapterConfigAr& Configs);

    // Translates the form and its messages (ALM not owned); none: English.
    void SetLanManager(jx::foundation::TLangManager* ALM);

    void bnTestItClick();
    void bnDHCPClick();
    void bnRestoreClick();
    void bnOkClick();
    void bnCancelClick();

    TAdapterConfigAr InitCfgAr, ActCfgAr;
    // Every adapter's set-up when the form was created.
    QList<jx::platform::TNetSnapshot> InitSnapshots;

    QPlainTextEdit* Memo1 = nullptr;
    jx::touchui::TPanelButton* bnAdapter = nullptr;
    QPushButton* bnTestIt = nullptr;
    QPushButton* bnDHCP = nullptr;
    QPushButton* bnRestore = nullptr;
    QPushButton* bnOk = nullptr;
    QPushButton* bnCancel = nullptr;
    QLabel* lbNoRights = nullptr; // shown when the tool may not change addresses
    QLabel* lbWait = nullptr;     // shown while the DHCP client waits for a lease

    // True while "DHCP on" waits for its lease on the worker thread.
    bool IsWaiting() const { return FWorker.joinable(); }

    void reject() override;

private:
    void FormCreate();
    void Relayout();
    // The chosen adapter, after the question for the one with the PC's
    // default route; nullptr when none is chosen or the user declined.
    const TAdapterConfig* ChosenForChange();
    void Done(bool Ok, const QString& Error);
    void SetWaiting(bool Waiting);
    void DhcpDone(bool Ok, const QString& Error);
    // A run-time text of the language file (section "IPSettingsForm").
    QString Txt(const char* AName, const char* ADefault) const;

    std::unique_ptr<IAdapterSource> FOwnSource;
    IAdapterSource* FSource = nullptr;
    jx::foundation::TLangManager* FLM = nullptr;
    TAdapterConfig FDefaultSettings;
    QList<jx::platform::TNetAdapter> FNet; // the listing behind ActCfgAr
    // The DHCP wait: the worker only calls FSource->ApplyDhcp and posts the
    // result back; FCancel is its one shared state.
    std::thread FWorker;
    std::atomic<bool> FCancel{false};
};

} // namespace jx::ipsettings
