#include "document/QVXML.h"

#include "document/DetachedRows.h"
#include "foundation/StrTools.h"
#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"
#include "platform/UiServices.h"
#include "platform/QueuedCall.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QThread>
#include <QtGlobal>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jx::document {

using namespace jx::foundation;

namespace {

struct TStringWriter : pugi::xml_writer {
    std::string Out;
    void write(const void* AData, size_t ASize) override { Out.append(static_cast<const char*>(AData), ASize); }
};

// Feeds what pugixml prints into a digest, without a copy of the text.
struct THashWriter : pugi::xml_writer {
    QCryptographicHash Hash{QCryptographicHash::Sha256};
    void write(const void* AData, size_t ASize) override
    {
        Hash.addData(QByteArrayView(static_cast<const char*>(AData), qsizetype(ASize)));
    }
};

bool SameFile(const QString& A, const QString& B)
{
    return !A.isEmpty() && !B.isEmpty() && QFileInfo(A).absoluteFilePath() == QFileInfo(B).absoluteFilePath();
}

QString Print(pugi::xml_node ANode, bool AIndent)
{
    TStringWriter w;
    PrintNode(ANode, w, "  ", AIndent ? pugi::format_indent : pugi::format_raw);
    QString s = QString::fromStdString(w.Out);
    while (s.endsWith('\n'))
        s.chop(1);
    return s;
}

// The file text of a document as it is printed, piece by piece: the printed
// UTF-8 becomes UTF-16LE, each lone LF becomes CR LF (a CR LF and a lone CR
// stay), line feeds at the end are dropped and one CR LF closes the text.
// Each full buffer goes to the sink, so that no copy of the whole document
// is made. Bytes that are not UTF-8 stop it (Invalid): the caller then
// converts the document the plain way, which replaces them as it always did.
class TFileTextWriter final : public pugi::xml_writer {
public:
    // False: the bytes could not be taken (a failed write); the writer stops.
    using TSink = std::function<bool(const char* AData, size_t ASize)>;
    explicit TFileTextWriter(TSink ASink) : FSink(std::move(ASink)) {}

    void Put(const QString& AText)
    {
        for (const QChar c : AText)
            Unit(c.unicode());
    }
    void write(const void* AData, size_t ASize) override
    {
        const auto* p = static_cast<const unsigned char*>(AData);
        const auto* const end = p + ASize;
        while (p < end && Good()) {
            if (FNeed == 0) {
                // Eight plain characters without a line feed at a time.
                while (end - p >= 8) {
                    uint64_t x;
                    std::memcpy(&x, p, 8);
                    const uint64_t lf = x ^ 0x0A0A0A0A0A0A0A0AULL;
                    if ((x & 0x8080808080808080ULL) ||
                        ((lf - 0x0101010101010101ULL) & ~lf & 0x8080808080808080ULL))
                        break;
                    FlushLineFeeds();
                    if (FFill + 8 > cUnits)
                        Flush();
                    for (int k = 0; k < 8; ++k)
                        FBuf[FFill + k] = char16_t(p[k]);
                    FFill += 8;
                    FLastCR = p[7] == '\r';
                    p += 8;
                }
                if (p == end)
                    break;
            }
            Byte(*p++);
        }
    }
    // The closing CR LF and the rest of the buffer; false when the text is not
    // complete (invalid bytes, a failed write).
    bool Finish()
    {
        if (FNeed != 0)
            FInvalid = true;
        FPendingLF = 0;
        Unit(u'\r');
        Unit(u'\n');
        Flush();
        return Good();
    }
    bool Invalid() const { return FInvalid; }

private:
    static constexpr size_t cUnits = 32768;
    bool Good() const { return !FInvalid && !FFailed; }
    void Flush()
    {
        if (FFill && !FFailed)
            FFailed = !FSink(reinterpret_cast<const char*>(FBuf), FFill * 2);
        FFill = 0;
    }
    void Unit(char16_t AUnit)
    {
        if (FFill == cUnits)
            Flush();
        FBuf[FFill++] = AUnit;
    }
    void FlushLineFeeds()
    {
        for (int k = 0; k < FPendingLF; ++k) {
            if (k > 0 || !FPendingAfterCR)
                Unit(u'\r');
            Unit(u'\n');
        }
        if (FPendingLF)
            FLastCR = false;
        FPendingLF = 0;
    }
    void Code(char32_t ACode)
    {
        FlushLineFeeds();
        if (ACode < 0x10000) {
            Unit(char16_t(ACode));
        } else {
            Unit(QChar::highSurrogate(ACode));
            Unit(QChar::lowSurrogate(ACode));
        }
        FLastCR = ACode == '\r';
    }
    void Byte(unsigned char b)
    {
        if (FNeed > 0) {
            if ((b & 0xC0) != 0x80) {
                FInvalid = true;
                return;
            }
            FCode = (FCode << 6) | (b & 0x3F);
            if (--FNeed == 0) {
                if (FCode < FMin || FCode > 0x10FFFF || (FCode >= 0xD800 && FCode <= 0xDFFF))
                    FInvalid = true;
                else
                    Code(FCode);
            }
        } else if (b == '\n') {
            if (FPendingLF++ == 0)
                FPendingAfterCR = FLastCR;
        } else if (b < 0x80) {
            Code(b);
        } else if (b >= 0xC2 && b <= 0xDF) {
            FNeed = 1, FCode = b & 0x1F, FMin = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            FNeed = 2, FCode = b & 0x0F, FMin = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            FNeed = 3, FCode = b & 0x07, FMin = 0x10000;
        } else {
            FInvalid = true;
        }
    }

