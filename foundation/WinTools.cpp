#include "foundation/WinTools.h"

#include <QPointer>
#include <mutex>

#include "foundation/FormWidgets.h"
#include "foundation/FoundationTexts.h"
#include "foundation/StrTools.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/QueuedCall.h"
#include "platform/UiServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTime>
#include <QTimer>
#include <QVariant>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace jx::foundation {

using namespace jx::platform;

std::atomic<int> DbgLevel{5};

// ---- trace -------------------------------------------------------------------------------

void DebugStr(const QString& Text) { OutputDebugString(Text); }

void DebugFmt(const QString& Fmt, const TFormatArgs& Args) { OutputDebugString(Format(Fmt, Args)); }

QString DbgTimeStamp()
{
    const QTime T = QTime::currentTime();
    return QStringLiteral("%1:%2:%3:%4 \t")
        .arg(T.hour(), 2)
        .arg(T.minute(), 2)
        .arg(T.second(), 2)
        .arg(T.msec(), 4);
}

namespace {

// The program's trace window (the debug window of the "/DBG" switch), if any.
std::mutex TraceWindowMutex;
QPointer<QObject> TraceWindowEdit;
int TraceWindowLevel = 0;

void TraceLine(int Level, QObject* EditHandle, const QString& Text)
{
    OutputDebugString(Text);
    if (EditHandle) {
        AppendToEdit(EditHandle, Text);
        return;
    }
    QObject* Window = nullptr;
    {
        std::lock_guard<std::mutex> Lock(TraceWindowMutex);
        if (TraceWindowEdit && Level >= TraceWindowLevel)
            Window = TraceWindowEdit.data();
    }
    if (Window)
        AppendToEdit(Window, Text + QStringLiteral("\n"));
}

} // namespace

void SetTraceWindow(QObject* AEdit, int ALevel)
{
    std::lock_guard<std::mutex> Lock(TraceWindowMutex);
    TraceWindowEdit = AEdit;
    TraceWindowLevel = ALevel;
}

void DbgLog(int Level, QObject* EditHandle, const QString& Fmt, const TFormatArgs& Args)
{
    if (Level < DbgLevel)
        return;
    try {
        TraceLine(Level, EditHandle, DbgTimeStamp() + Format(Fmt, Args));
    } catch (...) {
        // trace output must never disturb the caller
    }
}

void DbgLogPlain(int Level, QObject* EditHandle, const QString& Fmt, const TFormatArgs& Args)
{
    if (Level < DbgLevel)
        return;
    bool Ok = true;
    const QString Text = Format(Fmt, Args, &Ok);
    if (!Ok)
        OutputDebugString(QStringLiteral("DbgLogPlain: bad format \"%1\"").arg(Fmt));
    TraceLine(Level, EditHandle, Text);
}

namespace {

std::atomic<bool> AppendBusy{false};

void AppendNow(QObject* Edit, const QString& Text)
{
    bool Expected = false;
    if (!AppendBusy.compare_exchange_strong(Expected, true))
        return;  // re-entered from the control's own handling
    IFormWidgets* Widgets = FormWidgets();
    if (Widgets && Widgets->AppendToDocument(Edit, Text)) {
        // a multi-line control: appended to its text document
    } else if (Edit->metaObject()->indexOfProperty("text") >= 0) {
        Edit->setProperty("text", Edit->property("text").toString() + Text);
    }
    AppendBusy = false;
}

} // namespace

void AppendToEdit(QObject* EditHandle, const QString& Text)
{
    if (!EditHandle)
        return;
    if (EditHandle->thread() == QThread::currentThread()) {
        AppendNow(EditHandle, Text);
        return;
    }
    // Queued to the control's thread; a trace never waits for the window thread.
    QPointer<QObject> P(EditHandle);
    jx::platform::InvokeQueued(EditHandle, [P, Text] {
        if (P)
            AppendNow(P, Text);
    });
}

QString SysErrorText(int Code) { return QString::fromLocal8Bit(std::strerror(Code)); }

// ---- dialogs and controls -----------------------------------------------------------------

namespace {

int Ask(const QString& Text, TMsgDlgButtons Buttons, TMsgDlgBtn Default)
{
    return UiServices().MessageBox(Text, QString(), Buttons, mtConfirmation, Default);
}

} // namespace

