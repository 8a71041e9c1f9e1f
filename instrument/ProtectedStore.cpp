#include "instrument/ProtectedStore.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"

namespace jx::instrument {

namespace {
const QString cTag = QStringLiteral("{protected}");

// A key's name without the blanks and byte-order marks around it. UTF-8 decoding drops a
// mark only where it starts the bytes: after blanks it would stay in the name, and once
// written back at the start of a line the next read would lose it.
QString KeyName(const QByteArray& ABytes)
{
    const QString K = QString::fromUtf8(ABytes);
    const auto Blank = [](QChar C) { return C.isSpace() || C == QChar(0xFEFF); };
    qsizetype B = 0, E = K.size();
    while (B < E && Blank(K[B]))
        ++B;
    while (E > B && Blank(K[E - 1]))
        --E;
    return K.mid(B, E - B);
}
} // namespace

QString ProtectedTag()
{
    return cTag;
}

bool IsProtectedTag(const QString& AStored)
{
    return AStored.trimmed() == cTag;
}

QString ProtectedFileName(const QString& ACFGFileName)
{
    const QFileInfo Fi(ACFGFileName);
    return Fi.path() + u'/' + Fi.completeBaseName() + QStringLiteral(".key");
}

TProtectedItems ParseProtectedItems(const QByteArray& ABytes)
{
    TProtectedItems Items;
    for (const QByteArray& Line : ABytes.split('\n')) {
        const int Eq = Line.indexOf('=');
        if (Eq <= 0)
            continue;
        const QString Key = KeyName(Line.left(Eq));
        if (Key.isEmpty())
            continue;
        Items.append({Key, QString::fromUtf8(QByteArray::fromBase64(Line.mid(Eq + 1).trimmed()))});
    }
    return Items;
}

QByteArray FormatProtectedItems(const TProtectedItems& AItems)
{
    QByteArray Data;
    for (const auto& It : AItems)
        Data += It.first.toUtf8() + '=' + It.second.toUtf8().toBase64() + '\n';
    return Data;
}

namespace {
TProtectedItems ReadAll(const QString& AFile)
{
    QFile F(AFile);
    if (F.size() > 1024 * 1024 || !F.open(QIODevice::ReadOnly))
        return {};
    return ParseProtectedItems(F.readAll());
}
} // namespace

bool StoreProtectedValue(const QString& ACFGFileName, const QString& AKey, const QString& AValue)
{
    const QString Name = ProtectedFileName(ACFGFileName);
    auto Items = ReadAll(Name);
    bool Found = false;
    for (auto& It : Items)
        if (It.first.compare(AKey, Qt::CaseInsensitive) == 0) {
            It.second = AValue;
            Found = true;
        }
    if (!Found)
        Items.append({AKey, AValue});
    const QByteArray Data = FormatProtectedItems(Items);
    // Create the file owner-only before any content exists; the atomic replace keeps the mode.
    const QByteArray Path = QFile::encodeName(Name);
    const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
    return jx::platform::WriteFileAtomic(Name, Data);
}

bool ReadProtectedValue(const QString& ACFGFileName, const QString& AKey, QString& AValue)
{
    for (const auto& It : ReadAll(ProtectedFileName(ACFGFileName)))
        if (It.first.compare(AKey, Qt::CaseInsensitive) == 0) {
            AValue = It.second;
            return true;
        }
    return false;
}

void RemoveProtectedValue(const QString& ACFGFileName, const QString& AKey)
{
    const QString Name = ProtectedFileName(ACFGFileName);
    if (!QFileInfo::exists(Name))
        return;
    auto Items = ReadAll(Name);
    Items.removeIf([&](const QPair<QString, QString>& It) { return It.first.compare(AKey, Qt::CaseInsensitive) == 0; });
    if (Items.isEmpty()) {
        QFile::remove(Name);
        return;
    }
    jx::platform::WriteFileAtomic(Name, FormatProtectedItems(Items));
}

QString ResolveProtectedValue(const QString& ACFGFileName, const QString& AKey, const QString& AStored,
                              const QString& ADefault)
{
    if (!IsProtectedTag(AStored))
        return AStored;
    QString V;
    return ReadProtectedValue(ACFGFileName, AKey, V) ? V : ADefault;
}

} // namespace jx::instrument
