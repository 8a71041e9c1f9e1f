#pragma once
// INI files with the semantics of the Delphi classes: case-insensitive
// sections and keys (keys may hold brackets and dots, "Shunt[0].Name"),
// defaults for missing keys, first occurrence wins for duplicate keys, one
// pair of enclosing double quotes stripped on read, Booleans as 0/1, floats
// with ".". Order of sections and keys, comments (";") and blank lines are
// kept; the file is written with CRLF line ends through an atomic replace.
//
// Encoding: the file's bytes are decoded with BOM detection; without a BOM
// valid UTF-8 is read as UTF-8, anything else as cp1252. On write the
// original encoding is kept (so 8-bit files stay 8-bit), except that a
// cp1252 file whose texts no longer fit the code page is written as UTF-8
// with BOM; a new file is written as UTF-8 without BOM.
#include "platform/Clock.h"
#include "platform/TextCodec.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>

namespace jx::platform {

// Files larger than this are not loaded (and then never overwritten).
constexpr qint64 MaxIniFileSize = 64 * 1024 * 1024;

// How keys and section names compare.
enum TIniKeyCase {
    ikUpper,     // upper-cased (the default of the program's files)
    ikFold,      // Unicode case folding
    ikSensitive, // exactly as written
};

// A key or section name as it compares under Case (plain ASCII upper-cased without
// the Unicode tables, and shared when it already is upper case).
QString FoldIniKey(const QString& S, TIniKeyCase Case = ikUpper);

// Variations of the common rules, for files of other writers.
struct TIniOptions {
    TIniKeyCase KeyCase = ikUpper;
    bool StripQuotes = true;              // one pair of enclosing quotes removed on read
    TTextEncoding NewFileEncoding = teUtf8; // encoding of a file that did not exist
};

class TCustomIniFile {
public:
    explicit TCustomIniFile(const QString& FileName, const TIniOptions& Options = {});
    virtual ~TCustomIniFile();
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    virtual QString ReadString(const QString& Section, const QString& Ident, const QString& Default);
    virtual bool WriteString(const QString& Section, const QString& Ident, const QString& Value);

    // Decimal, or hexadecimal with "0x"/"$"; anything else gives Default.
    int ReadInteger(const QString& Section, const QString& Ident, int Default);
    bool WriteInteger(const QString& Section, const QString& Ident, int Value);
    // "0"/"1" (any integer: not 0), also "true"/"false"; else Default.
    bool ReadBool(const QString& Section, const QString& Ident, bool Default);
    bool WriteBool(const QString& Section, const QString& Ident, bool Value);
    // Delphi float text with "." whatever the settings ("1.5", "1E-5").
    double ReadFloat(const QString& Section, const QString& Ident, double Default);
    bool WriteFloat(const QString& Section, const QString& Ident, double Value);
    // Date/time in the settings' short date and long time format; reads
    // also ISO dates; text that is no date gives Default.
    TDateTime ReadDateTime(const QString& Section, const QString& Ident, TDateTime Default);
    bool WriteDateTime(const QString& Section, const QString& Ident, TDateTime Value);
    TDateTime ReadDate(const QString& Section, const QString& Ident, TDateTime Default);
    bool WriteDate(const QString& Section, const QString& Ident, TDateTime Value);
    TDateTime ReadTime(const QString& Section, const QString& Ident, TDateTime Default);
    bool WriteTime(const QString& Section, const QString& Ident, TDateTime Value);

    // Key names of a section, in file order (duplicates listed once).
    QStringList ReadSection(const QString& Section);
    void ReadSection(const QString& Section, QStringList& Strings) { Strings = ReadSection(Section); }
    QStringList ReadSections();
    void ReadSections(QStringList& Strings) { Strings = ReadSections(); }
    // "Name=Value" lines of a section, values as stored.
    QStringList ReadSectionValues(const QString& Section);
    void ReadSectionValues(const QString& Section, QStringList& Strings) { Strings = ReadSectionValues(Section); }
    // The same lines as name and value pairs (every occurrence, in file order).
    QList<std::pair<QString, QString>> ReadSectionPairs(const QString& Section);

