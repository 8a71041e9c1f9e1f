#pragma once
// Atomic replacement of a file: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over the
// target; finally the folder entry is flushed. Readers and a crash see either
// the old or the new content, never a torn file.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace jx::platform {

// Writes Data to FileName atomically. Returns false with a text in
// ErrorText (when given) on any failure; the old file is then untouched and
// no temporary file is left behind. A new file gets the default permissions,
// a replaced one keeps its permissions.
bool WriteFileAtomic(const QString& FileName, const QByteArray& Data, QString* ErrorText = nullptr);

// Temporary files of a writer that may be killed: each is locked (flock) by
// its writer for as long as the writer has it open, so the kernel releases
// the lock when the writer dies, in whatever PID namespace or login it ran.
// A temporary nobody holds locked is a leftover.
//
// Creates "<FileName>.<pid>-XXXXXX.tmp" (a new, exclusive name) and locks it.
// Returns the open descriptor (the caller closes it, which releases the
// lock) and the name in Name; -1 with ErrorText on failure.
int CreateLockedTemporary(const QString& FileName, QString& Name, QString* ErrorText = nullptr);
// Locks an open descriptor of a temporary file (waits while another writer holds it).
bool LockTemporary(int Fd);
// True when Name has the form of a temporary of FileName:
// "<FileName>.<pid>.tmp" or "<FileName>.<pid>-XXXXXX.tmp".
bool IsTemporaryOf(const QString& FileName, const QString& Name);
// Removes every temporary of the given files (same folder as each file)
// that no writer holds locked; returns how many were removed.
int RemoveStaleTemporaries(const QStringList& FileNames);

} // namespace jx::platform
