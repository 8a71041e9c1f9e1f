#pragma once
// A temporary folder that lives as long as the test that made it.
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

} // namespace jx::testsupport
