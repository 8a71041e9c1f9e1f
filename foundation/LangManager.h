#pragma once
// Language manager and language component. The manager lists the language
// files (".lan") of a language folder, holds the chosen file and its common
// file ("Common.ori") in memory, applies their texts to forms (Qt widget
// trees) and reads run-time texts by section and name; in build mode it
// writes every text of the program into original-language files (".ori")
// instead, from which translators make new language files.
//
// A form is any widget given to MakeForm (usually a top-level window or a
// page); its components are the named objects below it. The manager reads
// and writes the texts of widgets through the installed IFormWidgets
// (foundation/FormWidgets.h); the hooks of ILangTranslatable it serves itself. A component's key is
// its object name, preceded by the names of the frames it sits in
// ("frSetup.bnStart"); a frame is a widget marked with SetLangFrame. Objects
// without a name, or with Qt's internal "qt_" names, are skipped.
// Integer property "Tag" (or "tag"): 98 = never written in build mode; on a
// frame 99 = its texts live in the common file.
//
// Main thread only.
#include "foundation/WinMsgList.h"
#include "platform/IniFile.h"
#include "platform/NotifyTarget.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace jx::foundation {

class TLangComponent;
class TLangFile;

enum TLMOptions { lmNumUnits = 1, lmClassNames = 2 };
using TLMSetOptions = int; // set of TLMOptions

// Marks a widget as a frame: its components' keys are relative to it and are
// also looked up in a section named after its class.
void SetLangFrame(QObject* Widget, bool IsFrame = true);
bool IsLangFrame(const QObject* Object);
// The component's Tag (0 when it has none).
int LangTag(const QObject* Object);

// Value rules of the language files.
// Read: a value that starts with a double quote and holds another one later,
// with at least one character between the first and the last, becomes the
// text between them; every other value (also two quotes alone) stays as it is.
QString LangUnquote(const QString& Value);
// "/r/n" in a stored text <-> a line break.
QString LangDecodeBreaks(const QString& Value);
QString LangEncodeBreaks(const QString& Value);
// Written form of a text: line breaks as "/r/n", in double quotes.
QString LangQuote(const QString& Value);

class TLangManager : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    explicit TLangManager(QObject* AOwner = nullptr);
    ~TLangManager() override;

    // ---- languages
    int Count() const { return int(FLangList.size()); }
    QString GetLanguageName(int Index) const;
    const QStringList& LanguageList() const { return FLangList; }
    QString GetLanguage() const;
    QString Language() const { return GetLanguage(); }
    // Selects a language of LanguageList (case-insensitive) and re-translates
    // every registered form; nothing for an unknown name.
    void SetLanguage(const QString& Value);
    // Selects the language of the system's locale (its English name, e.g.
    // "German") when a file has it, else Fallback; false when neither exists.
    bool SetSystemLanguage(const QString& Fallback);
    const QString& LanguageFolder() const { return FLanguageFolder; }
    // Scans the folder; it is taken only when it holds a language file.
    void SetLanguageFolder(const QString& Value);
    const QString& LangExtension() const { return FLangExtension; }
    void SetLangExtension(const QString& Value) { FLangExtension = Value; }
    // Language files as wide-string INI files (keys by Unicode case folding,
    // new files UTF-16LE); set before the folder and the language.
    bool WideFiles() const { return FWideFiles; }
    void SetWideFiles(bool Value) { FWideFiles = Value; }
    // Name of the header section (the application title, "6105a").
    const QString& ApplicationTitle() const { return FApplicationTitle; }
    void SetApplicationTitle(const QString& Value) { FApplicationTitle = Value; }

    // ---- files
    const QString& AppFileName() const { return FAppFileName; }
    void SetAppFileName(const QString& Value);
    // A language file and its common file from their bytes instead of the language folder
    // (the header is read as from a file; the texts are applied at once).
    void LoadLanguageTexts(const QByteArray& AAppText, const QByteArray& ACommonText);
    const QString& CommonLanguageFile() const { return FCommonLanguageFile; }
    void SetCommonLanguageFile(const QString& Value);
    const QString& Created() const { return FCreated; }
    const QString& Modified() const { return FModified; }
    const QString& Version() const { return FVersion; }
    // True when the language file (AppFile) or the common file is in memory.
    bool AppFileLoaded() const { return FIniApp != nullptr; }
    bool CommonFileLoaded() const { return FIniCommon != nullptr; }

    // ---- build mode
    const QString& OriginalFile() const { return FOriginalFile; }
    void SetOriginalFile(const QString& Value) { FOriginalFile = Value; }
    bool BuildLanguage() const { return FBuildLanguage; }
    // On: the build files are chosen and opened now (once per run).
    void SetBuildLanguage(bool Value);
    bool CancelAll() const { return FCancelAll; }
    bool IsLoading() const { return FIsLoading; }
    TLMSetOptions Options() const { return FOptions; }
    void SetOptions(TLMSetOptions Value) { FOptions = Value; }

    // ---- translation
    // Translates the form (or writes its texts in build mode) unless it was
    // done already in this language and ForceIt is false.
    void MakeForm(QObject* AForm, bool ForceIt, bool UseCommonFile);
    void ReadForm(QObject* AForm, bool UseCommonFile);
    void WriteForm(QObject* AForm, bool UseCommonFile);
    // Translates an object created at run time as if it were a form.
    void ReadComponent(QObject* AComp, bool UseCommonFile);
    // Run-time text: outside build mode AValue becomes the file's text when
    // the key exists; in build mode AValue is written (and left unchanged).
    void MakeText(const QString& ASection, const QString& AName, QString& AValue, bool UseCommonFile);
    void MakeText(const QString& ASection, const QString& AName, QByteArray& AValue, bool UseCommonFile);
    // The same for a list ("<Name>.List[i]").
    void MakeStringList(const QString& ASection, const QString& AName, bool Common, QStringList& AValue);
    void MakeConsts() {}
    // Clears ShownForms and delivers WM_LANGUAGE_CHANGED to every registered
    // component, after OnBeforeLanguageChanged.
    void PerformLanguageChanged();
    // Key of a component below the root (the form, or the ancestor whose
    // class name is ActComponentName).
    QString GetFullName(const QString& ActComponentName, const QObject* AComponent) const;

    // Groups many build-mode writes into one save of each file.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();

    void SetOnBeforeLanguageChanged(TNotifyEvent E) { FOnBeforeLanguageChanged = std::move(E); }
    const TNotifyEvent& OnBeforeLanguageChanged() const { return FOnBeforeLanguageChanged; }

    const QStringList& ShownForms() const { return FShownForms; }
    // Registered language components (registration order).
    TWinMsgList& FormList() { return FFormList; }