    TSink FSink;
    char16_t FBuf[cUnits];
    size_t FFill = 0;
    int FNeed = 0;           // continuation bytes still to come
    char32_t FCode = 0, FMin = 0;
    int FPendingLF = 0;      // line feeds held back: they may end the text
    bool FPendingAfterCR = false;
    bool FLastCR = false;    // the last character written was a CR
    bool FInvalid = false, FFailed = false;
};

// Replaces ATarget by a copy of ASource through a temporary file and a rename,
// so that ATarget is never half written. The temporary is locked while it
// exists, so that a later save or load knows a leftover of a killed save.
bool CopyFileAtomic(const QString& ASource, const QString& ATarget)
{
    const QString tmp = ATarget + QStringLiteral(".%1.tmp").arg(::getpid());
    const QByteArray tmpName = QFile::encodeName(tmp);
    QFile::remove(tmp);
    bool ok = ::link(QFile::encodeName(ASource).constData(), tmpName.constData()) == 0;
    if (!ok)
        ok = QFile::copy(ASource, tmp);
    int fd = -1;
    if (ok) {
        fd = ::open(tmpName.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        ok = fd >= 0 && jx::platform::LockTemporary(fd);
    }
    if (ok)
        ok = ::rename(tmpName.constData(), QFile::encodeName(ATarget).constData()) == 0;
    if (!ok)
        QFile::remove(tmp);
    if (fd >= 0)
        ::close(fd);
    return ok;
}

} // namespace

TQVXML::TQVXML(QObject* AOwner) : QObject(AOwner), FData(NewQVOXDoc())
{
    DataChanged();
}

void TQVXML::SetRowsOutsideDom(bool AOn)
{
    FRowsOutsideDom = AOn;
    jx::document::SetRowsOutsideDom(FData.Doc(), AOn);
}

TQVXML::~TQVXML() = default;

bool TQVXML::IsMainThread() const
{
    return QThread::currentThread() == thread();
}

bool TQVXML::Guard(const char* AWhat) const
{
    if (IsMainThread())
        return true;
    qCritical("TQVXML::%s called outside the document's thread; refused", AWhat);
    return false;
}

bool TQVXML::InMainThread(const std::function<void()>& AProc, int ATimeoutMs)
{
    if (IsMainThread()) {
        AProc();
        return true;
    }
    struct TState {
        std::mutex M;
        std::condition_variable C;
        bool Done = false, Abandoned = false;
        std::function<void()> Proc;
    };
    auto state = std::make_shared<TState>();
    state->Proc = AProc;
    jx::platform::InvokeQueued(
        this,
        [state] {
            std::lock_guard lock(state->M);
            if (state->Abandoned)
                return;
            state->Proc();
            state->Done = true;
            state->C.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(state->M);
    state->C.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), [&] { return state->Done; });
    if (!state->Done)
        state->Abandoned = true;
    return state->Done;
}

QString TQVXML::BackupExtension() const
{
    QString ext = XMLFileExtension;
    int dot = ext.indexOf('.');
    if (dot < 0)
        return '~' + ext;
    return ext.insert(dot + 1, '~');
}

QString TQVXML::BackupFileName(const QString& AFileName) const
{
    QFileInfo fi(AFileName);
    QString base = AFileName;
    const QString suffix = fi.suffix();
    if (!suffix.isEmpty() && !fi.fileName().startsWith('.' + suffix))
        base.chop(suffix.size() + 1);
    return base + BackupExtension();
}

void TQVXML::New()
{
    if (!Guard("New"))
        return;
    FData = NewQVOXDoc();
    jx::document::SetRowsOutsideDom(FData.Doc(), FRowsOutsideDom);
    SetSavedState(QString(), QByteArray());
    DataChanged();
    emit SavedStateChanged();
}

namespace {
// A document file as the program reads it: parsed, converted from the older
// layout, the sequence limits on their rows. Null when it does not read.
TXMLQVOXDocType ReadDocument(const QString& AFileName, QString* AError)
{
    TXMLQVOXDocType doc = LoadQVOXDoc(AFileName, AError);
    if (doc.IsNull())
        return doc;
    doc = ConvertOldLayout(doc);
    // Sequence limits addressed by child position are moved to their rows.
    if (pugi::xml_node seq = TQVXML::GetXMLNode(doc.Node(), QStringLiteral("JX/Sequence"), false)) {
        pugi::xml_node grid = seq.child("TGrid") ? seq.child("TGrid") : seq.child("Grid");
        if (grid)
            TXMLGridType(doc.Doc(), grid).NormalizeRowLayout();
    }
    return doc;
}
} // namespace

bool TQVXML::Load(const QString& AFileName)
{
    if (!Guard("Load"))
        return false;
    Loading = true;
    FLastError.clear();
    RemoveStaleTemporaries(AFileName);
    QString name = AFileName;
    if (!QFile::exists(name)) {
        name = BackupFileName(AFileName);
        if (!QFile::exists(name))
            return false;
    }
    QString err;
    TXMLQVOXDocType doc = ReadDocument(name, &err);
    if (doc.IsNull()) {
        FLastError = QStringLiteral("%1: %2").arg(name, err);
        return false;
    }
    FData = doc;
    FData.SetFileName(AFileName);
    // The measurement table's rows are kept outside the DOM while it is open.
    jx::document::SetRowsOutsideDom(FData.Doc(), FRowsOutsideDom);
    if (const pugi::xml_node grid = MeasTableOf(FData.Doc()))
        TXMLGridType(FData.Doc(), grid).DetachRows();
    // The saved state: the saved-state copy when the file has changes that
    // were not saved explicitly, else the file as read.
    QByteArray hash = ContentHash();
    const QString saveFile = AFileName + XMLSaveExtension;
    if (name == AFileName && QFile::exists(saveFile)) {
        const TXMLQVOXDocType saved = ReadDocument(saveFile, nullptr);
        hash = saved.IsNull() ? QByteArray() : ContentHash(saved);
    }
    SetSavedState(AFileName, hash);
    DataChanged();
    emit SavedStateChanged();
    return true;
}

QByteArray TQVXML::ContentHash(const TXMLQVOXDocType& AData)
{
    THashWriter w;
    const pugi::xml_node root = AData.Node();
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view n = a.name();
        if (n == "Name" || n == "FileName")
            continue;
        w.write(a.name(), std::strlen(a.name()));
        w.write("=", 1);
        w.write(a.value(), std::strlen(a.value()));
        w.write("\n", 1);
    }
    // The JX section's Name follows the file name as well (every store and
    // every open set it), so it is no content either.
    auto attributes = [&w](pugi::xml_node ANode, const char* ASkip) {
        for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute()) {
            if (ASkip && std::string_view(a.name()) == ASkip)
                continue;
            w.write(a.name(), std::strlen(a.name()));
            w.write("=", 1);
            w.write(a.value(), std::strlen(a.value()));
            w.write("\n", 1);
        }
    };
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && std::string_view(c.name()) == "JX") {
            w.write("<JX ", 4);
            attributes(c, "Name");
            for (pugi::xml_node g = c.first_child(); g; g = g.next_sibling())
                PrintNode(g, w, "", pugi::format_raw);
            w.write("</JX>", 5);
        } else {
            PrintNode(c, w, "", pugi::format_raw);
        }
    }
    return w.Hash.result();
}

