/*
 * Translates forms and message texts from language files in INI format or, in build mode, writes
 * the texts found on the forms into such files. TLangManager keeps an application file and a
 * common file in memory as TLangFile objects; a language change is sent to the registered
 * TLangComponent objects, which call MakeForm for the form they sit on. From there Walk gathers
 * the objects below the form, and one TWalk, given a section and key for each object, moves the
 * texts to or from the object's ILangTranslatable interface or the FormWidgets service.
 * SetLanguageFolder has to come before SetLanguage, which searches the list it fills.
 */
#include "foundation/LangManager.h"

#include "platform/TntIniFiles.h"

#include "foundation/FormWidgets.h"
#include "foundation/LangTranslatable.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/DelphiFormat.h"
#include "platform/Paths.h"
#include "platform/UiServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QVariant>

namespace jx::foundation {

using jx::platform::TMemIniFile;

namespace {

// Dynamic property that marks a widget as a frame; SetLangFrame writes it and IsLangFrame reads
// it.
const char* const FramePropertyName = "jxLangFrame";
const QString CrLf = QStringLiteral("\r\n");
// These are four plain characters with forward slashes, not an escape sequence, so a text of
// several lines fits on one INI line.
const QString StoredCrLf = QStringLiteral("/r/n");
// An object with this tag is left out when a language file is built; reading ignores the tag.
constexpr int TagNoWrite = 98;
// On a frame this tag moves the frame's section from the application file to the common file.
constexpr int TagCommonFrame = 99;

QString Fold(const QString& S) { return jx::platform::FoldIniKey(S); }

// Class name without namespace ("jx::app::TMainForm" -> "TMainForm").
QString ClassName(const QObject* O)
{
    const QString N = QString::fromLatin1(O->metaObject()->className());
    const int P = N.lastIndexOf(QStringLiteral("::"));
    return P < 0 ? N : N.mid(P + 2);
}

// An object without a name has no key to look up, and Qt gives "qt_" names to its own internal
// children.
bool Skipped(const QObject* O)
{
    const QString N = O->objectName();
    return N.isEmpty() || N.startsWith(QStringLiteral("qt_"));
}

// Declared early for IsOtherForm; the body stands further down, where the unnamed namespace is
// opened again.
bool HasLangComponent(const QObject* O);

// A widget that is a window of its own (not a popup menu), or a page with a
// language component of its own, is another form: it has its own section.
bool IsOtherForm(const QObject* O)
{
    if (!O->isWidgetType())
        return false;
    // Such a page gets its own language message and is translated by its own component, so the
    // walk of the outer form must leave it alone.
    if (HasLangComponent(O))
        return true;
    // Without a widget service no window can be recognised, and the widget then counts as part of
    // the form being walked.
    const IFormWidgets* Widgets = FormWidgets();
    return Widgets && Widgets->IsWindow(O) && !Widgets->IsPopup(O);
}

QString SectionOf(const QObject* Form, TLMSetOptions Options)
{
    // A form without an object name falls back to its class name, so the section name does not end
    // up empty.
    if ((Options & lmClassNames) || Form->objectName().isEmpty())
        return ClassName(Form);
    return Form->objectName();
}

QString StripQuotes(const QString& S)
{
    // A lone quote both starts and ends the string; the length test keeps it from being taken for
    // a pair.
    if (S.size() >= 2 && S.startsWith(u'"') && S.endsWith(u'"'))
        return S.mid(1, S.size() - 2);
    return S;
}

// A language-file name from a file header: only a name inside the language
// folder is accepted.
QString PlainFileName(const QString& Name)
{
    // Quotes go first because header values are stored with them. For example, "sub\My.ori" in
    // quotes loses the quotes, becomes sub/My.ori and ends as My.ori.
    QString N = StripQuotes(Name.trimmed());
    N.replace(u'\\', u'/');
    N = N.mid(N.lastIndexOf(u'/') + 1);
    // A value that ends in a slash leaves nothing after the cut, and the default name takes its
    // place.
    if (N.isEmpty() || N == QStringLiteral(".") || N == QStringLiteral(".."))
        return QStringLiteral("Common.ori");
    return N;
}

QString ToFolder(const QString& Value)
{
    QString F = Value;
    F.replace(u'\\', u'/');
    // An empty value stays empty instead of turning into "/", the root folder; SetLanguageFolder
    // relies on this when it tests for empty.
    if (!F.isEmpty() && !F.endsWith(u'/'))
        F += u'/';
    return F;
}

} // namespace

// A language file held in memory, with access to the values as stored
// (the INI class strips one pair of quotes itself, the language files have
// their own rule).
class TLangFile {
public:
    // Wide: the file kind of the command tester (wide-string INI files).
    TLangFile(const QString& FileName, bool Wide)
        : FIni(Wide ? std::make_unique<jx::platform::TTntMemIniFile>(FileName)
                    : std::make_unique<jx::platform::TMemIniFile>(FileName)),
          FWide(Wide)
    {
    }

