#pragma once
// Helpers of the program around the operating system and the user
// interface: trace output, the standard confirmation boxes and the password
// prompt, enabling groups of controls, file-name helpers, file checks,
// other instances of the program, starting programs, INI string lists and
// the virtual-key table. Core code reaches the user only through the
// platform's IUiServices; controls are addressed as QObjects, so no widget
// header is needed here. Fonts, the screen and synthetic key strokes are in
// foundation/ui/WinToolsUi.h.
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/NotifyTarget.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

namespace jx::foundation {

// ---- trace -----------------------------------------------------------------------
// A trace call is written when its level is at least DbgLevel (5 at start).
extern std::atomic<int> DbgLevel;

void DebugStr(const QString& Text);
void DebugFmt(const QString& Fmt, const jx::platform::TFormatArgs& Args);
// When Level >= DbgLevel: time stamp + formatted text to the trace output
// and, when EditHandle is given, appended to that text control. Errors are
// swallowed.
void DbgLog(int Level, QObject* EditHandle, const QString& Fmt, const jx::platform::TFormatArgs& Args = {});
// The same without time stamp (a format error is traced, not swallowed silently).
void DbgLogPlain(int Level, QObject* EditHandle, const QString& Fmt, const jx::platform::TFormatArgs& Args = {});
// The program's trace window: trace lines of at least ALevel that name no text
// control of their own are appended to AEdit as well (nullptr: none).
void SetTraceWindow(QObject* AEdit, int ALevel);
// The stamp "%2d:%2d:%2d:%4d \t" of the current local time.
QString DbgTimeStamp();
// Appends Text at the end of a text control (a QPlainTextEdit or QTextEdit:
// through its text document; a QLineEdit or anything else with a "text"
// property: through that property). From another
// thread the append is queued to the control's thread. A nested call made
// while one is in progress returns at once.
void AppendToEdit(QObject* EditHandle, const QString& Text);
// The system's message for an error number.
QString SysErrorText(int Code);

// ---- dialogs and controls ----------------------------------------------------------
// Confirmation boxes (question, no caption); return the modal result.
int AskYesNo(const QString& Text);
int AskOkCancel(const QString& Text);
int AskYesNoCancel(const QString& Text);
// Modal password prompt (input shown as "*", at most 255 characters); True and
// Value = entered text on OK, Value unchanged otherwise. The value is never traced.
bool PasswordQuery(const QString& Caption, const QString& Prompt, QString& Value);
// Enables or disables every object below Parent (recursively) that descends
// from one of Classes, through its "enabled" property (widgets and actions).
void EnableComponentsOfClass(QObject* Parent, bool Enable, const QList<const QMetaObject*>& Classes);
// The object names of Component and all its parents joined with "."
// (a leading "." is removed).
QString GetComponentPath(const QObject* Component);

// ---- file names and files --------------------------------------------------------------
// Folder of the running program, with a trailing "/".
QString GetExePath();
// The file name without folder; its extension is removed when ExtFilter is
// empty or occurs (case-insensitively) in the path.
QString ExtractFileBaseName(const QString& FileName, bool Expand = false, const QString& ExtFilter = {});
QString ShortenFileName(const QString& FileName, int Levels, bool Expand, const QString& ExtFilter, bool KeepExt);
bool SameFileExt(const QString& FileName, const QString& Ext);
bool IsValidFileName(const QString& Path);
QString AddFileExt(const QString& FileName, const QString& Ext);
// The first name that does not exist: the base name's trailing number is
// counted up (Test.xml, Test1.xml, Test2.xml ...).
QString UniqueFileName(const QString& FileName);
// Forces the file's data to disk; False when it cannot be opened or flushed.
bool FlushFile(const QString& FileName);

// Access masks of CheckFileAccess.
constexpr uint32_t GENERIC_READ = 0x80000000u;
constexpr uint32_t GENERIC_WRITE = 0x40000000u;
constexpr uint32_t GENERIC_EXECUTE = 0x20000000u;
constexpr uint32_t GENERIC_ALL = 0x10000000u;
// True when the current user may access the file (or folder) as AccessMask asks.
bool CheckFileAccess(uint32_t AccessMask, const QString& FileName);

// ---- processes and system ------------------------------------------------------------------
// Processes the application's messages until Milliseconds have passed.
void ProcessDelay(int Milliseconds);
// Asks for every other running process of this program and this user
// whether to end it; True when at least one was ended.
bool TerminateOtherInstances();
// Starts FileName with Parameters (split like a command line, never run by
// a shell) and waits for it to end; False when it could not be started.
bool ShellExecuteWait(QObject* Window, const QString& FileName, const QString& Parameters);
// The same through the system's elevation prompt (pkexec).
bool ShellExecuteAdminWait(QObject* Window, const QString& FileName, const QString& Parameters);

// Shift-state bits of SimulateKeyStroke (foundation/ui/WinToolsUi.h).
constexpr int ssShift = 1, ssAlt = 2, ssCtrl = 4;
// Qt key of a Windows virtual key (0 when there is none).
int VirtualKeyToQtKey(uint16_t VirtualKey);
// There is no task bar of our own to hide on the instrument's desktop: does nothing.
void ShowTaskBar(bool Visible);
// Asks the system (systemctl, no shell) to reboot or power off; the system's
// policy decides whether this user may. False when the request could not be made.
bool ShutdownWindows(bool Reboot);

// ---- INI string lists --------------------------------------------------------------------
// Keys "<Name>.List[<i>]", values in double quotes (inner quotes doubled).
void WriteIniStrings(jx::platform::TCustomIniFile& Ini, const QString& Section, const QString& Name,
                     const QStringList& Strings);
void ReadIniStrings(jx::platform::TCustomIniFile& Ini, const QString& Section, const QString& Name,
                    QStringList& Strings);

} // namespace jx::foundation
