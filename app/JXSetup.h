#pragma once
// TJXSetupFrame: the setup page. The operator describes the device under
// test and the test conditions, picks the reference capacitor, supply,
// current comparator and options, and gets the insulation's temperature
// correction factor. The page keeps nothing itself: every field is loaded
// from and stored into the test document ("DUTGeneral" and the "Setup"
// element of "JX") and the instrument data module with its working results
// record. TSetupWiz is the mandatory-field wizard of the page.
#include "app/JXSetupInstrument.h"
#include "app/JXTempCorr.h"
#include "bus/CommIFace.h"
#include "platform/NotifyTarget.h"
#include "signal/CalcTypes.h"
#include "touchui/AscEdit.h"
#include "touchui/NumEdit.h"
#include "touchui/PanelButton.h"
#include "touchui/StateButton.h"
#include "touchui/XPPageControl.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace jx::document {
class TQVXML;
}
namespace jx::platform {
class TCustomIniFile;
}
namespace jx::remote::ui {
class TJXI3ESetupDlg;
}

namespace jx::app {

class TJXSetupFrame;

// One entry of the external Cn list: cable length (m) and capacitance (F).
struct TCnParams {
    double Len = 0;
    double Value = 0;
};

class TSetupWiz {
public:
    explicit TSetupWiz(TJXSetupFrame* AFrame);
    void Reset();
    void SetActive(bool Val);
    bool Active() const { return FActive; }
    bool IsDone(QWidget* ATab) const;
    bool IsAllDone() const;
    int GetTabImageIndex(QWidget* ATab) const;
    void SetDone(QWidget* ATab);
    // The tab-change check when leaving AActivePage; the missing entries go to AMemo.
    bool AllowNextPage(QWidget* AActivePage, QPlainTextEdit* AMemo);

    bool bDUTDone = false, bCondDone = false, bSetDone = false, bOptDone = false, bTempDone = false;

private:
    TJXSetupFrame* JXSetup;
    bool FActive = false;
};

class TJXSetupFrame : public QWidget {
public:
    // The page on an instrument that outlives it (the tests' fakes).
    TJXSetupFrame(QWidget* AOwner, ISetupInstrument& AInstrument);
    // The page owning its instrument (the program's adapter).
    TJXSetupFrame(QWidget* AOwner, std::unique_ptr<ISetupInstrument> AInstrument);
    ~TJXSetupFrame() override;

    jx::platform::HWND Handle() const { return FHandle; }
    void HandleMessage(jx::platform::TMessage& M);

    // ---- exchange with the document and the data module
    void DataToFields(bool ByRemote);
    void FieldsToData(QObject* Sender);
    void DoChangeFields(QObject* Sender);
    void DoSaveXML(QObject* Sender);
    void SaveXML();
    void DoChangeSettings();
    void SetCnValues();
    void InitJXDocData(bool WithDUTGeneral);
    void LoadSettings();
    void StoreSettings();
    void QuickStart();
    void PageControl1Change();
    // Settings of a document read under LoadSettingsFromXML; all values are
    // checked first, a bad one applies none. False when one was refused.
    bool LoadSettingsFromXML();
    bool IsFahrenheit() const;
    bool IsCelsius() const;
    bool TemperatureOf(const QString& Text, double& V) const;
    QString TemperatureText(const jx::touchui::TNumEdit* E) const;
    void StoreTemperaturesInUnit();
    bool IsShowing() const;

    // ---- temperature correction
    bool LoadTempCorrectionTable();
    TTempCorrNode Set_tvTempCorr(const QString& AnInsulation);
    bool IsInTempCorrList(const QString& AnInsulation);
    void tvTempCorrChange(QObject* Sender);
    void CalcTempCorrFact(QObject* Sender);
    void ChangeTemperatureUnits(bool ToCelsius);
    void bnTempUnitClick();
    const TTempCorrTable& TempCorr() const { return FTempCorr; }
    // The tree item of a node (none for an invalid node).
    QTreeWidgetItem* TreeItem(const TTempCorrNode& N) const;

    // ---- wizard
    void SetTabImages();
    void SetDone(QObject* Sender);
    void LoadFromTemplate();
    bool PageControl1Changing(int AFrom, int ATo);
    void bnAbortMandatoryClick();
    // Lays the wizard's memo over the bottom of the tab pages, as high as
    // its lines need, so that the operator reads why the tab stays.
    void PlaceSetupWizMemo();

