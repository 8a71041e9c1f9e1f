#pragma once
// The one form of the network settings tool: puts a network adapter of the
// PC on the instrument's subnet, switches it to DHCP, or gives it back what
// it had when the tool started.
#include "bus/IPSettings.h"
#include "platform/net/NetConfig.h"

#include <QDialog>
#include <QList>
#include <memory>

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
    virtual bool ApplyDhcp(int Index, const QString& MAC, QString* Error) = 0;
    virtual bool ApplySnapshot(const jx::platform::TNetSnapshot& S, QString* Error) = 0;
    virtual bool CanChange() = 0;
};

class TSystemAdapterSource : public IAdapterSource {
public:
    bool List(QList<jx::platform::TNetAdapter>& Adapters, QString* Error) override;
    bool Snapshot(int Index, const QString& MAC, jx::platform::TNetSnapshot& S, QString* Error) override;
    bool ApplyStatic(int Index, const QString& MAC, const jx::platform::TStaticIp4& Cfg, QString* Error) override;
    bool ApplyDhcp(int Index, const QString& MAC, QString* Error) override;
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

private:
    void FormCreate();
    // The chosen adapter, after the question for the one with the PC's
    // default route; nullptr when none is chosen or the user declined.
    const TAdapterConfig* ChosenForChange();
    void Done(bool Ok, const QString& Error);
    // A run-time text of the language file (section "IPSettingsForm").
    QString Txt(const char* AName, const char* ADefault) const;

    std::unique_ptr<IAdapterSource> FOwnSource;
    IAdapterSource* FSource = nullptr;
    jx::foundation::TLangManager* FLM = nullptr;
    TAdapterConfig FDefaultSettings;
    QList<jx::platform::TNetAdapter> FNet; // the listing behind ActCfgAr
};

} // namespace jx::ipsettings
