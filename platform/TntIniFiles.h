#pragma once
// Wide-string INI files and string lists of the bus command tester (its
// language files, entry lists and settings). They are the program's INI
// files (platform/IniFile.h) with the rules of the tester's files:
// - keys and sections compare by Unicode case folding (or exactly, when
//   the in-memory file is made case-sensitive);
// - the in-memory file reads values exactly as stored, quotes included;
//   the file that writes at once removes one pair of enclosing quotes, as a
//   profile reader does;
// - the encoding found when reading (UTF-16LE/BE, UTF-8 with or without
//   BOM, else cp1252) is kept when writing; a new file is UTF-16LE with BOM;
// - values are never cut to a buffer size; a failed write gives false and
//   LastError() "Unable to write to <file>: <reason>", never an exception.
#include "platform/IniFile.h"
#include "platform/TextCodec.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace jx::platform {

// The common face with the typed reads and writes.
using TTntCustomIniFile = TCustomIniFile;

// Options of the tester's files.
TIniOptions TntIniOptions(bool CaseSensitive, bool StripQuotes);

// The whole file in memory; nothing is written before UpdateFile.
class TTntMemIniFile : public TMemIniFile {
public:
    explicit TTntMemIniFile(const QString& FileName);
    bool CaseSensitive() const { return Options().KeyCase == ikSensitive; }
    void SetCaseSensitive(bool Value) { SetKeyCase(Value ? ikSensitive : ikFold); }
};

// Every change goes to the file at once; reads follow changes on disk.
class TTntIniFile : public TIniFile {
public:
    explicit TTntIniFile(const QString& FileName);
};

// Hash of wide-string keys to integers: 256 buckets (by default), each a
// chain with the newest item first.
class TTntStringHash {
public:
    explicit TTntStringHash(int Size = 256);
    void Add(const QString& Key, int Value);
    void Clear();
    // Changes the value of the first item with the key; false when there is none.
    bool Modify(const QString& Key, int Value);
    void Remove(const QString& Key);
    // The value of the first item with the key, or -1.
    int ValueOf(const QString& Key) const;
    // h := (h rotated left by 2 bits) xor code, over the UTF-16 code units.
    static uint32_t HashOf(const QString& Key);

private:
    struct TItem {
        QString Key;
        int Value;
    };
    std::vector<TItem>& Bucket(const QString& Key);
    const std::vector<TItem>& Bucket(const QString& Key) const;
    // Each chain is kept newest last; lookups walk it backwards.
    std::vector<std::vector<TItem>> FBuckets;
};

// A list of wide-string lines ("Name=Value" pairs among them) with hashed
// IndexOf and IndexOfName. The hashes are built on the first lookup after
// a change. Without CaseSensitive, lines and names compare by Unicode case
// folding.
class TTntHashedStringList {
public:
    TTntHashedStringList() = default;

    int Count() const { return int(FItems.size()); }
    const QStringList& Strings() const { return FItems; }
    QString operator[](int Index) const { return FItems.value(Index); }
    int Add(const QString& S);
    void Insert(int Index, const QString& S);
    void Put(int Index, const QString& S);
    void Delete(int Index);
    void Clear();
    void Assign(const QStringList& Lines);

    // Line and name lookups; -1 when absent (the first match wins).
    int IndexOf(const QString& S) const;
    int IndexOfName(const QString& Name) const;
    // The text before the first "=" (empty when the line has none), and after it.
    QString Names(int Index) const;
    QString ValueFromIndex(int Index) const;
    // The value of the first line with the name; empty when absent.
    QString Values(const QString& Name) const;
    // Sets the value of the name's line, adds the line when absent; an
    // empty value removes the line.
    void SetValues(const QString& Name, const QString& Value);

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);

    // The lines joined with CR LF (a last CR LF included); SetText splits
    // at CR LF, LF or CR.
    QString Text() const;
    void SetText(const QString& Value);

    // Reads a text file with BOM detection (UTF-16LE/BE, UTF-8, else
    // cp1252) and keeps the encoding; false with LastError when the file
    // cannot be read (the list is then empty).
    bool LoadFromFile(const QString& FileName);
    // Writes atomically in the kept encoding (UTF-16LE with BOM for a list
    // never loaded; UTF-8 with BOM when cp1252 cannot hold the text).
    bool SaveToFile(const QString& FileName);
    TTextEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TTextEncoding Value) { FEncoding = Value; }
    const QString& LastError() const { return FLastError; }

private:
    QString Key(const QString& S) const { return FCaseSensitive ? S : S.toCaseFolded(); }
    void Changed() { FValid = false; }
    void Rebuild() const;

    QStringList FItems;
    bool FCaseSensitive = false;
    TTextEncoding FEncoding = teUtf16LE;
    QString FLastError;
    mutable TTntStringHash FValueHash;
    mutable TTntStringHash FNameHash;
    mutable bool FValid = false;
};

// Returns the text before the first of the delimiter characters and removes
// it, with the delimiter, from Source; the whole text (Source becomes
// empty) when none of them occurs.
QString WideCutToken(QString& Source, const QString& Delimiters);
// The text between the first and the last Quote; the whole text when it
// does not hold two of them.
QString WideExtractQuoted(const QString& S, QChar Quote = u'"');
// Replaces every (ReplaceAll) or the first occurrence of OldPattern; an
// empty pattern changes nothing.
QString WideStringReplace(const QString& S, const QString& OldPattern, const QString& NewPattern, bool ReplaceAll,
                          bool IgnoreCase);

} // namespace jx::platform