    // ---- actions of the Settings tab
    void UpdateExtCnList();
    void SetExtCnListSelected(int Value);
    int ExtCnListSelected() const { return FExtCnListSelected; }
    void bnCnListClick();
    void bnExtCnClick();
    void bnCurrentBoosterClick();
    void bnExtACSupplyClick();
    void bnCCConfigurationClick();
    void bnTestFreqEnableClick();
    void bnDetStrayParClick();
    void edCableCxLengthChange();
    void edExtCableCnLenChange();
    // ---- actions of the Options tab
    void bnDataPathClick();
    void bnRemoteSetupClick();
    void edRemotePasswordChange();
    void bnGoToLocalClick();
    void bnFactorySettingsClick();

    // Hooks of the sequence page for the stray-capacitance sequence: keep the
    // document's file name, load a sequence file, set a cell of the sequence
    // grid. Unset hooks do nothing (no sequence page yet).
    struct TSequenceHooks {
        std::function<void(const QString& AFileName)> SetFileNameSave;
        std::function<bool(const QString& AFileName)> LoadSeqFile;
        std::function<void(int ACol, int ARow, const QString& AText)> SetCell;
    } SequenceHooks;
    // Home folder of the document dialogs (set when the data folder changes).
    std::function<void(const QString& AFolder)> OnDocumentFolderChanged;
    // Shows the remote-interface setup dialog; true on OK. By default the
    // remote module's own dialog.
    std::function<bool()> OnRemoteSetupDialog;

    bool Loading = true;
    bool TempCorrFactIsValid = false;
    int FExternalCnListCount = 0;
    std::vector<TCnParams> ExternalCnList;
    TSetupWiz* SetupWiz = nullptr;