QByteArray TQVXML::ContentHash() const { return ContentHash(FData); }

void TQVXML::SetSavedState(const QString& AFile, const QByteArray& AHash)
{
    FSavedFile = AFile;
    FSavedHash = AHash;
}

bool TQVXML::IsModified() const
{
    const QString f = GetFileName();
    return !f.isEmpty() && QFile::exists(f + XMLSaveExtension);
}

bool TQVXML::MatchesSavedState() const
{
    return SameFile(FSavedFile, GetFileName()) && !FSavedHash.isEmpty() && ContentHash() == FSavedHash;
}

bool TQVXML::SaveCopy(const QString& AFileName, bool AReformat)
{
    if (!Guard("SaveCopy"))
        return false;
    const QString old = GetFileName();
    if (SameFile(old, AFileName))
        return Save(AFileName, AReformat, false);
    const QString savedFile = FSavedFile;
    const QByteArray savedHash = FSavedHash;
    const bool ok = Save(AFileName, AReformat, false);
    SetFileName(old);
    SetSavedState(savedFile, savedHash);
    emit SavedStateChanged();
    return ok;
}

bool TQVXML::KeepChanges(const QString& AFileName)
{
    if (!Guard("KeepChanges"))
        return false;
    const QString saveFile = AFileName + XMLSaveExtension;
    if (QFile::exists(saveFile) && !QFile::remove(saveFile))
        return false;
    QFile::remove(BackupFileName(AFileName));
    if (SameFile(AFileName, GetFileName())) {
        const TXMLQVOXDocType kept = ReadDocument(AFileName, nullptr);
        SetSavedState(AFileName, kept.IsNull() ? QByteArray() : ContentHash(kept));
    }
    emit SavedStateChanged();
    return true;
}

