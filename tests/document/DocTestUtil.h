#pragma once
// Small helpers of the document tests: file contents and UTF-16 texts.
#include <QByteArray>
#include <QFile>
#include <QString>

#include "tests/support/TempDir.h"

namespace jx::document::test {

using jx::testsupport::ReadFileBytes;
using jx::testsupport::WriteFileBytes;
inline QByteArray ReadBytes(const QString& AFileName) { return ReadFileBytes(AFileName); }
inline bool WriteBytes(const QString& AFileName, const QByteArray& AData) { return WriteFileBytes(AFileName, AData); }

// UTF-16LE bytes with byte-order mark, as the document files hold them.
inline QByteArray Utf16File(const QString& AText)
{
    QByteArray out("\xFF\xFE", 2);
    out.append(reinterpret_cast<const char*>(AText.utf16()), AText.size() * 2);
    return out;
}

// Text of a UTF-16LE file without its byte-order mark.
inline QString Utf16Text(const QByteArray& AData)
{
    if (!AData.startsWith("\xFF\xFE"))
        return {};
    return QString(reinterpret_cast<const QChar*>(AData.constData() + 2), (AData.size() - 2) / 2);
}

} // namespace jx::document::test

#include <ostream>
// Readable QString values in test failure messages.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }
