#pragma once
// Atomic replacement of a file: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over the
// target; finally the folder entry is flushed. Readers and a crash see either
// the old or the new content, never a torn file.
#include <QByteArray>
#include <QString>

namespace jx::platform {

// Writes Data to FileName atomically. Returns false with a text in
// ErrorText (when given) on any failure; the old file is then untouched and
// no temporary file is left behind. A new file gets the default permissions,
// a replaced one keeps its permissions.
bool WriteFileAtomic(const QString& FileName, const QByteArray& Data, QString* ErrorText = nullptr);

} // namespace jx::platform