QString TQVXML::GetFileName() const { return FromDom(FData.Node().attribute("FileName").value()); }

void TQVXML::SetFileName(const QString& AValue)
{
    if (!Guard("SetFileName"))
        return;
    FData.SetName(ExtractFileNameNoExt(AValue));
    FData.SetFileName(AValue);
    emit SavedStateChanged();
}

QString TQVXML::XML() const { return Print(FData.Node(), false); }

QString TQVXML::XMLFormat() const { return Print(FData.Node(), true); }

QString TQVXML::FileHead() const
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\r\n").arg(QStringLiteral("UTF-16"));
    if (!XSLStyleSheetFile.trimmed().isEmpty()) {
        text += QStringLiteral("<?xml-stylesheet type=\"text/xsl\" alternate = \"yes\" href = \"%1\"?>\r\n").arg(XSLStyleSheetFile);
        text += QStringLiteral("<!--<?xml-stylesheet type=\"text/xsl\" alternate = \"yes\" href = \"%1\"?>-->\r\n").arg(XSLStyleSheetFile);
    }
    return text;
}

QByteArray TQVXML::PlainFileText(bool AReformat) const
{
    QString text = FileHead();
    QString body = AReformat ? XMLFormat() : XML();
    // Line breaks of the file are CR LF; a reader folds them back to LF.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace('\n', QStringLiteral("\r\n"));
    text += body + QStringLiteral("\r\n");
    QByteArray out("\xFF\xFE", 2);
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return out;
}

