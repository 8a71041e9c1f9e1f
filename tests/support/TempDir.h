#pragma once
// A temporary folder that lives as long as the test that made it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace jx::testsupport {

class TTempDir {
public:
    TTempDir() : FDir(QDir::tempPath() + "/jxtest-XXXXXX") {}
    QString Path() const { return FDir.path(); }
    // Full path of a file inside the folder.
    QString File(const QString& name) const { return FDir.filePath(name); }
    bool IsValid() const { return FDir.isValid(); }

private:
    QTemporaryDir FDir;
};

// Whole contents of a file; empty when it cannot be read.
inline QByteArray ReadFileBytes(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes as the whole file, creating its folder; false on any failure.
inline bool WriteFileBytes(const QString& name, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace jx::testsupport
