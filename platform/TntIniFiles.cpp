#include "platform/TntIniFiles.h"

#include "platform/AtomicFile.h"

#include <QFile>

#include <algorithm>

namespace jx::platform {

TIniOptions TntIniOptions(bool CaseSensitive, bool StripQuotes)
{
    TIniOptions O;
    O.KeyCase = CaseSensitive ? ikSensitive : ikFold;
    O.StripQuotes = StripQuotes;
    O.NewFileEncoding = teUtf16LE;
    return O;
}

TTntMemIniFile::TTntMemIniFile(const QString& FileName) : TMemIniFile(FileName, TntIniOptions(false, false)) {}

TTntIniFile::TTntIniFile(const QString& FileName) : TIniFile(FileName, TntIniOptions(false, true)) {}

// ---------------------------------------------------------------- TTntStringHash

TTntStringHash::TTntStringHash(int Size) : FBuckets(size_t(std::max(Size, 1))) {}

uint32_t TTntStringHash::HashOf(const QString& Key)
{
    uint32_t h = 0;
    for (const QChar c : Key)
        h = ((h << 2) | (h >> 30)) ^ c.unicode();
    return h;
}

std::vector<TTntStringHash::TItem>& TTntStringHash::Bucket(const QString& Key)
{
    return FBuckets[HashOf(Key) % FBuckets.size()];
}

const std::vector<TTntStringHash::TItem>& TTntStringHash::Bucket(const QString& Key) const
{
    return FBuckets[HashOf(Key) % FBuckets.size()];
}

void TTntStringHash::Add(const QString& Key, int Value) { Bucket(Key).push_back(TItem{Key, Value}); }

void TTntStringHash::Clear()
{
    for (auto& B : FBuckets)
        B.clear();
}

bool TTntStringHash::Modify(const QString& Key, int Value)
{
    auto& B = Bucket(Key);
    for (auto It = B.rbegin(); It != B.rend(); ++It)
        if (It->Key == Key) {
            It->Value = Value;
            return true;
        }
    return false;
}

void TTntStringHash::Remove(const QString& Key)
{
    auto& B = Bucket(Key);
    for (auto It = B.rbegin(); It != B.rend(); ++It)
        if (It->Key == Key) {
            B.erase(std::next(It).base());
            return;
        }
}

int TTntStringHash::ValueOf(const QString& Key) const
{
    const auto& B = Bucket(Key);
    for (auto It = B.rbegin(); It != B.rend(); ++It)
        if (It->Key == Key)
            return It->Value;
    return -1;
}

// ---------------------------------------------------------------- TTntHashedStringList

int TTntHashedStringList::Add(const QString& S)
{
    FItems.append(S);
    Changed();
    return Count() - 1;
}

void TTntHashedStringList::Insert(int Index, const QString& S)
{
    FItems.insert(std::clamp(Index, 0, Count()), S);
    Changed();
}

void TTntHashedStringList::Put(int Index, const QString& S)
{
    if (Index < 0 || Index >= Count())
        return;
    FItems[Index] = S;
    Changed();
}

void TTntHashedStringList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    FItems.removeAt(Index);
    Changed();
}

void TTntHashedStringList::Clear()
{
    FItems.clear();
    Changed();
}

void TTntHashedStringList::Assign(const QStringList& Lines)
{
    FItems = Lines;
    Changed();
}

void TTntHashedStringList::SetCaseSensitive(bool Value)
{
    if (FCaseSensitive == Value)
        return;
    FCaseSensitive = Value;
    Changed();
}

void TTntHashedStringList::Rebuild() const
{
    if (FValid)
        return;
    FValueHash.Clear();
    FNameHash.Clear();
    // Added from the end: the first line with a key is the newest item of its chain.
    for (int i = Count() - 1; i >= 0; --i) {
        FValueHash.Add(Key(FItems[i]), i);
        const int Eq = int(FItems[i].indexOf(u'='));
        if (Eq >= 0)
            FNameHash.Add(Key(FItems[i].left(Eq)), i);
    }
    FValid = true;
}

int TTntHashedStringList::IndexOf(const QString& S) const
{
    Rebuild();
    return FValueHash.ValueOf(Key(S));
}

int TTntHashedStringList::IndexOfName(const QString& Name) const
{
    Rebuild();
    return FNameHash.ValueOf(Key(Name));
}