bool TQVXML::WriteFileText(bool AReformat, const std::function<bool(const char*, size_t)>& ASink,
                           bool& AInvalid) const
{
    AInvalid = false;
    if (!ASink("\xFF\xFE", 2))
        return false;
    auto w = std::make_unique<TFileTextWriter>(ASink);
    w->Put(FileHead());
    PrintNode(FData.Node(), *w, "  ", AReformat ? pugi::format_indent : pugi::format_raw);
    const bool ok = w->Finish();
    AInvalid = w->Invalid();
    return ok;
}

QByteArray TQVXML::FileText(bool AReformat) const
{
    QByteArray out;
    bool invalid = false;
    const bool ok = WriteFileText(AReformat, [&](const char* AData, size_t ASize) {
        out.append(AData, qsizetype(ASize));
        return true;
    }, invalid);
    return ok ? out : PlainFileText(AReformat);
}

bool TQVXML::Save(const QString& AFileName, bool AReformat, bool AWithSaveFile)
{
    if (!Guard("Save"))
        return false;
    FLastError.clear();
    SetFileName(AFileName);
    const QString saveFile = AFileName + XMLSaveExtension;
    const bool existed = QFile::exists(AFileName);
    const QByteArray hash = ContentHash();
    if (AWithSaveFile && existed && SameFile(FSavedFile, AFileName) && hash == FSavedHash) {
        // The content is the last explicit save's: nothing to write, and
        // changes undone give the file its saved state back.
        if (QFile::exists(saveFile) && !RestoreFile(AFileName)) {
            FLastError = QStringLiteral("%1: %2").arg(saveFile, QStringLiteral("not restored"));
            return false;
        }
        return true;
    }
    // A saved-state copy made here goes again when the save fails.
    bool madeCopy = false;
    if (AWithSaveFile && !QFile::exists(saveFile) && existed) {
        // Without the copy the working file is the only place of the last
        // explicit save: the changes are not written over it (the caller
        // reports the failed store).
        if (!CopyFileAtomic(AFileName, saveFile)) {
            FLastError = QStringLiteral("%1: %2").arg(saveFile, QStringLiteral("not written"));
            return false;
        }
        madeCopy = true;
    }
    auto dropCopy = [&] {
        if (madeCopy)
            QFile::remove(saveFile);
    };
    RemoveStaleTemporaries(AFileName);
    // A symbolic link stays a link: the file it points to is replaced.
    QFileInfo fi(AFileName);
    if (fi.isSymLink() && !fi.symLinkTarget().isEmpty())
        fi = QFileInfo(fi.symLinkTarget());
    const QString target = fi.absoluteFilePath();
    QString tmp, err;
    const int fd = jx::platform::CreateLockedTemporary(target, tmp, &err);
    if (fd < 0) {
        dropCopy();
        FLastError = QStringLiteral("%1: %2").arg(AFileName, err);
        return false;
    }
    const QByteArray tmpName = QFile::encodeName(tmp);
    auto fail = [&](const QString& AWhy) {
        ::unlink(tmpName.constData());
        ::close(fd);
        dropCopy();
        FLastError = QStringLiteral("%1: %2").arg(AFileName, AWhy);
        return false;
    };
    auto errnoText = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    // Permissions: those of the old file, else what a plain create would give.
    struct stat st {};
    mode_t mode;
    if (::stat(QFile::encodeName(target).constData(), &st) == 0)
        mode = st.st_mode & 07777;
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0)
        return fail(errnoText());
    int writeErrno = 0;
    // Each megabyte written starts on its way to the disk at once, so that
    // the sync at the end finds little left to wait for.
    constexpr off_t cWriteBack = off_t(1) << 20;
    off_t written = 0, sent = 0;
    auto writeAll = [&](const char* AData, size_t ASize) {
        for (size_t done = 0; done < ASize;) {
            const ssize_t n = ::write(fd, AData + done, ASize - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                writeErrno = n < 0 ? errno : EIO;
                return false;
            }
            done += size_t(n);
            written += n;
        }
#ifdef SYNC_FILE_RANGE_WRITE
        if (written - sent >= cWriteBack) {
            ::sync_file_range(fd, sent, written - sent, SYNC_FILE_RANGE_WRITE);
            sent = written;
        }
#endif
        return true;
    };
    // The text goes to the file as it is converted.
    bool invalid = false;
    if (!WriteFileText(AReformat, writeAll, invalid)) {
        if (!invalid) {
            errno = writeErrno;
            return fail(errnoText());
        }
        // Bytes that are not UTF-8: the file is written again, the plain way.
        const QByteArray bytes = PlainFileText(AReformat);
        if (::lseek(fd, 0, SEEK_SET) != 0 || ::ftruncate(fd, 0) != 0)
            return fail(errnoText());
        written = sent = 0;
        if (!writeAll(bytes.constData(), size_t(bytes.size()))) {
            errno = writeErrno;
            return fail(errnoText());
        }
    }
    if (::fsync(fd) != 0)
        return fail(errnoText());
    // The previous version becomes the backup before the new one replaces it.
    const QString backup = BackupFileName(AFileName);
    if (QFile::exists(AFileName))
        CopyFileAtomic(AFileName, backup);
    if (::rename(tmpName.constData(), QFile::encodeName(target).constData()) != 0)
        return fail(errnoText());
    ::close(fd);
    // The new folder entry reaches the disk as well.
    const QByteArray folder = QFile::encodeName(fi.absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    if (!AWithSaveFile) {
        QFile::remove(saveFile);
        QFile::remove(backup);
        SetSavedState(AFileName, hash);
    } else if (!existed) {
        // A file written for the first time is its own saved state.
        SetSavedState(AFileName, hash);
    }
    emit SavedStateChanged();
    return true;
}