int AskYesNo(const QString& Text) { return Ask(Text, {mbYes, mbNo}, mbYes); }
int AskOkCancel(const QString& Text) { return Ask(Text, {mbOK, mbCancel}, mbOK); }
int AskYesNoCancel(const QString& Text) { return Ask(Text, {mbYes, mbNo, mbCancel}, mbYes); }

bool PasswordQuery(const QString& Caption, const QString& Prompt, QString& Value)
{
    QString V = Value;
    if (!UiServices().PasswordQuery(Caption, Prompt, V))
        return false;
    Value = V.left(255);
    return true;
}

namespace {

void EnableOfClass(QObject* Parent, bool Enable, const QMetaObject* Class)
{
    for (QObject* Child : Parent->children()) {
        if (Child->metaObject()->inherits(Class) && Child->metaObject()->indexOfProperty("enabled") >= 0)
            Child->setProperty("enabled", Enable);
        if (!Child->children().isEmpty())
            EnableOfClass(Child, Enable, Class);
    }
}

} // namespace

void EnableComponentsOfClass(QObject* Parent, bool Enable, const QList<const QMetaObject*>& Classes)
{
    if (!Parent)
        return;
    for (const QMetaObject* C : Classes)
        if (C)
            EnableOfClass(Parent, Enable, C);
}

QString GetComponentPath(const QObject* Component)
{
    QString Path;
    for (const QObject* O = Component; O; O = O->parent()) {
        Path = Path.isEmpty() && O == Component ? O->objectName() : O->objectName() + '.' + Path;
    }
    while (Path.startsWith('.'))
        Path.remove(0, 1);
    return Path;
}

// ---- file names and files -----------------------------------------------------------------

QString GetExePath() { return GetExeFolder(); }

namespace {

QString Expanded(const QString& FileName, bool Expand)
{
    return Expand ? QFileInfo(ToLocalPath(FileName)).absoluteFilePath() : FileName;
}

// "C:\" of a drive path, "/" of an absolute Linux path, else the first 3 characters.
QString RootOf(const QString& Path)
{
    if (Path.size() >= 3 && Path[1] == ':' && (Path[2] == '\\' || Path[2] == '/'))
        return Path.left(3);
    if (Path.startsWith('/'))
        return QStringLiteral("/");
    return Path.left(3);
}

} // namespace

QString ExtractFileBaseName(const QString& FileName, bool Expand, const QString& ExtFilter)
{
    const QString Path = Expanded(FileName, Expand);
    const QString Name = ExtractFileNamePart(Path);
    const QString Ext = ExtractFileExtPart(Path);
    if (Ext.isEmpty())
        return Name;
    if (ExtFilter.isEmpty() || Path.contains(ExtFilter, Qt::CaseInsensitive))
        return Name.left(Name.indexOf(Ext));
    return Name;
}

QString ShortenFileName(const QString& FileName, int Levels, bool Expand, const QString& ExtFilter, bool KeepExt)
{
    const QString Path = Expanded(FileName, Expand);
    const int Cut = LastPathDelimiter(Path);
    const QString Folder = Cut >= 0 ? Path.left(Cut) : QString();
    QString Result;
    bool Whole = false;
    if (LastPathDelimiter(Folder) < 0) {
        Result = RootOf(Path) + ExtractFileBaseName(Path, false, QString());
        if (Cut < 0)
            Result = ExtractFileBaseName(Path, false, QString());
    } else {
        QString Left = Folder;
        QString Tail;
        for (int I = 0; I <= Levels; ++I) {
            const int P = LastPathDelimiter(Left);
            if (P < 0)
                break;
            Tail = Left.mid(P) + Tail;
            Left = Left.left(P);
        }
        const QString Sep = Path.mid(Cut, 1);
        const QString Base = ExtractFileBaseName(Path, false, ExtFilter);
        if (!Left.isEmpty() && !Left.endsWith(':')) {
            Result = RootOf(Path) + QStringLiteral("..") + Tail + Sep + Base;
        } else if (IsBlank(Base)) {
            Result = Tail;
        } else {
            Result = Path;
            Whole = true;
        }
    }
    // The whole path keeps its own extension; it is not added a second time.
    if (KeepExt && !Whole)
        Result += ExtractFileExtPart(Path);
    return Result;
}