    // ---- components
    jx::touchui::TXPPageControl* PageControl1;
    QWidget *tbEUTInfo, *tbCondition, *tbSettings, *tbOptions, *tbAuxiliary, *tbXML;
    QPlainTextEdit* txSetupWiz;
    jx::touchui::TPanelButton* bnAbortMandatory;
    // DUT Info
    jx::touchui::TAscEdit *edType, *edBuilt, *edSerialNo, *edManufacturer, *edDescription, *edUser, *edLocation,
        *edInventoryNo, *edOperator, *edSupervisor, *edJobNo;
    jx::touchui::TAscMemo* edNotes;
    QGroupBox *gbDUT, *gbTestInfo, *gbNotes;
    QLabel *lbSrNr, *lbOp, *lbSrNrStar, *lbOpStar, *lbMandatory;
    // Auxiliary
    jx::touchui::TAscEdit* edAuxTitle[7];
    jx::touchui::TAscEdit* edAuxText[7];
    // Conditions
    QTreeWidget* tvTempCorr;
    QTableWidget* sgTempTable;
    QLabel *lbInsulation, *lbCorrFact, *lbTemp, *lbTempStar, *lbTempMand;
    jx::touchui::TNumEdit *edInsulationTemp, *edAmbientTemp, *edHumidity;
    jx::touchui::TPanelButton* bnTempUnit;
    // Settings
    QGroupBox *gbExternalCnList, *gbExtCn, *gbStandardConns, *gbMeasuringCable, *gbExtGSTAccurracy, *gbACSupply,
        *gbCurrentBooster, *gbInductance, *gbTestFrequency, *gbCurrentTrafo;
    jx::touchui::TPanelButton* bnCnList;
    QLabel *lbCnIntern1, *lbCnIntern, *imCnIntern, *lbCnSetStar, *lbSettingsMandatary, *lbZavraLen;
    jx::touchui::TNumEdit *edExtCnValue, *edTgDCn50Hz, *edExtCableCnLen, *edCableCxLength;
    jx::touchui::TStateButton* bnExtCn;
    jx::touchui::TPanelButton* bnTestCircuits;
    jx::touchui::TNumEdit *edStrayCap, *edStrayTanD, *edStrayVolt;
    jx::touchui::TPanelButton* bnDetStrayPar;
    jx::touchui::TStateButton *bnStrayCalc, *bnExtACSupply, *bnCurrentBooster, *bnInductance, *bnTestFreqEnable;
    jx::touchui::TNumEdit* edTestFreq;
    jx::touchui::TStateButton *cbCT_XEnable, *cbCT_XPhaseShift180, *cbCT_NEnable;
    jx::touchui::TNumEdit *edCT_XRatioHgh, *edCT_XRatioLow, *edCT_NRatioHgh, *edCT_NRatioLow;
    QLabel *lbXRatio, *lbNRatio, *lbCCConfiguration, *imCCInfo, *lbHVCableResistor;
    QWidget* pnNPath;
    QWidget* pnHVCableResistor;
    jx::touchui::TPanelButton *bnPhaseShift180, *bnCCConfiguration;
    jx::touchui::TNumEdit* edCableResistor;
    // Options
    jx::touchui::TPanelButton *bnLanguage, *bnStartup, *bnLinePrinter, *bnFactorySettings, *sbUserInterface,
        *sbUserInput;
    jx::touchui::TStateButton* bnEnableMandats;
    QLabel* lbLinePrint;
    QGroupBox *gbRemoteAccess, *GroupBox6;
    jx::touchui::TStateButton* bnRemoteEnable;
    jx::touchui::TPanelButton *bnGoToLocal, *bnRemoteSetup, *bnDataPath;
    jx::touchui::TAscEdit* edRemotePassword;
    QWidget *pnLan, *pnRS232;
    QLabel *lbServerName, *lbIPAddress, *lbPort, *lbRS232Info, *lbQVOXPath;
    // XML: the memo is made when the tab is first shown (null until then)
    // and shows the document as it is then.
    QPlainTextEdit* mmXML = nullptr;

protected:
    bool eventFilter(QObject* O, QEvent* E) override;

private:
    // The tabs, each built with its controls, layout and handlers in a file
    // of its own (JXSetupTab<name>.cpp), in the order of the tabs.
    void BuildTabDUTInfo();
    void BuildTabConditions();
    void BuildTabSettings();
    void BuildTabOptions();
    void BuildTabAuxiliary();
    void BuildTabXML();
    // The test object's text fields and the names of their document elements
    // (from the field table of the "DUT Info" tab).
    std::vector<std::pair<jx::touchui::TAscEdit*, const char*>> DUTFields() const;
    friend class TSetupWiz;
    jx::document::TQVXML* Doc() const;
    bool RemoteControlled() const;
    void SetRatioLabel(QLabel* L, double Hgh, double Low);
    jx::signal::TCapSwitch ShownCap() const;
    // The Cn fields (and the measuring-cable length) from capacitor C.
    void ShowCnFields(jx::signal::TCapSwitch C, bool WithCxLength);
    void SetCableResistorView(bool Show);
    void FillTree();
    void ShowDisplayGrid();
    void SetCorrFactLabel(bool Valid, double K);
    void EnableGroup(QWidget* Group, bool Enabled, bool WithTextEdits);
    void ShowXML();
    QPlainTextEdit* XMLMemo();
    double LenToField(double Metres) const;
    double FieldToLen(double Value) const;
    // The length (m) a cable field stands for: the module's own length AMetres
    // while the field shows it (rounded to the field's digits, in its unit),
    // else the field's value.
    double StoredLen(const jx::touchui::TNumEdit* E, double AMetres) const;
    void SetLengthUnits(bool Feet);
    QString Msg(const QString& Text);
    bool Ask(const QString& Text);

    ISetupInstrument& FInstrument;
    std::unique_ptr<ISetupInstrument> FOwnedInstrument;
    jx::platform::HWND FHandle = nullptr;
    TTempCorrTable FTempCorr;
    int FExtCnListSelected = 0;
    bool FTreeHandlerOn = true;
    bool FInDocWrite = false;
    // The remote interface chosen in the settings while the dialog is not made.
    jx::bus::TComDevice FRemoteDevice = jx::bus::dvLAN;

public:
    // The remote-interface setup dialog, made when it is first shown (null
    // until then, and without the remote module).
    jx::remote::ui::TJXI3ESetupDlg* I3ESetupDlg = nullptr;
    jx::remote::ui::TJXI3ESetupDlg* RemoteSetupDialog();
};

// The page of the program (a unit-level variable, so that the remote side reaches it).
extern TJXSetupFrame* JXSetupFrame;

} // namespace jx::app