void TQVXML::RemoveStaleTemporaries(const QString& AFileName) const
{
    if (AFileName.isEmpty())
        return;
    QString target = AFileName;
    const QFileInfo fi(AFileName);
    if (fi.isSymLink() && !fi.symLinkTarget().isEmpty())
        target = fi.symLinkTarget();
    jx::platform::RemoveStaleTemporaries(
        {target, AFileName, BackupFileName(AFileName), AFileName + XMLSaveExtension});
}

bool TQVXML::RestoreFile(const QString& AFileName)
{
    const QString saveFile = AFileName + XMLSaveExtension;
    if (!QFile::exists(AFileName) || !QFile::exists(saveFile))
        return false;
    const bool ok = ::rename(QFile::encodeName(saveFile).constData(), QFile::encodeName(AFileName).constData()) == 0;
    emit SavedStateChanged();
    return ok;
}

TXMLDUTGeneralType TQVXML::DUTGeneral() const { return Guard("DUTGeneral") ? FData.DUTGeneral() : TXMLDUTGeneralType(); }
TXMLDUTTrafoDataType TQVXML::DUTTrafoData() const { return Guard("DUTTrafoData") ? FData.DUTTrafoData() : TXMLDUTTrafoDataType(); }
TXMLTTRType TQVXML::TTR() const { return Guard("TTR") ? FData.TTR() : TXMLTTRType(); }
TXMLJXType TQVXML::JX() const { return Guard("JX") ? FData.JX() : TXMLJXType(); }
TXML6116Type TQVXML::XML6116() const { return Guard("XML6116") ? FData.XML6116() : TXML6116Type(); }
bool TQVXML::HasDUTGeneral() const { return FData.HasChild("DUTGeneral"); }
bool TQVXML::HasDUTTrafoData() const { return FData.HasChild("DUTTrafoData"); }
bool TQVXML::HasTTR() const { return FData.HasChild("TTR"); }

bool TQVXML::HasJX() const
{
    pugi::xml_node jx = FData.Node().child("JX");
    return jx && jx.child("Sequence");
}

bool TQVXML::IsZavraMicroFile() const
{
    if (!HasJX() || !Guard("IsZavraMicroFile"))
        return false;
    return FData.JX().MeasData().Grid().HasChild("UserFilters");
}

pugi::xml_node TQVXML::GetXMLNode(pugi::xml_node AParent, const QString& APath, bool ACreateNode)
{
    if (!AParent)
        return {};
    pugi::xml_node cur = AParent;
    QString path = APath;
    while (!path.trimmed().isEmpty()) {
        int slash = path.indexOf('/');
        QString seg = slash < 0 ? path : path.left(slash);
        path = slash < 0 ? QString() : path.mid(slash + 1);
        const std::string name = ToDom(seg);
        pugi::xml_node next = cur.child(name.c_str());
        if (!next) {
            if (!ACreateNode)
                return {};
            next = cur.append_child(name.c_str());
        }
        cur = next;
    }
    return cur;
}