protected:
    struct TWalk;
    // Applies (or writes) the texts of one component.
    virtual void DoReadComponent(TWalk& W, QObject* AComp);
    virtual void DoWriteComponent(TWalk& W, QObject* AComp);

private:
    friend class TLangComponent;
    void Walk(QObject* ARoot, bool UseCommonFile, bool Write);
    void OpenBuildFiles();
    bool SaveFiles();
    TLangFile* File(bool Common) const { return Common ? FIniCommon.get() : FIniApp.get(); }
    void RemoveComponent(TLangComponent* C);
    void ReadAppFileHeader();

    QString FLanguage;
    QString FLanguageFolder;
    QString FLangExtension;
    QString FApplicationTitle;
    QStringList FLangList;
    QStringList FFileList;
    QString FAppFileName;
    QString FCommonLanguageFile;
    std::unique_ptr<TLangFile> FIniApp;
    std::unique_ptr<TLangFile> FIniCommon;
    QString FCreated;
    QString FModified;
    QString FVersion;
    QString FOriginalFile;
    bool FBuildLanguage = false;
    bool FWideFiles = false;
    bool FFirst = true;
    bool FCancelAll = false;
    bool FIsLoading = false;
    TLMSetOptions FOptions = lmNumUnits;
    QStringList FShownForms;
    TWinMsgList FFormList;
    TNotifyEvent FOnBeforeLanguageChanged;
    int FUpdateCount = 0;
    bool FSavePending = false;
};

// Dropped on every form: links the form to the manager, so that the form is
// translated once its creation has finished and again after every language
// change. The owner widget is the form (none when it is a frame).
class TLangComponent : public jx::platform::TNotifyTarget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TLangComponent* Sender)>;

    explicit TLangComponent(QObject* AOwner = nullptr);
    ~TLangComponent() override;

    TLangManager* LanManager() const { return FLanManager; }
    // Registers with the manager and posts WM_LANGUAGE_CHANGED to itself;
    // nullptr is ignored. A component registers once with one manager.
    void SetLanManager(TLangManager* Value);
    bool UseCommonLanguageFile() const { return FUseCommonLanguageFile; }
    void SetUseCommonLanguageFile(bool Value) { FUseCommonLanguageFile = Value; }
    QObject* Form() const; // a widget
    // Raised after every translation of the form (texts composed at run time).
    void SetOnLanguageChanged(TNotifyEvent E) { FOnLanguageChanged = std::move(E); }

protected:
    void HandleMessage(jx::platform::TMessage& Message) override;
    void WMLanguageChanged();

private:
    QPointer<TLangManager> FLanManager;
    QPointer<QObject> FForm; // a QWidget
    bool FUseCommonLanguageFile = false;
    TNotifyEvent FOnLanguageChanged;
};

} // namespace jx::foundation
