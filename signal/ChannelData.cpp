#include "signal/ChannelData.h"

#include <algorithm>

#include <QTextStream>

#include "signal/SignalErrors.h"
#include "platform/DelphiFormat.h"

namespace jx::signal {

void WriteTextLine(QTextStream& AFile, const QString& ALine)
{
    AFile << ALine << "\r\n";
    if (AFile.status() != QTextStream::Ok)
        throw EInOutError(QStringLiteral("File write error"));
}

QString ReadTextLine(QTextStream& AFile)
{
    const QString line = AFile.readLine();
    if (AFile.status() == QTextStream::ReadCorruptData)
        throw EInOutError(QStringLiteral("File read error"));
    return line;
}

TChannelData::TChannelData(int32_t ANrOfValues)
{
    ResetValues();
    DeltaY = 1.0;
    DeltaX = 1.0;
    SetNrOfValues(ANrOfValues);
}

void TChannelData::ResetValues()
{
    NrOfValids = 0;
    DeltaX = 0;
    XOffset = 0;
    DeltaY = 0;
    YOffset = 0;
    YZero = 0;
    StartTime = 0;
    Max = -2147483647;
    Min = 2147483647;
}

void TChannelData::SetNrOfValues(int32_t ANrOfValues)
{
    if (ANrOfValues <= NrOfValues)
        return;
    FValues.Allocate(static_cast<size_t>(ANrOfValues));
    NrOfValues = ANrOfValues;
}

void TChannelData::SetValue(int32_t ii, int32_t AValue)
{
    if (ii < 1 || ii > NrOfValues)
        return;
    Min = std::min(Min, AValue);
    Max = std::max(Max, AValue);
    FValues.Writable(static_cast<size_t>(ii))[ii - 1] = AValue;
    NrOfValids = ii;
}

double TChannelData::GetY(int32_t ii) const
{
    if (!InBound(ii))
        return 0;
    return static_cast<double>((FValues[static_cast<size_t>(ii - 1)] - YOffset) * DeltaY + YZero);
}

void TChannelData::Assign(const TChannelData& ASource)
{
    if (&ASource == this)
        return;
    SetNrOfValues(ASource.NrOfValues);
    NrOfValids = ASource.NrOfValids;
    DeltaX = ASource.DeltaX;
    XOffset = ASource.XOffset;
    DeltaY = ASource.DeltaY;
    YOffset = ASource.YOffset;
    YZero = ASource.YZero;
    TrgPos = ASource.TrgPos;
    TrgLevel = ASource.TrgLevel;
    StartTime = ASource.StartTime;
    Min = ASource.Min;
    Max = ASource.Max;
    FValues.CopyFront(ASource.FValues, 0, static_cast<size_t>(ASource.NrOfValues));
}

void TChannelData::AssignSized(const TChannelData& ASource, int32_t APos, int32_t ASize)
{
    int32_t L = std::min(ASize, ASource.NrOfValues);
    L = std::min(ASource.NrOfValids, L);
    if (APos < 1 || L < APos) {
        NrOfValids = 0;
        return;
    }
    const int32_t n = L - APos + 1;
    if (&ASource == this) {
        // Copying a range of itself onto its start: move the samples down.
        int32_t* v = FValues.Writable(static_cast<size_t>(n));
        std::copy_n(v + (APos - 1), n, v);
        NrOfValids = std::min(n, NrOfValids);
        return;
    }
    try {
        SetNrOfValues(n);
    } catch (...) {
        NrOfValids = 0;
        return;
    }
    DeltaX = ASource.DeltaX;
    XOffset = ASource.XOffset;
    DeltaY = ASource.DeltaY;
    YOffset = ASource.YOffset;
    YZero = ASource.YZero;
    StartTime = ASource.StartTime;
    TrgPos = ASource.TrgPos;
    TrgLevel = ASource.TrgLevel;
    Min = ASource.Min;
    Max = ASource.Max;
    NrOfValids = std::min(n, ASource.NrOfValids);
    FValues.CopyFront(ASource.FValues, static_cast<size_t>(APos - 1), static_cast<size_t>(n));
}

bool TChannelData::SetValues(int32_t iStart, int32_t iEnd, const QString& AString)
{
    int32_t i = iStart - 1;
    QString token;
    for (const QChar ch : AString) {
        if (ch != QLatin1Char(',')) {
            token.append(ch);
            continue;
        }
        if (i < NrOfValues) {
            ++i;
            int v = 0;
            if (!platform::TryStrToInt(token, v))
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(token));
            SetValue(i, v);
        }
        token.clear();
    }
    for (int32_t k = std::max(i + 1, 1); k <= std::min(NrOfValues, iEnd); ++k)
        SetValue(k, 0);
    return i >= iStart;
}

bool TChannelData::ParseString(QString& BasicString, QString& FoundString)
{
    const qsizetype p = BasicString.indexOf(QLatin1Char(',')) + 1;
    if (p < 2) {
        FoundString = BasicString;
    } else {
        FoundString = BasicString.left(p - 1);
        BasicString = BasicString.mid(p);
    }
    return !FoundString.trimmed().isEmpty();
}

void TChannelData::WriteParToASCIIFile(QTextStream& AFile) const
{
    WriteTextLine(AFile, QStringLiteral("NrOfValues,DeltaX,XOffset,DeltaY,YOffset,YZero"));
    WriteTextLine(AFile, QStringLiteral("%1,%2,%3,%4,%5,%6")
                             .arg(NrOfValues)
                             .arg(platform::FloatToStr(static_cast<double>(DeltaX)),
                                  platform::FloatToStr(static_cast<double>(XOffset)),
                                  platform::FloatToStr(static_cast<double>(DeltaY)),
                                  platform::FloatToStr(static_cast<double>(YOffset)),
                                  platform::FloatToStr(static_cast<double>(YZero))));
}

void TChannelData::ReadParFromASCIIFile(QTextStream& AFile)
{
    ReadTextLine(AFile);
    QString line = ReadTextLine(AFile);
    QString token;
    // A token that repeats the rest (no comma left) ends the list after it has been used once.
    auto next = [&](QString& out) {
        if (line.isEmpty())
            return false;
        const bool hasComma = line.indexOf(QLatin1Char(',')) >= 1;
        const bool ok = ParseString(line, out);
        if (!hasComma)
            line.clear();
        return ok;
    };
    if (!next(token))
        return;
    int n = 0;
    // a count beyond any block the program records is not taken from a file
    constexpr int cMaxValuesFromFile = 1 << 24;
    if (!platform::TryStrToInt(token, n) || n > cMaxValuesFromFile)
        return;
    SetNrOfValues(n);
    TExtended* fields[] = {&DeltaX, &XOffset, &DeltaY, &YOffset, &YZero};
    for (TExtended* f : fields) {
        double v = 0;
        if (!next(token) || !platform::TryStrToFloat(token, v))
            return;
        *f = v;
    }
}

} // namespace jx::signal