    // Returns false and leaves Value untouched when the key is absent; a key that is present but
    // empty returns true. Callers that keep a default or accept an empty hint depend on this
    // difference.
    bool Raw(const QString& Section, const QString& Key, QString& Value)
    {
        const QHash<QString, QString>& S = SectionCache(Section);
        auto It = S.constFind(FoldKey(Key.trimmed()));
        if (It == S.constEnd())
            return false;
        Value = It.value();
        return true;
    }
    // Here an absent key and an empty value look the same.
    QString Raw(const QString& Section, const QString& Key)
    {
        QString V;
        Raw(Section, Key, V);
        return V;
    }
    bool Exists(const QString& Section, const QString& Key)
    {
        QString V;
        return Raw(Section, Key, V);
    }
    bool SectionExists(const QString& Section) { return FIni->SectionExists(Section); }
    void Write(const QString& Section, const QString& Key, const QString& StoredValue)
    {
        FIni->WriteString(Section, Key, StoredValue);
        // The cached section is now out of date; dropping it makes the next Raw build it again
        // from FIni.
        FCache.remove(FoldKey(Section.trimmed()));
    }
    // After writes made directly to Ini().
    void Invalidate(const QString& Section) { FCache.remove(FoldKey(Section.trimmed())); }
    void Clear()
    {
        FIni->Clear();
        FCache.clear();
    }
    // Writes made through this reference go past the cache, so the caller has to call Invalidate
    // for the section it changed.
    jx::platform::TMemIniFile& Ini() { return *FIni; }
    bool Save()
    {
        if (FIni->UpdateFile())
            return true;
        DbgLog(9, nullptr, QStringLiteral("Language file %s not written: %s"), {FIni->FileName(), FIni->LastError()});
        return false;
    }

private:
    // Builds the key-to-value table of a section on first use. The returned reference points into
    // FCache and holds only until the next insertion or removal there, so callers copy the value
    // at once.
    const QHash<QString, QString>& SectionCache(const QString& Section)
    {
        // Texts are read in runs on one section: its name is folded once for the run.
        if (FLastSectionFolded.isNull() || Section != FLastSection) {
            FLastSection = Section;
            FLastSectionFolded = FoldKey(Section.trimmed());
        }
        const QString& F = FLastSectionFolded;
        auto It = FCache.find(F);
        if (It != FCache.end())
            return It.value();
        QHash<QString, QString> S;
        for (const auto& [Name, Value] : FIni->ReadSectionPairs(Section)) {
            const QString K = FoldKey(Name);
            if (!S.contains(K)) // first occurrence wins
                S.insert(K, Value);
        }
        // A section that does not exist is cached too, as an empty table if no pairs are read, so
        // repeated misses cost one lookup.
        return FCache.insert(F, S).value();
    }

    // Keys compare as the file's INI class compares them.
    QString FoldKey(const QString& S) const { return FWide ? S.toCaseFolded() : Fold(S); }

    std::unique_ptr<jx::platform::TMemIniFile> FIni;
    // Chosen once in the constructor: it decides both the INI class and the way keys are folded,
    // and the two must agree.
    bool FWide;
    QHash<QString, QHash<QString, QString>> FCache;
    // The folded name starts out null, which forces the first fold even if the first section asked
    // for has an empty name.
    QString FLastSection, FLastSectionFolded;
};

// ---- value rules -------------------------------------------------------------------------

QString LangUnquote(const QString& Value)
{
    // Takes what stands between the first and the last quote and drops anything after it, so
    // "Open" followed by other characters gives Open. At least one character must stand between
    // the quotes: with two bare quotes Last is 1 and the value comes back unchanged, as does a
    // value with only an opening quote.
    if (!Value.startsWith(u'"'))
        return Value;
    const int Last = Value.lastIndexOf(u'"');
    if (Last < 2)
        return Value;
    return Value.mid(1, Last - 1);
}

QString LangDecodeBreaks(const QString& Value) { return QString(Value).replace(StoredCrLf, CrLf); }
QString LangEncodeBreaks(const QString& Value) { return QString(Value).replace(CrLf, StoredCrLf); }
// Inner quotes are not escaped. Say "x" is stored with one more quote at each end, and LangUnquote
// restores it because it cuts at the very last quote.
QString LangQuote(const QString& Value) { return u'"' + LangEncodeBreaks(Value) + u'"'; }

void SetLangFrame(QObject* Widget, bool IsFrame)
{
    if (Widget)
        Widget->setProperty(FramePropertyName, IsFrame);
}

// An object that was never marked has no such property; the invalid variant converts to false.
bool IsLangFrame(const QObject* Object) { return Object && Object->property(FramePropertyName).toBool(); }

int LangTag(const QObject* Object)
{
    if (!Object)
        return 0;
    // Property names are case-sensitive, so both spellings are tried. If neither exists, the
    // invalid variant converts to 0, which means no special tag.
    QVariant V = Object->property("Tag");
    if (!V.isValid())
        V = Object->property("tag");
    return V.toInt();
}

// ---- one walk over a form ------------------------------------------------------------------

struct TLangManager::TWalk : ILangTexts {
    // The pointers in this struct are borrowed: the manager, the form and the files must outlive
    // the walk, which lasts for one call of Walk.
    TLangManager* LM = nullptr;
    QObject* Root = nullptr;
    QString Section;
    TLangFile* Target = nullptr; // the form's file
    TLangFile* Common = nullptr;
    bool UseCommonFile = false;