bool SameFileExt(const QString& FileName, const QString& Ext)
{
    return UpCaseStr(ExtractFileExtPart(FileName)) == UpCaseStr(Ext);
}

bool IsValidFileName(const QString& Path)
{
    const QString Folder = ExtractFilePathPart(Path);
    const QString Name = ExtractFileNamePart(Path);
    if (!Folder.isEmpty() && !QFileInfo(ToLocalPath(Folder)).isDir())
        return false;
    if (Name.isEmpty())
        return false;
    for (QChar C : Name)
        if (QStringLiteral("/:*?\\").contains(C))
            return false;
    return true;
}

QString AddFileExt(const QString& FileName, const QString& Ext)
{
    if (FileName.contains(Ext, Qt::CaseInsensitive))
        return FileName;
    return FileName + Ext;
}

QString UniqueFileName(const QString& FileName)
{
    const QString Folder = ExtractFilePathPart(FileName);
    const QString Ext = ExtractFileExtPart(FileName);
    QString Base = ExtractFileNameNoExt(FileName);
    QString Name = FileName;
    while (QFileInfo::exists(ToLocalPath(Name))) {
        Base = IncTrailingNumber(Base.isEmpty() ? QString() : Base);
        if (Base.isEmpty())
            Base = QStringLiteral("1");
        Name = Folder + Base + Ext;
    }
    return Name;
}

bool FlushFile(const QString& FileName)
{
    const QByteArray Path = QFile::encodeName(ToLocalPath(FileName));
    const int Fd = ::open(Path.constData(), O_RDWR | O_CLOEXEC);
    if (Fd < 0)
        return false;
    const bool Ok = ::fsync(Fd) == 0;
    return ::close(Fd) == 0 && Ok;
}

bool CheckFileAccess(uint32_t AccessMask, const QString& FileName)
{
    int Mode = 0;
    if (AccessMask & (GENERIC_READ | GENERIC_ALL))
        Mode |= R_OK;
    if (AccessMask & (GENERIC_WRITE | GENERIC_ALL))
        Mode |= W_OK;
    if (AccessMask & (GENERIC_EXECUTE | GENERIC_ALL))
        Mode |= X_OK;
    const QByteArray Path = QFile::encodeName(ToLocalPath(FileName));
    if (Path.isEmpty())
        return false;
    return ::faccessat(AT_FDCWD, Path.constData(), Mode == 0 ? F_OK : Mode, AT_EACCESS) == 0;
}

// ---- processes and system ------------------------------------------------------------------

