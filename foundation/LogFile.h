#pragma once
// A text log file to which any thread appends time-stamped lines. No file is
// held open between calls: every line opens, appends and closes, so the file
// can be read or deleted at any time and survives a crash up to the last line.
//
// Line: ["dd.mm.yy\t"]["hh:mm:ss\t"]text padded to 30 ["\tMemavail: <bytes>"],
// cp1252, CR LF.
//
// When the file cannot be opened, the main thread asks "Cannot open Log
// file: ..." with Retry and Cancel (Abort = Cancel was chosen). A worker
// thread never shows a box and never blocks on one: its WriteLog returns
// False and sets WriteFailed. Write errors are reported as False, never raised.
#include <QString>
#include <atomic>
#include <mutex>

namespace jx::foundation {

class TLogFile {
public:
    // A name without a folder is placed in the program's folder. With
    // DeleteOldFile an existing file of that path is deleted.
    TLogFile(const QString& ALogFile, bool DeleteOldFile);
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Appends one line; True when written, False when disabled or failed.
    bool WriteLog(const QString& AText);
    void DeleteLogFile();

    QString FileName() const { return FLogFile; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    bool GetWithTime() const { return FWithTime; }
    void SetWithTime(bool Value) { FWithTime = Value; }
    bool GetWithMemory() const { return FWithMemory; }
    void SetWithMemory(bool Value) { FWithMemory = Value; }
    bool GetWithDate() const { return FWithDate; }
    void SetWithDate(bool Value) { FWithDate = Value; }

    // Set by a failed WriteLog in the main thread: True when the user
    // answered Cancel, False when Retry.
    std::atomic<bool> Abort{false};
    // A write failed since the last ClearWriteFailed (any thread).
    bool WriteFailed() const { return FWriteFailed; }
    void ClearWriteFailed() { FWriteFailed = false; }

    // The line WriteLog would write now for AText (without the line end).
    QString FormatLine(const QString& AText) const;
    // Free physical memory in bytes, limited to the 32-bit signed range.
    static int32_t MemAvail();

private:
    bool Failed();

    QString FLogFile;
    std::mutex FFileLock; // the file's open, append and close, and its deletion
    std::atomic<bool> FEnabled{true};
    std::atomic<bool> FWithTime{true};
    std::atomic<bool> FWithMemory{true};
    std::atomic<bool> FWithDate{false};
    std::atomic<bool> FWriteFailed{false};
};

} // namespace jx::foundation