    // Set per component:
    QObject* Comp = nullptr;
    QString Key;
    QString FrameSection; // empty: not inside a frame
    QString FrameKey;
    TLangFile* FrameFile = nullptr;

    // Must run before each component is read or written. One TWalk serves the whole form, so the
    // frame fields are cleared first, or a component outside a frame would inherit those of the
    // one before it.
    void Prepare(QObject* C)
    {
        Comp = C;
        FrameSection.clear();
        FrameKey.clear();
        FrameFile = nullptr;
        if (C == Root) {
            // The form's own texts use the section name as their key, so in section TMainForm the
            // title is stored under TMainForm.Caption.
            Key = Section;
            return;
        }
        // Key: the names of the frames the component sits in, then its name.
        QStringList Names{C->objectName()};
        // The loop climbs from the component outwards, so the first frame met is the innermost
        // one, and that one decides the frame section.
        QObject* Frame = nullptr;
        int FrameDepth = 0;
        for (QObject* P = C->parent(); P && P != Root; P = P->parent())
            if (IsLangFrame(P) && !P->objectName().isEmpty()) {
                if (!Frame) {
                    Frame = P;
                    FrameDepth = int(Names.size());
                }
                Names.prepend(P->objectName());
            }
        // Example: button Ok in frame B inside frame A gives the names A, B, Ok. Key is A.B.Ok in
        // the form's section, while FrameKey is just Ok in the section named after the class of B.
        // FrameDepth is 1 here, as only Ok was listed when B was found.
        Key = Names.join(u'.');
        if (Frame) {
            FrameSection = ClassName(Frame);
            FrameKey = Names.mid(Names.size() - FrameDepth).join(u'.');
            FrameFile = LangTag(Frame) == TagCommonFrame ? Common : LM->FIniApp.get();
        }
    }

    // Form-section value, else the frame section's; unquoted.
    QString Read(const QString& Suffix) const
    {
        // The form's section wins over the frame's, so a text shared by all users of a frame class
        // can be replaced on a single form. An empty value in the form's section falls through to
        // the frame.
        QString V = Target ? Target->Raw(Section, Key + Suffix) : QString();
        if (V.isEmpty() && FrameFile && !FrameSection.isEmpty())
            V = FrameFile->Raw(FrameSection, FrameKey + Suffix);
        return LangUnquote(V);
    }
    // Caption of a caption-and-hint pair; false when the file has none.
    bool ReadPairCaption(QString& Value) const override
    {
        const QString V = LangDecodeBreaks(Read(QStringLiteral(".Caption")));
        if (V.isEmpty())
            return false;
        Value = V;
        return true;
    }
    // Hint of a pair: a key present in the form section counts even when empty.
    bool ReadPairHint(QString& Value) const override
    {
        // The return value of Raw, not the text, decides here, which lets a translation clear a
        // hint on purpose. In the frame section below, an empty hint counts as absent.
        QString Raw;
        if (Target && Target->Raw(Section, Key + QStringLiteral(".Hint"), Raw)) {
            Value = LangDecodeBreaks(LangUnquote(Raw));
            return true;
        }
        if (FrameFile && !FrameSection.isEmpty()) {
            const QString V = LangDecodeBreaks(LangUnquote(FrameFile->Raw(FrameSection, FrameKey + QStringLiteral(".Hint"))));
            if (!V.isEmpty()) {
                Value = V;
                return true;
            }
        }
        return false;
    }
    bool ReadSingle(const QString& Suffix, QString& Value) const override
    {
        // Line breaks are not decoded for single values: a stored "/r/n" reaches the caller as it
        // is.
        const QString V = Read(Suffix);
        if (V.isEmpty())
            return false;
        Value = V;
        return true;
    }
    // "List[i]" until the first empty key; items replaced in place, extra ones
    // appended. False (Items untouched) when there is no first key.
    bool ReadList(QStringList& Items, bool Replace) const override
    {
        QStringList Read;
        for (int I = 0;; ++I) {
            // A gap ends the list: with List[0] and List[2] in the file, only the first is read.
            const QString V = this->Read(QStringLiteral(".List[%1]").arg(I));
            if (V.isEmpty())
                break;
            Read.append(V);
        }
        if (Read.isEmpty())
            return false;
        // With current items a, b, c and file items x, y the result is x, y, c; with Replace set
        // it is x, y.
        if (Replace)
            Items.clear();
        for (int I = 0; I < Read.size(); ++I) {
            if (I < Items.size())
                Items[I] = Read[I];
            else
                Items.append(Read[I]);
        }
        return true;
    }

