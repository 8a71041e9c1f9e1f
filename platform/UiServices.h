#pragma once
// The questions core code may ask the user: message boxes with the Delphi
// modal results, text and password queries, file and folder choosers.
// The program installs TQtUiServices (platform/ui); tests install
// TScriptedUiServices (tests/support).
// No widget header is needed to use this interface.
#include <QString>
#include <cstdint>
#include <initializer_list>

namespace jx::platform {

enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
};

enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll };

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// A set of buttons: TMsgDlgButtons{mbYes, mbNo}.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> List)
    {
        for (TMsgDlgBtn b : List)
            FBits |= Bit(b);
    }
    constexpr bool Contains(TMsgDlgBtn B) const { return (FBits & Bit(B)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr TMsgDlgButtons& operator<<(TMsgDlgBtn B)
    {
        FBits |= Bit(B);
        return *this;
    }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    static constexpr uint32_t Bit(TMsgDlgBtn B) { return 1u << unsigned(B); }
    uint32_t FBits = 0;
};

// Modal result of a button (mbOK -> mrOk ...).
int ButtonResult(TMsgDlgBtn Button);
// The answer used when no window may be shown: the most cautious button
// offered (Cancel, No, Abort, OK, then the others in button order).
int CautiousResult(TMsgDlgButtons Buttons);

class IUiServices {
public:
    virtual ~IUiServices() = default;

    // Modal message box; returns the modal result of the pressed button.
    // An empty Caption gives the application's name.
    virtual int MessageBox(const QString& Text, const QString& Caption, TMsgDlgButtons Buttons,
                           TMsgDlgType Type, TMsgDlgBtn DefaultButton) = 0;
    // Text query: true and Value = entered text on OK; Value unchanged otherwise.
    virtual bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) = 0;
    // The same with masked input (at most 255 characters).
    virtual bool PasswordQuery(const QString& Caption, const QString& Prompt, QString& Value) = 0;
    // File choosers. Filter: "Text (*.txt);;All (*)" or Delphi's
    // "Text|*.txt|All|*.*". FileName holds the proposed name on entry and
    // the chosen one on true.
    virtual bool OpenFileName(const QString& Caption, const QString& Filter, const QString& InitialDir,
                              QString& FileName) = 0;
    virtual bool SaveFileName(const QString& Caption, const QString& Filter, const QString& InitialDir,
                              QString& FileName) = 0;
    virtual bool SelectFolder(const QString& Caption, const QString& InitialDir, QString& Folder) = 0;
};

// Installs the services (not owned; nullptr restores the built-in headless
// one, which shows nothing, answers CautiousResult/false and traces).
// Returns the previous services.
IUiServices* SetUiServices(IUiServices* Services);
IUiServices& UiServices();

// Installs services for the lifetime of the object.
class TUiServicesOverride {
public:
    explicit TUiServicesOverride(IUiServices& S) : FOld(SetUiServices(&S)) {}
    ~TUiServicesOverride() { SetUiServices(FOld); }
    TUiServicesOverride(const TUiServicesOverride&) = delete;
    TUiServicesOverride& operator=(const TUiServicesOverride&) = delete;

private:
    IUiServices* FOld;
};

// True in the thread of the application object (false without one).
bool IsMainThread();

// Converts a Delphi filter ("Name|*.a;*.b|...") into Qt's form; a filter
// without "|" is returned unchanged.
QString DelphiFilterToQt(const QString& Filter);

} // namespace jx::platform
