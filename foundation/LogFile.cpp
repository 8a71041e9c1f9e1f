#include "foundation/LogFile.h"

#include "foundation/FoundationTexts.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/DelphiFormat.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "platform/TextCodec.h"
#include "platform/UiServices.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <mutex>

namespace jx::foundation {

TLogFile::TLogFile(const QString& ALogFile, bool DeleteOldFile)
{
    QString Name = jx::platform::ToLocalPath(ALogFile);
    if (LastPathDelimiter(ALogFile) < 0)
        Name = GetExePath() + Name;
    FLogFile = Name;
    if (DeleteOldFile && QFile::exists(FLogFile))
        QFile::remove(FLogFile);
}

int32_t TLogFile::MemAvail()
{
    const int64_t Bytes = jx::platform::FreePhysicalMemory();
    return int32_t(std::clamp<int64_t>(Bytes, 0, std::numeric_limits<int32_t>::max()));
}

QString TLogFile::FormatLine(const QString& AText) const
{
    QString Line;
    const jx::platform::TDateTime Now = jx::platform::Now();
    if (FWithDate)
        Line += jx::platform::FormatDateTime(QStringLiteral("dd.mm.yy"), Now) + '\t';
    if (FWithTime)
        Line += jx::platform::FormatDateTime(QStringLiteral("hh:nn:ss"), Now) + '\t';
    Line += AText.leftJustified(30, QChar(' '));
    if (FWithMemory)
        Line += QStringLiteral("\tMemavail: %1").arg(MemAvail());
    return Line;
}

bool TLogFile::Failed()
{
    FWriteFailed = true;
    const QString Text =
        jx::platform::Format(FoundationText(ftCannotOpenLogFile), {FLogFile});
    if (!jx::platform::IsMainThread()) {
        // No box from a worker: the caller sees False, the owner WriteFailed.
        jx::platform::OutputDebugString(Text);
        return false;
    }
    const int Answer = jx::platform::UiServices().MessageBox(
        Text, QString(), {jx::platform::mbRetry, jx::platform::mbCancel}, jx::platform::mtError,
        jx::platform::mbRetry);
    Abort = Answer == jx::platform::mrCancel;
    return false;
}

bool TLogFile::WriteLog(const QString& AText)
{
    if (!FEnabled)
        return false;
    bool Opened = false, Ok = false;
    {
        // The line is made under the lock, so the lines stand in the order of
        // their time stamps. Nothing under it logs again; the trace of a
        // failure and the question go out after it.
        std::lock_guard<std::mutex> G(FFileLock);
        QFile F(FLogFile);
        Opened = F.open(QIODevice::WriteOnly | QIODevice::Append);
        if (Opened) {
            const QByteArray Bytes = jx::platform::StringToCp1252(FormatLine(AText) + QStringLiteral("\r\n"));
            Ok = F.write(Bytes) == Bytes.size() && F.flush();
            F.close();
        }
    }
    if (Ok)
        return true;
    if (Opened) {
        FWriteFailed = true;
        jx::platform::OutputDebugString(QStringLiteral("Error writing log file ") + FLogFile);
        return false;
    }
    // The question is asked without holding the lock, so other threads'
    // lines are not held up by an open box.
    return Failed();
}

void TLogFile::DeleteLogFile()
{
    std::lock_guard<std::mutex> G(FFileLock);
    if (QFile::exists(FLogFile))
        QFile::remove(FLogFile);
}

} // namespace jx::foundation