QString TQVXML::GetChildStr(pugi::xml_node AParent, const QString& AName)
{
    if (!AParent)
        return {};
    pugi::xml_node c = AParent.child(ToDom(AName).c_str());
    return c ? FromDom(c.attribute("Value").value()) : QString();
}

void TQVXML::SetChildStr(pugi::xml_node AParent, const QString& AName, const QString& AValue)
{
    if (!AParent)
        return;
    const std::string name = ToDom(AName);
    pugi::xml_node c = AParent.child(name.c_str());
    if (!c)
        c = AParent.append_child(name.c_str());
    SetAttrStr(c, "Value", AValue);
}

void TQVXML::SetChildGrid(pugi::xml_node AParent, const QString& AName, const IStringGrid& AGrid)
{
    if (!AParent)
        return;
    pugi::xml_node table = AParent.child("Grid");
    if (!table) {
        table = AParent.append_child("Grid");
        table.append_attribute("Name").set_value(ToDom(AName).c_str());
    }
    SetChildStr(table, QStringLiteral("FixedRows"), QString::number(AGrid.GetFixedRows()));
    SetChildStr(table, QStringLiteral("FixedCols"), QString::number(AGrid.GetFixedCols()));
    pugi::xml_node headers = table.child("Headers");
    if (!headers)
        headers = table.append_child("Headers");
    headers.remove_attributes();
    for (int c = 0; c < AGrid.GetColCount(); ++c)
        headers.append_attribute(ColAttrName('C', c).c_str()).set_value(ToDom(AGrid.GetCell(c, 0)).c_str());
    while (pugi::xml_node r = table.child("R"))
        table.remove_child(r);
    for (int r = 1; r < AGrid.GetRowCount(); ++r) {
        pugi::xml_node row = table.append_child("R");
        for (int c = 0; c < AGrid.GetColCount(); ++c)
            row.append_attribute(ColAttrName('C', c).c_str()).set_value(ToDom(AGrid.GetCell(c, r)).c_str());
    }
}

bool LoadDocumentGrids(IStringGrid& AGrid, const QString& AListFile, const QString& ABaseFolder, bool AIsTTR)
{
    if (!QFile::exists(AListFile))
        throw EAbort(QStringLiteral("File %1 not found").arg(AListFile).toStdString());
    // The locale's list separator: ";" where the comma is the decimal separator.
    const QChar sep = QLocale().decimalPoint() == QLatin1String(",") ? QChar(';') : QChar(',');
    TStringTable list;
    list.LoadAsCSV(AListFile, sep, false);
    TQVXML doc;
    AGrid.SetRowCount(0);
    AGrid.SetColCount(0);
    AGrid.GridToCopyStr();
    const QDir base(ABaseFolder);
    for (int i = 1; i < list.GetRowCount(); ++i) {
        QString f = list.GetCell(1, i);
        f.replace('\\', '/');
        if (f.isEmpty() || !QFile::exists(f) || !doc.Load(f))
            continue;
        const int first = AGrid.GetRowCount();
        TStringTable t;
        TXMLGridType grid = AIsTTR ? doc.TTR().Measurement().Grid() : doc.JX().MeasData().Grid();
        grid.GetGrid(t);
        AGrid.Append(t);
        const QString rel = base.relativeFilePath(f);
        for (int r = first; r < AGrid.GetRowCount(); ++r)
            AGrid.SetCell(0, r, rel);
        if (i != list.GetRowCount() - 1)
            AGrid.SetRowCount(AGrid.GetRowCount() + 1);
        AGrid.GridToCopyStr();
    }
    if (AGrid.GetRowCount() > 1) {
        AGrid.SetFixedRows(1);
        AGrid.SetCell(0, 0, QStringLiteral("File Name"));
    }
    AGrid.AdjustWidths(true, true);
    AGrid.GridToCopyStr();
    return true;
}

} // namespace jx::document