void ProcessDelay(int Milliseconds)
{
    if (Milliseconds <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop Loop;
    QTimer::singleShot(Milliseconds, &Loop, &QEventLoop::quit);
    Loop.exec();
}

bool TerminateOtherInstances()
{
    bool Any = false;
    for (const TProcessInfo& P : FindOtherInstances()) {
        const QString Question = Format(FoundationText(ftAnotherProcessRunning), {P.ExeName});
        // No is the default: ending a program is the operator's choice.
        if (UiServices().MessageBox(Question, QString(), {mbYes, mbNo}, mtConfirmation, mbNo) != mrYes)
            continue;
        if (TerminateProcess(P.Pid))
            Any = true;
        else
            UiServices().MessageBox(Format(FoundationText(ftCannotTerminateProcess), {P.ExeName}), QString(),
                                    {mbOK}, mtInformation, mbOK);
    }
    return Any;
}

namespace {

bool RunAndWait(const QString& Program, const QStringList& Args)
{
    if (Program.isEmpty())
        return false;
    return StartProgram(Program, Args, true);
}

} // namespace

bool ShellExecuteWait(QObject* Window, const QString& FileName, const QString& Parameters)
{
    const QStringList Args = Parameters.isEmpty() ? QStringList() : QProcess::splitCommand(Parameters);
    return RunAndWait(ToLocalPath(FileName), Args);
}

bool ShellExecuteAdminWait(QObject* Window, const QString& FileName, const QString& Parameters)
{
    QStringList Args{ToLocalPath(FileName)};
    if (!Parameters.isEmpty())
        Args << QProcess::splitCommand(Parameters);
    return RunAndWait(QStringLiteral("pkexec"), Args);
}

int VirtualKeyToQtKey(uint16_t VirtualKey)
{
    if ((VirtualKey >= '0' && VirtualKey <= '9') || (VirtualKey >= 'A' && VirtualKey <= 'Z'))
        return VirtualKey;  // Qt's keys of digits and letters are their ASCII codes
    if (VirtualKey >= 0x70 && VirtualKey <= 0x87)
        return Qt::Key_F1 + (VirtualKey - 0x70);
    if (VirtualKey >= 0x60 && VirtualKey <= 0x69)
        return Qt::Key_0 + (VirtualKey - 0x60);
    switch (VirtualKey) {
    case 0x08: return Qt::Key_Backspace;
    case 0x09: return Qt::Key_Tab;
    case 0x0D: return Qt::Key_Return;
    case 0x10: return Qt::Key_Shift;
    case 0x11: return Qt::Key_Control;
    case 0x12: return Qt::Key_Alt;
    case 0x1B: return Qt::Key_Escape;
    case 0x20: return Qt::Key_Space;
    case 0x21: return Qt::Key_PageUp;
    case 0x22: return Qt::Key_PageDown;
    case 0x23: return Qt::Key_End;
    case 0x24: return Qt::Key_Home;
    case 0x25: return Qt::Key_Left;
    case 0x26: return Qt::Key_Up;
    case 0x27: return Qt::Key_Right;
    case 0x28: return Qt::Key_Down;
    case 0x2D: return Qt::Key_Insert;
    case 0x2E: return Qt::Key_Delete;
    case 0x6A: return Qt::Key_Asterisk;
    case 0x6B: return Qt::Key_Plus;
    case 0x6D: return Qt::Key_Minus;
    case 0x6E: return Qt::Key_Period;
    case 0x6F: return Qt::Key_Slash;
    default: return 0;
    }
}

void ShowTaskBar(bool Visible)
{
    // The instrument's Linux desktop has no task bar that the program owns;
    // the kiosk session decides what is shown. Deliberately does nothing.
}

bool ShutdownWindows(bool Reboot)
{
    return QProcess::startDetached(QStringLiteral("systemctl"),
                                   {Reboot ? QStringLiteral("reboot") : QStringLiteral("poweroff")});
}

// ---- INI string lists ----------------------------------------------------------------------

namespace {

QString ListKey(const QString& Name, int Index) { return Name + QLatin1String(".List[") + QString::number(Index) + u']'; }

QString Quoted(const QString& S) { return '"' + QString(S).replace('"', QStringLiteral("\"\"")) + '"'; }

// The platform strips the enclosing pair; the inner doubled quotes are undone here.
QString Unquoted(const QString& S) { return QString(S).replace(QStringLiteral("\"\""), QStringLiteral("\"")); }

} // namespace

void WriteIniStrings(TCustomIniFile& Ini, const QString& Section, const QString& Name, const QStringList& Strings)
{
    if (Name.isEmpty())
        return;
    // A file written at every change gets the whole list in one write.
    auto* Direct = dynamic_cast<TIniFile*>(&Ini);
    if (Direct)
        Direct->BeginUpdate();
    for (int I = 0; I <= 200; ++I)
        Ini.DeleteKey(Section, ListKey(Name, I));
    for (int I = 0; I < Strings.size(); ++I)
        Ini.WriteString(Section, ListKey(Name, I), Quoted(Strings[I]));
    if (Direct)
        Direct->EndUpdate();
}

void ReadIniStrings(TCustomIniFile& Ini, const QString& Section, const QString& Name, QStringList& Strings)
{
    if (Name.isEmpty())
        return;
    if (Ini.ReadString(Section, ListKey(Name, 0), QString()).isEmpty())
        return;
    Strings.clear();
    for (int I = 0;; ++I) {
        const QString V = Unquoted(Ini.ReadString(Section, ListKey(Name, I), QString()));
        if (V.isEmpty())
            break;
        Strings.append(V);
    }
}

} // namespace jx::foundation