    bool ReadRaw(const QString& Suffix, QString& Value) const override
    {
        // Gives the stored form with its quotes, from the form's section only and without the
        // frame fallback.
        return Target && Target->Raw(Section, Key + Suffix, Value);
    }

    void Write(const QString& Suffix, const QString& Text) override
    {
        // Empty texts get no key at all, so a later read leaves the widget as it was designed.
        if (Text.isEmpty() || !Target)
            return;
        const QString Stored = LangQuote(Text);
        if (FrameFile && !FrameSection.isEmpty()) {
            QString Existing;
            // A text already in the common file under the frame's class serves as the default. If
            // the common file has Close, a form showing CLOSE writes nothing, because case is
            // ignored, while a form showing Exit gets an entry in its own section.
            if (Common && Common->Raw(FrameSection, FrameKey + Suffix, Existing)) {
                if (LangDecodeBreaks(LangUnquote(Existing)).compare(Text, Qt::CaseInsensitive) != 0)
                    Target->Write(Section, Key + Suffix, Stored);
                return;
            }
            // With no common entry, the text goes to the frame's section under the short key. For
            // a frame tagged as common this creates the default that later forms are compared
            // with.
            FrameFile->Write(FrameSection, FrameKey + Suffix, Stored);
            return;
        }
        Target->Write(Section, Key + Suffix, Stored);
    }
    void WriteList(const QStringList& Items) override
    {
        for (int I = 0; I < Items.size(); ++I)
            Write(QStringLiteral(".List[%1]").arg(I), Items[I]);
    }
};

// ---- TLangManager --------------------------------------------------------------------------

TLangManager::TLangManager(QObject* AOwner)
    : QObject(AOwner),
      FLanguage(QStringLiteral("\"English\"")),
      FLangExtension(QStringLiteral(".lan")),
      FApplicationTitle(QStringLiteral("6105a")),
      FCommonLanguageFile(QStringLiteral("Common.ori")),
      FCreated(QStringLiteral("\"Created by the language manager\""))
{
}

// Defined here because TLangFile is complete only in this file, and the members that own such
// objects must be able to delete them.
TLangManager::~TLangManager() = default;

QString TLangManager::GetLanguageName(int Index) const
{
    if (Index < 0 || Index >= FLangList.size())
        return {};
    return StripQuotes(FLangList[Index]);
}

QString TLangManager::GetLanguage() const { return StripQuotes(FLanguage); }

void TLangManager::SetLanguageFolder(const QString& Value)
{
    const QString Folder = ToFolder(Value);
    // An empty or missing folder changes nothing: the earlier list of languages stays in use.
    if (Folder.isEmpty() || !QDir(Folder).exists())
        return;
    FLangList.clear();
    FFileList.clear();
    QDir Dir(Folder);
    const QStringList Files =
        jx::platform::EntryList(Dir, {u'*' + FLangExtension}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString& Name : Files) {
        TLangFile Ini(Folder + Name, FWideFiles);
        // Only files with a section named after the application title belong to this program;
        // others with the same extension are passed over.
        if (!Ini.SectionExists(FApplicationTitle))
            continue;
        // The name without its pair of quotes, as a profile reader gives it.
        QString Lang = Ini.Raw(FApplicationTitle, QStringLiteral("Language"));
        if (Lang.size() >= 2 && Lang.startsWith(u'"') && Lang.endsWith(u'"'))
            Lang = Lang.mid(1, Lang.size() - 2);
        // The two lists grow together: the index of a language name is also the index of its file,
        // and SetLanguage relies on that.
        FLangList.append(Lang);
        FFileList.append(Name);
    }
    // The folder is taken over only if at least one language was found in it.
    if (!FLangList.isEmpty())
        FLanguageFolder = Folder;
}

void TLangManager::SetLanguage(const QString& Value)
{
    int Index = -1;
    for (int I = 0; I < FLangList.size() && Index < 0; ++I)
        if (FLangList[I].compare(Value, Qt::CaseInsensitive) == 0)
            Index = I;
    // An unknown name leaves the current language and its files in place.
    if (Index < 0)
        return;
    // The application file comes first, since its header may name another common file, which the
    // next call then opens. The header also sets FLanguage, so the requested name is assigned
    // after both calls.
    SetAppFileName(FLanguageFolder + FFileList[Index]);
    SetCommonLanguageFile(FCommonLanguageFile);
    // Every switch re-translates: the files were just reloaded, so forms and
    // catalogue must follow them whatever the header's spelling of the name.
    FLanguage = Value;
    PerformLanguageChanged();
}

bool TLangManager::SetSystemLanguage(const QString& Fallback)
{
    // Qt returns the language name in English, such as "German", so the Language entry of a file
    // has to use that name to be found. The system language is tried before the fallback.
    const QString System = QLocale::languageToString(QLocale::system().language());
    for (const QString& Name : {System, Fallback})
        for (const QString& L : FLangList)
            if (L.compare(Name, Qt::CaseInsensitive) == 0) {
                SetLanguage(L);
                return true;
            }
    return false;
}

void TLangManager::SetAppFileName(const QString& Value)
{
    FAppFileName = Value;
    // In build mode FIniApp is the file being collected; replacing it here would lose the texts
    // gathered so far, so only the name is kept.
    if (!FBuildLanguage) {
        FIniApp = std::make_unique<TLangFile>(Value, FWideFiles);
        ReadAppFileHeader();
    }
    // Forgetting the shown forms lets a MakeForm call without ForceIt translate them again.
    FShownForms.clear();
}

void TLangManager::LoadLanguageTexts(const QByteArray& AAppText, const QByteArray& ACommonText)
{
    // Both files come from memory and get an empty file name. The common text is supplied by the
    // caller, so the common file named in the header is not opened here.
    FIniApp = std::make_unique<TLangFile>(QString(), FWideFiles);
    // Filling the INI object directly needs no Invalidate, as nothing has been read from this new
    // file yet.
    FIniApp->Ini().LoadFromBytes(AAppText);
    ReadAppFileHeader();
    FShownForms.clear();
    FIniCommon = std::make_unique<TLangFile>(QString(), FWideFiles);
    FIniCommon->Ini().LoadFromBytes(ACommonText);
    PerformLanguageChanged();
}

void TLangManager::ReadAppFileHeader()
{
    // V is assigned to a field only if its key was found, so a header with missing entries keeps
    // the earlier values. They are kept as stored, with quotes; GetLanguage strips them.
    QString V;
    const QString& T = FApplicationTitle;
    if (FIniApp->Raw(T, QStringLiteral("Language"), V))
        FLanguage = V;
    if (FIniApp->Raw(T, QStringLiteral("Created"), V))
        FCreated = V;
    if (FIniApp->Raw(T, QStringLiteral("Modified"), V))
        FModified = V;
    if (FIniApp->Raw(T, QStringLiteral("Version"), V))
        FVersion = V;
    if (FIniApp->Raw(T, QStringLiteral("CommonLanguageFile"), V))
        FCommonLanguageFile = V;
}

void TLangManager::SetCommonLanguageFile(const QString& Value)
{
    FCommonLanguageFile = PlainFileName(Value);
    const QString Path = FLanguageFolder + FCommonLanguageFile;
    // An object is created even if the file is missing, so later lookups find no texts rather than
    // a null pointer. Build mode skips the message, since it may be about to create the file.
    FIniCommon = std::make_unique<TLangFile>(Path, FWideFiles);
    if (!FBuildLanguage && !QFileInfo::exists(Path))
        jx::platform::UiServices().MessageBox(
            jx::platform::Format(QStringLiteral("Error reading common language file :\r\n%s"), {FCommonLanguageFile}),
            QString(), {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
}

void TLangManager::SetBuildLanguage(bool Value)
{
    FBuildLanguage = Value;
    // FFirst limits this to one time: switching build mode on again goes on with the files already
    // open.
    if (Value && FFirst)
        OpenBuildFiles();
}

void TLangManager::OpenBuildFiles()
{
    using namespace jx::platform;
    // Cleared before the dialog opens, so a cancelled dialog, or a MakeForm call arriving
    // meanwhile, does not ask again.
    FFirst = false;
    const QString Target = FOriginalFile.isEmpty()
                               ? QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() + QStringLiteral(".ori")
                               : FOriginalFile;
    const QString InitialDir =
        (!FLanguageFolder.isEmpty() && QDir(FLanguageFolder).exists()) ? FLanguageFolder : GetExePath();
    QString FileName = Target;
    if (!UiServices().SaveFileName(QStringLiteral("Build Language File"),
                                   QStringLiteral("Original Language Files (*.ori)|*.ORI"), InitialDir, FileName) ||
        FileName.isEmpty()) {
        // From here on MakeForm, MakeText and MakeStringList write nothing in build mode.
        FCancelAll = true;
        return;
    }
    FileName.replace(u'\\', u'/');
    // The extension is added only if there is none: main becomes main.ori, while main.txt stays.
    if (QFileInfo(FileName).suffix().isEmpty())
        FileName += QStringLiteral(".ori");
    if (QFileInfo(FileName).isRelative())
        FileName = ToFolder(InitialDir) + FileName;

    // The new file replaces an old one of that name when it is saved (the old
    // one stays intact until then).
    const QString Today = DateToStr(Now());
    FAppFileName = FileName;
    FIniApp = std::make_unique<TLangFile>(FileName, FWideFiles);
    FIniApp->Clear();
    FIniApp->Ini().SetEncoding(teUtf8Bom);
    const QString& T = FApplicationTitle;
    FIniApp->Write(T, QStringLiteral("Language"), QStringLiteral("\"ORIGINAL\""));
    FIniApp->Write(T, QStringLiteral("Created"), Today);
    FIniApp->Write(T, QStringLiteral("Modified"), Today);
    FIniApp->Write(T, QStringLiteral("Version"), QStringLiteral("0.0.0"));
    FIniApp->Write(T, QStringLiteral("CommonLanguageFile"), u'"' + FCommonLanguageFile + u'"');

    // The common file is placed beside the file being built, which may be in another folder than
    // FLanguageFolder.
    const QString CommonPath = QFileInfo(FileName).absolutePath() + u'/' + FCommonLanguageFile;
    const bool DeleteCommon =
        UiServices().MessageBox(
            Format(QStringLiteral("Do you want to delete the common language file : \r\n\r\n%s"), {CommonPath}),
            QString(), {mbYes, mbNo}, mtConfirmation, mbYes) == mrYes;
    FIniCommon = std::make_unique<TLangFile>(CommonPath, FWideFiles);
    // If the old common file is kept, its entries remain the defaults that TWalk::Write compares
    // frame texts with.
    if (DeleteCommon) {
        FIniCommon->Clear();
        FIniCommon->Ini().SetEncoding(teUtf8Bom);
    }
    const QString C = QStringLiteral("Common");
    FIniCommon->Write(C, QStringLiteral("Language"), QStringLiteral("\"ORIGINAL\""));
    FIniCommon->Write(C, QStringLiteral("Created"), Today);
    FIniCommon->Write(C, QStringLiteral("Modified"), Today);
    FIniCommon->Write(C, QStringLiteral("Version"), QStringLiteral("0.0.0"));
    SaveFiles();
    // The catalogue and every open form write themselves.
    PerformLanguageChanged();
}

bool TLangManager::SaveFiles()
{
    // Inside an update block nothing is written yet; true only means that the save has been noted,
    // and EndUpdate carries it out.
    if (FUpdateCount > 0) {
        FSavePending = true;
        return true;
    }
    FSavePending = false;
    bool Ok = true;
    if (FIniApp)
        Ok = FIniApp->Save() && Ok;
    // Save stands before Ok in the expression so that the common file is written even when the
    // application file failed.
    if (FIniCommon)
        Ok = FIniCommon->Save() && Ok;
    return Ok;
}

void TLangManager::EndUpdate()
{
    // Only the outermost EndUpdate saves, and only if a save was asked for. The first test keeps
    // an extra call from taking the count below zero.
    if (FUpdateCount > 0 && --FUpdateCount == 0 && FSavePending)
        SaveFiles();
}

void TLangManager::PerformLanguageChanged()
{
    // The handler runs before the forms are told, so it can prepare data that they will use.
    if (FOnBeforeLanguageChanged)
        FOnBeforeLanguageChanged(this);
    FShownForms.clear();
    FFormList.SendNotifyAll(WM_LANGUAGE_CHANGED);
}

void TLangManager::MakeForm(QObject* AForm, bool ForceIt, bool UseCommonFile)
{
    if (!AForm)
        return;
    // The old value is restored at the end instead of false, because calls can nest: Walk handles
    // pending events, and one of them may lead to another MakeForm.
    const bool WasLoading = FIsLoading;
    FIsLoading = true;
    if (FBuildLanguage && FFirst)
        OpenBuildFiles();
    const QString Name = SectionOf(AForm, FOptions);
    // Without ForceIt a section is handled once, until a language change or a new application file
    // clears FShownForms.
    if (FIniApp && (ForceIt || !FShownForms.contains(Name))) {
        if (!FBuildLanguage)
            ReadForm(AForm, UseCommonFile);
        else if (!FCancelAll)
            WriteForm(AForm, UseCommonFile);
        if (!FShownForms.contains(Name))
            FShownForms.append(Name);
    }
    FIsLoading = WasLoading;
}

void TLangManager::ReadForm(QObject* AForm, bool UseCommonFile) { Walk(AForm, UseCommonFile, false); }

void TLangManager::WriteForm(QObject* AForm, bool UseCommonFile)
{
    Walk(AForm, UseCommonFile, true);
    // Each form written causes a save of both files; an update block around several forms reduces
    // this to one.
    SaveFiles();
}

void TLangManager::ReadComponent(QObject* AComp, bool UseCommonFile)
{
    // AComp becomes the root of this walk, so its texts are looked up in a section named after it,
    // not in that of the form around it.
    if (FIniApp && FIniCommon)
        Walk(AComp, UseCommonFile, false);
}

void TLangManager::Walk(QObject* ARoot, bool UseCommonFile, bool Write)
{
    if (!ARoot)
        return;
    // The guarded pointer turns null if one of the events handled below deletes the form.
    QPointer<QObject> Root(ARoot);
    // Pending messages first (the form may finish its construction); user
    // input waits, so the form cannot be closed under the walk.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!Root)
        return;
    // Filled in only after the events have run: a language change among them replaces the
    // TLangFile objects, and W holds plain pointers to them.
    TWalk W;
    W.LM = this;
    W.Root = ARoot;
    W.Section = SectionOf(ARoot, FOptions);
    W.UseCommonFile = UseCommonFile;
    W.Target = File(UseCommonFile);
    W.Common = FIniCommon.get();
    if (!W.Target)
        return;

    // The components: everything below the root except other forms.
    QList<QPointer<QObject>> Comps{Root};
    // The list grows while it is read, so parents come before their children. An object that is
    // not appended also hides everything below it, which keeps the contents of other forms out.
    for (int I = 0; I < Comps.size(); ++I)
        for (QObject* C : Comps[I]->children())
            if (!IsOtherForm(C) && !qobject_cast<TLangComponent*>(C))
                Comps.append(C);
    // Setting a text can run code that deletes other widgets; their guarded pointers are then null
    // and are passed over.
    for (const QPointer<QObject>& C : Comps) {
        if (!C)
            continue;
        // Unnamed objects are dropped only now, after their children were collected, so a named
        // button on an unnamed panel is still translated.
        if (C != Root && Skipped(C))
            continue;
        W.Prepare(C);
        if (Write)
            DoWriteComponent(W, C);
        else
            DoReadComponent(W, C);
    }
}

void TLangManager::DoReadComponent(TWalk& W, QObject* AComp)
{
    // A frame has no texts handled here; the components inside it are in the list and get their
    // turn with the frame's name in their key.
    if (AComp != W.Root && IsLangFrame(AComp))
        return;
    // The form itself goes to the widget service even if it implements the interface.
    auto* H = AComp != W.Root ? dynamic_cast<ILangTranslatable*>(AComp) : nullptr;
    if (!H) {
        if (IFormWidgets* Widgets = FormWidgets())
            Widgets->ReadTexts(W, AComp, AComp == W.Root);
        return;
    }
    QString V;
    QString Cur;
    QStringList Items;
    // The result of GetLangText tells whether the component has this kind of text at all; the
    // content of Cur is not used.
    const bool HasText = H->GetLangText(lkText, Cur);
    // A component with items is treated as a list, and its caption is not looked at even if the
    // file has no list for it. Items starts with the current entries, so those without a
    // translation stay.
    if (H->GetLangItems(Items) && !Items.isEmpty()) {
        if (W.ReadList(Items, false))
            H->SetLangItems(Items);
    } else if (H->GetLangText(lkCaption, Cur) && W.ReadPairCaption(V))
        H->SetLangText(lkCaption, V);
    if (H->GetLangText(lkHint, Cur)) {
        // A component with a text takes its hint only if it is not empty; the others may have
        // theirs cleared by an empty key in the form's section.
        if (HasText ? W.ReadSingle(QStringLiteral(".Hint"), V) : W.ReadPairHint(V))
            H->SetLangText(lkHint, V);
    }
    if (HasText && W.ReadSingle(QStringLiteral(".Text"), V))
        H->SetLangText(lkText, V);
    if (H->GetLangText(lkUnit, Cur) && W.ReadSingle(QStringLiteral(".Unit"), V))
        H->SetLangText(lkUnit, V);
    if (H->GetLangText(lkLabel, Cur) && W.ReadSingle(QStringLiteral(".Label"), V))
        H->SetLangText(lkLabel, V);
}

void TLangManager::DoWriteComponent(TWalk& W, QObject* AComp)
{
    // Only this object is left out; its children are separate entries in the walk and are still
    // written.
    if (LangTag(AComp) == TagNoWrite)
        return;
    if (AComp != W.Root && IsLangFrame(AComp))
        return;
    auto* H = AComp != W.Root ? dynamic_cast<ILangTranslatable*>(AComp) : nullptr;
    if (!H) {
        if (IFormWidgets* Widgets = FormWidgets())
            Widgets->WriteTexts(W, AComp, AComp == W.Root);
        return;
    }
    QString V;
    QStringList Items;
    // The choice between list and caption matches DoReadComponent, so the keys written are the
    // ones looked up later.
    if (H->GetLangItems(Items) && !Items.isEmpty())
        W.WriteList(Items);
    else if (H->GetLangText(lkCaption, V))
        W.Write(QStringLiteral(".Caption"), V);
    if (H->GetLangText(lkHint, V))
        W.Write(QStringLiteral(".Hint"), V);
    // Units are written only when the option asks for them, but a unit found in a file is read
    // regardless.
    if ((FOptions & lmNumUnits) && H->GetLangText(lkUnit, V))
        W.Write(QStringLiteral(".Unit"), V);
    if (H->GetLangText(lkLabel, V))
        W.Write(QStringLiteral(".Label"), V);
}

void TLangManager::MakeText(const QString& ASection, const QString& AName, QString& AValue, bool UseCommonFile)
{
    TLangFile* F = File(UseCommonFile);
    if (!F)
        return;
    if (!FBuildLanguage) {
        QString Raw;
        // A missing key leaves AValue alone, so the caller passes in its built-in text as the
        // default.
        if (F->Raw(ASection, AName, Raw))
            AValue = LangDecodeBreaks(LangUnquote(Raw));
        return;
    }
    if (FCancelAll)
        return;
    // The caller's text stays as it is; only the stored form has "/r/n".
    F->Write(ASection, AName, LangQuote(AValue));
    SaveFiles();
}

void TLangManager::MakeText(const QString& ASection, const QString& AName, QByteArray& AValue, bool UseCommonFile)
{
    // The bytes are converted to a string, handled by the other overload and converted back, so
    // both follow the same rules for quotes and line breaks.
    QString V = jx::platform::Cp1252ToString(AValue);
    MakeText(ASection, AName, V, UseCommonFile);
    AValue = jx::platform::StringToCp1252(V);
}

void TLangManager::MakeStringList(const QString& ASection, const QString& AName, bool Common, QStringList& AValue)
{
    TLangFile* F = File(Common);
    if (!F)
        return;
    if (!FBuildLanguage) {
        ReadIniStrings(F->Ini(), ASection, AName, AValue);
        return;
    }
    if (FCancelAll)
        return;
    WriteIniStrings(F->Ini(), ASection, AName, AValue);
    // The strings were written past TLangFile::Write, so a cached copy of the section would still
    // show the old values.
    F->Invalidate(ASection);
    SaveFiles();
}

// Builds the key of a component as TWalk::Prepare does, but finds the form by itself while
// climbing. A component that is itself the form returns its plain object name.
QString TLangManager::GetFullName(const QString& ActComponentName, const QObject* AComponent) const
{
    if (!AComponent)
        return {};
    QStringList Names;
    for (const QObject* C = AComponent; C; C = C->parent()) {
        const IFormWidgets* Widgets = FormWidgets();
        // The climb ends at the first window or at an object of the given class, named with or
        // without its namespace.
        const bool IsRoot = (C->isWidgetType() && Widgets && Widgets->IsWindow(C)) || ClassName(C) == ActComponentName ||
                            QString::fromLatin1(C->metaObject()->className()) == ActComponentName;
        if (IsRoot) {
            if (C == AComponent)
                return C->objectName();
            break;
        }
        // Parents that are not frames leave no trace in the key: Ok on panel P in frame A gives
        // A.Ok.
        if (C == AComponent || IsLangFrame(C))
            if (!C->objectName().isEmpty())
                Names.prepend(C->objectName());
    }
    QString Key = Names.join(u'.');
    // Object names may themselves begin or end with dots; these are removed at both ends of the
    // key.
    while (Key.startsWith(u'.'))
        Key.remove(0, 1);
    while (Key.endsWith(u'.'))
        Key.chop(1);
    return Key;
}

void TLangManager::RemoveComponent(TLangComponent* C)
{
    // Repeats until the list no longer holds the component, so a later broadcast cannot reach it.
    while (FFormList.Handles().contains(C))
        FFormList.UnRegisterHWND(C);
}

namespace {

bool HasLangComponent(const QObject* O)
{
    // Only direct children count: a language component deeper down makes its own parent a separate
    // form, not O.
    for (const QObject* C : O->children())
        if (qobject_cast<const TLangComponent*>(C))
            return true;
    return false;
}

} // namespace

// ---- TLangComponent ------------------------------------------------------------------------

TLangComponent::TLangComponent(QObject* AOwner) : jx::platform::TNotifyTarget(AOwner)
{
    // If the owner is a frame or not a widget, FForm stays empty and language messages have no
    // effect on this component.
    if (AOwner && AOwner->isWidgetType() && !IsLangFrame(AOwner))
        FForm = AOwner;
}

TLangComponent::~TLangComponent()
{
    // The manager keeps this object in its broadcast list and must drop it before it is gone.
    if (FLanManager)
        FLanManager->RemoveComponent(this);
}

QObject* TLangComponent::Form() const { return FForm.data(); }

void TLangComponent::SetLanManager(TLangManager* Value)
{
    // Null is ignored, so an assigned manager stays in place.
    if (!Value)
        return;
    if (FLanManager && FLanManager != Value)
        FLanManager->RemoveComponent(this);
    // Registration happens only when the manager changes, but the message below is posted every
    // time, so assigning the same manager again translates the form once more.
    if (FLanManager != Value) {
        FLanManager = Value;
        Value->FFormList.RegisterHWND(this);
    }
    // Translated once the form's construction has finished.
    jx::platform::PostMessage(this, WM_LANGUAGE_CHANGED);
}

void TLangComponent::HandleMessage(jx::platform::TMessage& Message)
{
    if (Message.Msg == WM_LANGUAGE_CHANGED) {
        WMLanguageChanged();
        return;
    }
    TNotifyTarget::HandleMessage(Message);
}

void TLangComponent::WMLanguageChanged()
{
    // The message arrives later than it was posted, and the form may have gone in the meantime.
    if (!Form() || !FLanManager)
        return;
    // Forced, because another form with the same section name may already be listed as shown, and
    // this one would then stay untranslated.
    FLanManager->MakeForm(Form(), true, FUseCommonLanguageFile);
    // Called after the texts are in place, so the handler can adjust them or rebuild what depends
    // on them.
    if (FOnLanguageChanged)
        FOnLanguageChanged(this);
}

} // namespace jx::foundation