    // A section exists when it holds at least one key.
    bool SectionExists(const QString& Section);
    bool ValueExists(const QString& Section, const QString& Ident);
    virtual bool EraseSection(const QString& Section);
    virtual bool DeleteKey(const QString& Section, const QString& Ident);
    // Writes the file (TMemIniFile) or makes sure it is written (TIniFile).
    virtual bool UpdateFile() = 0;

    // Text of the last failure (load or write), empty when none.
    const QString& LastError() const { return FLastError; }
    // Encoding found when loading, and used for the next write.
    TTextEncoding Encoding() const { return FEncoding; }
    const TIniOptions& Options() const { return FOptions; }
    // Changes how keys compare; the loaded content is indexed anew.
    void SetKeyCase(TIniKeyCase Value);
    void SetEncoding(TTextEncoding E) { FEncoding = E; }
    // The whole content as it would be written.
    QString Text() const;
    // The content from bytes as a file would hold them (encoding detected, kept for Bytes), and
    // the bytes a save would write; no file is touched. Bytes over the file size limit load
    // nothing and fail.
    bool LoadFromBytes(const QByteArray& ABytes);
    QByteArray Bytes();

protected:
    struct TLine {
        bool IsKey = false;
        QString Name;  // trimmed key name
        QString Value; // trimmed value as stored (quotes kept)
        QString Raw;   // other lines: as read
    };
    struct TSection {
        QString Name;
        QList<TLine> Lines;
        QHash<QString, int> Index; // folded key -> first line
        bool IndexValid = false;
    };

    // Re-reads the file into memory. False (and the content left empty) when
    // it exists but cannot be read; writes are refused then.
    bool Load();
    // Writes the content atomically in the kept encoding.
    bool Save();
    // Called after every change; TIniFile writes at once.
    virtual bool Changed() { return true; }
    // Called before every read; TIniFile re-reads a file changed on disk.
    virtual void BeforeRead() {}
    void Clear();
    void SetLoadState(bool Ok, const QString& Error);

    QString FFileName;
    QString FLastError;
    bool FLoadFailed = false;
    TTextEncoding FEncoding = teUtf8;
    TIniOptions FOptions;

private:
    QString Fold(const QString& S) const;
    TSection* FindSection(const QString& Name);
    int FindKey(TSection& S, const QString& Ident);
    void Parse(const QString& Text);

    QStringList FPreamble; // lines before the first section
    QList<TSection> FSections;
    QHash<QString, int> FSectionIndex;
    // The section FindSection found last (-1: none of that name, -2: nothing cached).
    QString FLastSection;
    int FLastSectionIdx = -2;
};

// The whole file in memory; nothing is written before UpdateFile.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(const QString& FileName, const TIniOptions& Options = {});
    bool UpdateFile() override;
    // Forgets all sections (the file is untouched until UpdateFile).
    void Clear() { TCustomIniFile::Clear(); }
    // Changes the file name used by UpdateFile.
    void Rename(const QString& FileName, bool Reload);
};

// Every change is written to disk at once; reads see changes that other
// writers made to the file. BeginUpdate/EndUpdate group many writes into one.
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(const QString& FileName, const TIniOptions& Options = {});
    ~TIniFile() override;
    bool UpdateFile() override;
    void BeginUpdate() { ++FUpdateCount; }
    bool EndUpdate();

protected:
    bool Changed() override;
    void BeforeRead() override;

private:
    void Stamp();
    bool OnDiskChanged() const;
    int FUpdateCount = 0;
    bool FPending = false;
    struct TStamp {
        bool Exists = false;
        quint64 Inode = 0;
        qint64 Size = -1;
        qint64 MTimeNs = -1;
        bool operator==(const TStamp&) const = default;
    };
    static TStamp StatFile(const QString& Name);
    TStamp FStamp;
};

} // namespace jx::platform