QString TTntHashedStringList::Names(int Index) const
{
    const QString L = FItems.value(Index);
    const int Eq = int(L.indexOf(u'='));
    return Eq < 0 ? QString() : L.left(Eq);
}

QString TTntHashedStringList::ValueFromIndex(int Index) const
{
    const QString L = FItems.value(Index);
    const int Eq = int(L.indexOf(u'='));
    return Eq < 0 ? QString() : L.mid(Eq + 1);
}

QString TTntHashedStringList::Values(const QString& Name) const
{
    const int i = IndexOfName(Name);
    return i < 0 ? QString() : ValueFromIndex(i);
}

void TTntHashedStringList::SetValues(const QString& Name, const QString& Value)
{
    const int i = IndexOfName(Name);
    if (Value.isEmpty()) {
        Delete(i);
        return;
    }
    if (i < 0)
        Add(Name + u'=' + Value);
    else
        Put(i, Name + u'=' + Value);
}

QString TTntHashedStringList::Text() const
{
    QString R;
    for (const QString& L : FItems)
        R += L + QStringLiteral("\r\n");
    return R;
}

void TTntHashedStringList::SetText(const QString& Value)
{
    // CR LF, LF or a lone CR end a line; a last line end adds no empty line.
    QString T = Value;
    T.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    T.replace(u'\r', u'\n');
    FItems = T.split(u'\n');
    if (!FItems.isEmpty() && FItems.last().isEmpty())
        FItems.removeLast();
    Changed();
}

bool TTntHashedStringList::LoadFromFile(const QString& FileName)
{
    Clear();
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        FLastError = QStringLiteral("Cannot read \"%1\": %2").arg(FileName, F.errorString());
        return false;
    }
    if (F.size() > MaxIniFileSize) {
        FLastError = QStringLiteral("File \"%1\" is too large (%2 bytes)").arg(FileName).arg(F.size());
        return false;
    }
    const QByteArray Bytes = F.read(MaxIniFileSize + 1);
    if (Bytes.size() > MaxIniFileSize) {
        FLastError = QStringLiteral("File \"%1\" is too large").arg(FileName);
        return false;
    }
    SetText(DecodeText(Bytes, &FEncoding));
    FLastError.clear();
    return true;
}

bool TTntHashedStringList::SaveToFile(const QString& FileName)
{
    const QString T = Text();
    if (FEncoding == teCp1252) {
        bool Lossless = false;
        StringToCp1252(T, &Lossless);
        if (!Lossless)
            FEncoding = teUtf8Bom;
    }
    QString Err;
    if (!WriteFileAtomic(FileName, EncodeText(T, FEncoding), &Err)) {
        FLastError = QStringLiteral("Unable to write to %1: %2").arg(FileName, Err);
        return false;
    }
    FLastError.clear();
    return true;
}

// ---------------------------------------------------------------- wide-string routines

QString WideCutToken(QString& Source, const QString& Delimiters)
{
    qsizetype Pos = -1;
    for (qsizetype i = 0; i < Source.size() && Pos < 0; ++i)
        if (Delimiters.contains(Source[i]))
            Pos = i;
    QString Token;
    if (Pos < 0) {
        Token = Source;
        Source.clear();
    } else {
        Token = Source.left(Pos);
        Source.remove(0, Pos + 1);
    }
    return Token;
}

QString WideExtractQuoted(const QString& S, QChar Quote)
{
    const qsizetype First = S.indexOf(Quote);
    const qsizetype Last = S.lastIndexOf(Quote);
    if (First < 0 || Last <= First)
        return S;
    return S.mid(First + 1, Last - First - 1);
}

QString WideStringReplace(const QString& S, const QString& OldPattern, const QString& NewPattern, bool ReplaceAll,
                          bool IgnoreCase)
{
    if (OldPattern.isEmpty())
        return S;
    const Qt::CaseSensitivity Cs = IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (ReplaceAll) {
        QString R = S;
        return R.replace(OldPattern, NewPattern, Cs);
    }
    const qsizetype At = S.indexOf(OldPattern, 0, Cs);
    if (At < 0)
        return S;
    QString R = S;
    return R.replace(At, OldPattern.size(), NewPattern);
}

} // namespace jx::platform
