/*
 * Keeps an INI file as an ordered list of sections, each an ordered list of key lines and raw
 * lines, so that it can be written back in the order it was read. Load or LoadFromBytes decodes
 * bytes and Parse fills the lists; Text and Bytes turn them back. The typed reads and writes go
 * through ReadString and WriteString, which call the hook BeforeRead first and Changed after a
 * change; TIniFile overrides both to follow the disk. The hash indexes hold list positions, so
 * code that inserts or removes entries must renew them. A failed load blocks Save until the load
 * state is set to good again.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace jx::platform {

namespace {

// Line breaks inside a name or value would split the line and could inject
// keys or sections into the file: they are written as blanks.
QString OneLine(const QString& S)
{
    if (!S.contains(u'\r') && !S.contains(u'\n'))
        return S;
    QString r = S;
    // One blank for each character, so a CR LF pair becomes two blanks.
    r.replace(u'\r', u' ');
    r.replace(u'\n', u' ');
    return r;
}

QString StripQuotes(const QString& V)
{
    // The size test keeps a lone quote, which both starts and ends with a quote, as it is. Only
    // the outer pair goes: ""a"" gives "a".
    if (V.size() >= 2 && V.startsWith(u'"') && V.endsWith(u'"'))
        return V.mid(1, V.size() - 2);
    return V;
}

// Changes a copy, so the decimal separator is fixed for the file's numbers while the settings used
// elsewhere stay as they are.
TFormatSettings DotSettings()
{
    TFormatSettings fs = FormatSettings();
    fs.DecimalSeparator = u'.';
    return fs;
}

} // namespace

// ---------------------------------------------------------------- core

TCustomIniFile::TCustomIniFile(const QString& FileName, const TIniOptions& Options)
    : FFileName(FileName), FEncoding(Options.NewFileEncoding), FOptions(Options)
{
}

QString FoldIniKey(const QString& S, TIniKeyCase Case)
{
    switch (Case) {
    case ikFold:
        return S.toCaseFolded();
    case ikSensitive:
        return S;
    case ikUpper:
        break;
    }
    // Plain ASCII (nearly every name) is upper-cased here; the string is shared when it
    // already is upper case, and only other characters take the Unicode tables.
    const QChar* P = S.constData();
    const qsizetype N = S.size();
    qsizetype i = 0;
    // Stops at the first character that is a lower-case letter or not ASCII: for "Name" at 1, for
    // "KEY1" at the end.
    while (i < N && P[i].unicode() < 0x80 && !(P[i].unicode() >= 'a' && P[i].unicode() <= 'z'))
        ++i;
    if (i == N)
        return S;
    // Everything before i is known to be ASCII, so the search starts there. toUpper can change the
    // length (a sharp s becomes "SS"), which the position-by-position loop below could not do.
    for (qsizetype k = i; k < N; ++k)
        if (P[k].unicode() >= 0x80)
            return S.toUpper();
    // May start uninitialized because the loop writes all N positions, the unchanged ones before i
    // included.
    QString U(S.size(), Qt::Uninitialized);
    QChar* Q = U.data();
    for (qsizetype k = 0; k < N; ++k) {
        const char16_t C = P[k].unicode();
        Q[k] = QChar(C >= 'a' && C <= 'z' ? char16_t(C - 'a' + 'A') : C);
    }
    return U;
}

QString TCustomIniFile::Fold(const QString& S) const { return FoldIniKey(S, FOptions.KeyCase); }

// Names in the indexes were folded under the old rule. The section index is rebuilt here at once,
// the key index of a section only when FindKey next needs it.
void TCustomIniFile::SetKeyCase(TIniKeyCase Value)
{
    if (FOptions.KeyCase == Value)
        return;
    FOptions.KeyCase = Value;
    FSectionIndex.clear();
    // A cached answer belongs to the old rule: a name that was not found may be found now.
    FLastSectionIdx = -2;
    for (int i = 0; i < FSections.size(); ++i) {
        FSections[i].IndexValid = false;
        // Sections that become one under the new rule: the first is found.
        if (!FSectionIndex.contains(Fold(FSections[i].Name)))
            FSectionIndex.insert(Fold(FSections[i].Name), i);
    }
}

TCustomIniFile::~TCustomIniFile() = default;

// Drops the content only; file name, encoding and load state stay. The cached section position
// must go too, as it points into the emptied list.
void TCustomIniFile::Clear()
{
    FPreamble.clear();
    FSections.clear();
    FSectionIndex.clear();
    FLastSectionIdx = -2;
}

void TCustomIniFile::SetLoadState(bool Ok, const QString& Error)
{
    FLoadFailed = !Ok;
    FLastError = Error;
}

// An empty name or a missing file is a success with no content, so a later Save can create the
// file. A file that exists but is too large or cannot be opened is a failure.
bool TCustomIniFile::Load()
{
    // Emptied before the checks, so a failure never leaves values of an earlier load behind.
    Clear();
    FEncoding = FOptions.NewFileEncoding;
    if (FFileName.isEmpty()) {
        SetLoadState(true, {});
        return true;
    }
    QFile f(FFileName);
    if (!f.exists()) {
        SetLoadState(true, {});
        return true;
    }
    if (f.size() > MaxIniFileSize) {
        SetLoadState(false, QStringLiteral("File \"%1\" is too large (%2 bytes)").arg(FFileName).arg(f.size()));
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        SetLoadState(false, QStringLiteral("Cannot read \"%1\": %2").arg(FFileName, f.errorString()));
        return false;
    }
    // Read in pieces: asking for the whole limit at once would allocate the
    // limit for every file, however small. A file that grew past the limit
    // since the size check still ends the loop.
    QByteArray bytes;
    while (bytes.size() <= MaxIniFileSize) {
        const QByteArray part = f.read(64 * 1024);
        if (part.isEmpty())
            break;
        bytes += part;
    }
    // The loop ends at most one 64 KiB piece over the limit, enough to notice the excess. Nothing
    // of such a file is parsed, since half its content could otherwise be saved over the whole.
    if (bytes.size() > MaxIniFileSize) {
        SetLoadState(false, QStringLiteral("File \"%1\" is too large").arg(FFileName));
        return false;
    }
    Parse(DecodeText(bytes, &FEncoding));
    SetLoadState(true, {});
    return true;
}

// Appends to the lists, so the callers clear them first. Lines before the first header go to the
// preamble as they are, even when they look like keys.
void TCustomIniFile::Parse(const QString& Text)
{
    // Points into FSections; an append may move the elements, so it is taken anew after each one.
    TSection* cur = nullptr;
    const qsizetype n = Text.size();
    qsizetype start = 0;
    // A line break at the very end adds no empty line: "a" with CR LF has n = 3, and start is 3
    // after the first round.
    while (start < n) {
        qsizetype end = start;
        while (end < n && Text[end] != u'\r' && Text[end] != u'\n')
            ++end;
        // Views into the text: only what is kept becomes a string of its own.
        const QStringView line = QStringView(Text).mid(start, end - start);
        // CR LF, LF or a lone CR end a line.
        if (end < n && Text[end] == u'\r' && end + 1 < n && Text[end + 1] == u'\n')
            start = end + 2;
        else
            start = end + 1;

        const QStringView t = line.trimmed();
        // Tested before the key rule, so "[a=b]" is a header. A repeated header continues the
        // first section of that name, and Text then writes both as one.
        if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']')) {
            const QString name = t.mid(1, t.size() - 2).trimmed().toString();
            cur = FindSection(name);
            if (!cur) {
                FSections.append(TSection{name, {}, {}, false});
                // FindSection has just cached "none" for this name; without the reset the next
                // lookup would miss the new section.
                FLastSectionIdx = -2;
                FSectionIndex.insert(Fold(name), int(FSections.size() - 1));
                cur = &FSections.last();
            }
            continue;
        }
        if (!cur) {
            FPreamble.append(line.toString());
            continue;
        }
        TLine l;
        // The first "=" splits: "a = b=c" gives name "a" and value "b=c", and is written back as
        // "a=b=c". Lines without "=", with "=" in front or starting with ";" stay raw.
        const qsizetype eq = t.indexOf(u'=');
        if (!t.startsWith(u';') && eq > 0 && !t.left(eq).trimmed().isEmpty()) {
            l.IsKey = true;
            l.Name = t.left(eq).trimmed().toString();
            l.Value = t.mid(eq + 1).trimmed().toString();
        } else {
            l.Raw = line.toString();
        }
        cur->Lines.append(l);
        cur->IndexValid = false;
    }
}

QString TCustomIniFile::Text() const
{
    QString out;
    const QString crlf = QStringLiteral("\r\n");
    for (const QString& l : FPreamble)
        out += l + crlf;
    for (qsizetype i = 0; i < FSections.size(); ++i) {
        const TSection& s = FSections[i];
        out += u'[' + s.Name + u']' + crlf;
        for (const TLine& l : s.Lines)
            out += (l.IsKey ? l.Name + u'=' + l.Value : l.Raw) + crlf;
        // One empty line between sections, unless the section ends in one.
        const bool endsBlank = !s.Lines.isEmpty() && !s.Lines.last().IsKey && s.Lines.last().Raw.trimmed().isEmpty();
        // The added blank line is read back as a raw line of the section, so endsBlank holds next
        // time and repeated saves do not add more.
        if (i + 1 < FSections.size() && !endsBlank)
            out += crlf;
    }
    return out;
}

// Follows Load, with the file name used only in the error text. A failure here blocks Save as
// well.
bool TCustomIniFile::LoadFromBytes(const QByteArray& ABytes)
{
    Clear();
    FEncoding = FOptions.NewFileEncoding;
    if (ABytes.size() > MaxIniFileSize) {
        SetLoadState(false, QStringLiteral("Text of \"%1\" is too large").arg(FFileName));
        return false;
    }
    Parse(DecodeText(ABytes, &FEncoding));
    SetLoadState(true, {});
    return true;
}

// Not const, because a switch to UTF-8 is stored in FEncoding: later writes stay UTF-8 even when
// the character is gone again.
QByteArray TCustomIniFile::Bytes()
{
    const QString text = Text();
    // A code-page file that now holds a character the code page lacks becomes UTF-8 with BOM.
    if (FEncoding == teCp1252) {
        bool lossless = false;
        // Only the lossless flag matters here; the converted bytes are dropped and EncodeText does
        // the real conversion.
        StringToCp1252(text, &lossless);
        if (!lossless)
            FEncoding = teUtf8Bom;
    }
    return EncodeText(text, FEncoding);
}

bool TCustomIniFile::Save()
{
    // After a failed load the lists do not hold what the file holds, and writing them would
    // destroy its content.
    if (FLoadFailed) {
        FLastError = QStringLiteral("Unable to write to %1: the file could not be read before").arg(FFileName);
        return false;
    }
    QString err;
    if (!WriteFileAtomic(FFileName, Bytes(), &err)) {
        FLastError = QStringLiteral("Unable to write to %1: %2").arg(FFileName, err);
        return false;
    }
    FLastError.clear();
    return true;
}

// The result points into FSections and is valid until sections are added, removed or reloaded.
// Misses are cached too, as -1, so code that changes FSections must set FLastSectionIdx to -2.
TCustomIniFile::TSection* TCustomIniFile::FindSection(const QString& Name)
{
    // Reads come in runs on one section: the last name asked for is answered without
    // folding and hashing it again.
    if (FLastSectionIdx != -2 && Name == FLastSection)
        return FLastSectionIdx < 0 ? nullptr : &FSections[FLastSectionIdx];
    // The cache compares the name exactly as passed; another spelling of the same section only
    // takes this slower way.
    auto it = FSectionIndex.constFind(Fold(Name.trimmed()));
    FLastSection = Name;
    FLastSectionIdx = it == FSectionIndex.constEnd() ? -1 : it.value();
    return FLastSectionIdx < 0 ? nullptr : &FSections[FLastSectionIdx];
}

// Gives the line position of the key or -1. The index is built on first use and again whenever
// IndexValid was reset; a changed value needs no reset, since positions stay the same.
int TCustomIniFile::FindKey(TSection& S, const QString& Ident)
{
    if (!S.IndexValid) {
        S.Index.clear();
        for (int i = 0; i < S.Lines.size(); ++i)
            if (S.Lines[i].IsKey) {
                const QString k = Fold(S.Lines[i].Name);
                if (!S.Index.contains(k))
                    S.Index.insert(k, i); // first occurrence wins
            }
        S.IndexValid = true;
    }
    return S.Index.value(Fold(Ident.trimmed()), -1);
}

QString TCustomIniFile::ReadString(const QString& Section, const QString& Ident, const QString& Default)
{
    // Must come before FindSection: a reload replaces the sections, and a pointer taken earlier
    // would dangle.
    BeforeRead();
    TSection* s = FindSection(Section);
    if (!s)
        return Default;
    // Default stands in for a missing section or key only; a key with nothing after "=" gives an
    // empty string.
    const int i = FindKey(*s, Ident);
    if (i < 0)
        return Default;
    return FOptions.StripQuotes ? StripQuotes(s->Lines[i].Value) : s->Lines[i].Value;
}

bool TCustomIniFile::WriteString(const QString& Section, const QString& Ident, const QString& Value)
{
    // Takes in changes from disk first, so that the new value is added to the current content and
    // not to an outdated copy.
    BeforeRead();
    const QString sec = OneLine(Section).trimmed();
    const QString id = OneLine(Ident).trimmed();
    // Names that would read back as something else are refused.
    if (id.isEmpty() || id.startsWith(u';') || id.startsWith(u'[') || id.contains(u'=')) {
        // With value 1, the name "a=b" would read back as key "a" with value "b=1", and ";x" as a
        // comment.
        FLastError = QStringLiteral("Invalid key name \"%1\"").arg(Ident);
        return false;
    }
    // Trimmed as Parse does, so memory holds what a reload would give and the comparison below
    // finds real changes only.
    const QString val = OneLine(Value).trimmed();
    TSection* s = FindSection(sec);
    if (!s) {
        FSections.append(TSection{sec, {}, {}, false});
        FLastSectionIdx = -2;
        FSectionIndex.insert(Fold(sec), int(FSections.size() - 1));
        s = &FSections.last();
    }
    const int i = FindKey(*s, id);
    if (i >= 0) {
        // An equal value ends here without Changed, so nothing is written to disk.
        if (s->Lines[i].Value == val)
            return true;
        s->Lines[i].Value = val;
    } else {
        // A new key goes after the section's last key, or before its
        // trailing blank lines when it has no key yet.
        int pos = -1;
        // For the lines a=1, ;note, b=2 and a blank, k stops at 2 and pos is 3: the blank line
        // stays last and still separates the next section.
        for (int k = int(s->Lines.size()) - 1; k >= 0 && pos < 0; --k)
            if (s->Lines[k].IsKey)
                pos = k + 1;
        // No line is a key here, so looking at Raw is enough. One comment and two blanks give pos
        // 3, then 2, then 1.
        if (pos < 0) {
            pos = int(s->Lines.size());
            while (pos > 0 && s->Lines[pos - 1].Raw.trimmed().isEmpty())
                --pos;
        }
        s->Lines.insert(pos, TLine{true, id, val, {}});
        // Lines from pos on have moved, so the stored positions no longer fit.
        s->IndexValid = false;
    }
    return Changed();
}

int TCustomIniFile::ReadInteger(const QString& Section, const QString& Ident, int Default)
{
    // The empty default lets a missing key take the same way as text that is no number.
    const QString v = ReadString(Section, Ident, QString()).trimmed();
    int r = 0;
    return TryStrToInt(v, r) ? r : Default;
}

bool TCustomIniFile::WriteInteger(const QString& Section, const QString& Ident, int Value)
{
    return WriteString(Section, Ident, QString::number(Value));
}

bool TCustomIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default)
{
    // The words are tried before the number; an integer such as 2 or -1 reads as true.
    const QString v = ReadString(Section, Ident, QString()).trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    int r = 0;
    return TryStrToInt(v, r) ? r != 0 : Default;
}

bool TCustomIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value)
{
    return WriteString(Section, Ident, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default)
{
    const QString v = ReadString(Section, Ident, QString());
    long double r = 0;
    // Parsed as long double, which can be wider than double: 1E400 may parse, but gives Default
    // because it does not fit the result.
    if (!TryStrToFloat(v, r, DotSettings()) || std::fabs(r) > std::numeric_limits<double>::max())
        return Default;
    return double(r);
}

bool TCustomIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value)
{
    return WriteString(Section, Ident, FloatToStr(Value, DotSettings()));
}

TDateTime TCustomIniFile::ReadDateTime(const QString& Section, const QString& Ident, TDateTime Default)
{
    const QString v = ReadString(Section, Ident, QString());
    TDateTime r = 0;
    return TryStrToDateTime(v, r) ? r : Default;
}

bool TCustomIniFile::WriteDateTime(const QString& Section, const QString& Ident, TDateTime Value)
{
    // Takes the settings in force at the time of the call, unlike floats, whose separator is
    // fixed.
    const TFormatSettings fs = FormatSettings();
    return WriteString(Section, Ident, FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, Value));
}

TDateTime TCustomIniFile::ReadDate(const QString& Section, const QString& Ident, TDateTime Default)
{
    TDateTime r = 0;
    return TryStrToDate(ReadString(Section, Ident, QString()), r) ? r : Default;
}

bool TCustomIniFile::WriteDate(const QString& Section, const QString& Ident, TDateTime Value)
{
    return WriteString(Section, Ident, DateToStr(Value));
}

TDateTime TCustomIniFile::ReadTime(const QString& Section, const QString& Ident, TDateTime Default)
{
    TDateTime r = 0;
    return TryStrToTime(ReadString(Section, Ident, QString()), r) ? r : Default;
}

bool TCustomIniFile::WriteTime(const QString& Section, const QString& Ident, TDateTime Value)
{
    return WriteString(Section, Ident, TimeToStr(Value));
}

QStringList TCustomIniFile::ReadSection(const QString& Section)
{
    BeforeRead();
    QStringList out;
    TSection* s = FindSection(Section);
    if (!s)
        return out;
    // A name is listed at its first occurrence: where the key index points.
    FindKey(*s, QString());
    for (int i = 0; i < s->Lines.size(); ++i) {
        const TLine& l = s->Lines[i];
        if (l.IsKey && s->Index.value(Fold(l.Name), -1) == i)
            out << l.Name;
    }
    return out;
}

// Lists sections without keys too, for which SectionExists gives false.
QStringList TCustomIniFile::ReadSections()
{
    BeforeRead();
    QStringList out;
    for (const TSection& s : FSections)
        out << s.Name;
    return out;
}

// Unlike ReadSection it repeats duplicate keys, and unlike ReadString it leaves quotes on the
// values.
QStringList TCustomIniFile::ReadSectionValues(const QString& Section)
{
    BeforeRead();
    QStringList out;
    TSection* s = FindSection(Section);
    if (!s)
        return out;
    for (const TLine& l : s->Lines)
        if (l.IsKey)
            out << l.Name + u'=' + l.Value;
    return out;
}

QList<std::pair<QString, QString>> TCustomIniFile::ReadSectionPairs(const QString& Section)
{
    BeforeRead();
    QList<std::pair<QString, QString>> out;
    TSection* s = FindSection(Section);
    if (!s)
        return out;
    for (const TLine& l : s->Lines)
        if (l.IsKey)
            out.append({l.Name, l.Value});
    return out;
}

bool TCustomIniFile::SectionExists(const QString& Section) { return !ReadSection(Section).isEmpty(); }

bool TCustomIniFile::ValueExists(const QString& Section, const QString& Ident)
{
    BeforeRead();
    TSection* s = FindSection(Section);
    return s && FindKey(*s, Ident) >= 0;
}

// A section that is not there counts as erased: the result is true and nothing is written.
// Otherwise its comments and blank lines go with the keys.
bool TCustomIniFile::EraseSection(const QString& Section)
{
    BeforeRead();
    auto it = FSectionIndex.constFind(Fold(Section.trimmed()));
    if (it == FSectionIndex.constEnd())
        return true;
    FSections.removeAt(it.value());
    // Sections behind the removed one move up: after removing 1 of 0 to 3, the old 2 and 3 are 1
    // and 2.
    FSectionIndex.clear();
    FLastSectionIdx = -2;
    for (int i = 0; i < FSections.size(); ++i)
        FSectionIndex.insert(Fold(FSections[i].Name), i);
    return Changed();
}

// Removes the one line FindKey gives, the first of several with that name; a missing key is a
// success without a write.
bool TCustomIniFile::DeleteKey(const QString& Section, const QString& Ident)
{
    BeforeRead();
    TSection* s = FindSection(Section);
    if (!s)
        return true;
    const int i = FindKey(*s, Ident);
    if (i < 0)
        return true;
    s->Lines.removeAt(i);
    s->IndexValid = false;
    return Changed();
}

// ---------------------------------------------------------------- TMemIniFile

TMemIniFile::TMemIniFile(const QString& FileName, const TIniOptions& Options) : TCustomIniFile(FileName, Options)
{
    // The constructor cannot return the result; a failure shows in LastError and makes UpdateFile
    // fail.
    Load();
}

bool TMemIniFile::UpdateFile() { return Save(); }

// Without Reload the content is kept for the new name, and an earlier failed load no longer blocks
// UpdateFile. With Reload the content is replaced by that of the new file.
void TMemIniFile::Rename(const QString& FileName, bool Reload)
{
    FFileName = FileName;
    if (Reload)
        Load();
    else
        SetLoadState(true, {});
}

// ---------------------------------------------------------------- TIniFile

TIniFile::TStamp TIniFile::StatFile(const QString& Name)
{
    TStamp s;
    struct stat st {};
    // A failed stat gives the default stamp, so two looks at a missing file compare equal and
    // cause no reload.
    if (::stat(QFile::encodeName(Name).constData(), &st) != 0)
        return s;
    s.Exists = true;
    s.Inode = quint64(st.st_ino);
    s.Size = qint64(st.st_size);
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005. Together with inode and
    // size this can reveal a replaced file even when one of them is the same.
    s.MTimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

TIniFile::TIniFile(const QString& FileName, const TIniOptions& Options) : TCustomIniFile(FileName, Options)
{
    Load();
    // Taken after loading, so the first read does not load the unchanged file again.
    Stamp();
}

// Writes a group that was never closed by EndUpdate; the result of this save cannot be reported.
TIniFile::~TIniFile()
{
    if (FPending)
        Save();
}

void TIniFile::Stamp() { FStamp = StatFile(FFileName); }

bool TIniFile::OnDiskChanged() const { return !(StatFile(FFileName) == FStamp); }

void TIniFile::BeforeRead()
{
    // Pending grouped writes are ours; otherwise follow the file on disk.
    if (FPending || !OnDiskChanged())
        return;
    // The stamp is renewed even when the load fails, so an unreadable file is not tried again at
    // each access but only once its stamp differs.
    Load();
    Stamp();
}

bool TIniFile::Changed()
{
    if (FUpdateCount > 0) {
        // Inside a group the change is only noted; whether it could be written is known from
        // EndUpdate or UpdateFile.
        FPending = true;
        return true;
    }
    const bool ok = Save();
    // Without a new stamp the next read would take our own write for a foreign one and load the
    // file again.
    Stamp();
    return ok;
}

bool TIniFile::EndUpdate()
{
    // Groups may be nested: after two BeginUpdate calls the first EndUpdate only counts down to 1,
    // the second writes. A surplus call leaves the counter at 0.
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount > 0 || !FPending)
        return true;
    FPending = false;
    const bool ok = Save();
    Stamp();
    return ok;
}

// Writes pending changes even inside an open group, which stays open. With nothing pending it
// reports whether the last load succeeded.
bool TIniFile::UpdateFile()
{
    if (!FPending)
        return !FLoadFailed;
    FPending = false;
    const bool ok = Save();
    Stamp();
    return ok;
}

} // namespace jx::platform
