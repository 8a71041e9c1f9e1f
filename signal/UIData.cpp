#include "signal/UIData.h"

#include <algorithm>
#include <cfenv>
#include <cmath>

#include <QFile>
#include <QTextStream>

#include "platform/AtomicFile.h"

#include "signal/SignalErrors.h"
#include "platform/DelphiFormat.h"

namespace jx::signal {

long long RoundDeltaX(long double ADeltaX)
{
    const long double v = ADeltaX * 1e9L;
    if (!std::isfinite(v) || std::fabs(v) > 9e18L)
        return 0;
    // nearbyint uses the current rounding mode, which is round-half-even by default
    return static_cast<long long>(std::nearbyint(v));
}

TUIData::TUIData(int32_t ANrOfValues)
    : ChRef(new TChannelData(ANrOfValues))
    , ChTest(new TChannelData(ANrOfValues))
    , ChMains(new TChannelData(ANrOfValues))
    , ChAmp(new TChannelData(ANrOfValues))
{
}

TUIData::~TUIData()
{
    delete ChRef;
    delete ChTest;
    delete ChMains;
    delete ChAmp;
}

void TUIData::Assign(const TUIData& ASource)
{
    TChannelData* dst[] = {ChRef, ChTest, ChMains, ChAmp};
    const TChannelData* src[] = {ASource.ChRef, ASource.ChTest, ASource.ChMains, ASource.ChAmp};
    for (int i = 0; i < 4; ++i)
        if (dst[i] && src[i])
            dst[i]->Assign(*src[i]);
}

void TUIData::AssignSized(const TUIData& ASource, int32_t APos, int32_t ASize)
{
    TChannelData* dst[] = {ChRef, ChTest, ChMains, ChAmp};
    const TChannelData* src[] = {ASource.ChRef, ASource.ChTest, ASource.ChMains, ASource.ChAmp};
    for (int i = 0; i < 4; ++i)
        if (dst[i] && src[i])
            dst[i]->AssignSized(*src[i], APos, ASize);
}

void TUIData::AssignValids(const TUIData& ASource, int32_t APos, int32_t ASize)
{
    TChannelData* dst[] = {ChRef, ChTest, ChMains, ChAmp};
    const TChannelData* src[] = {ASource.ChRef, ASource.ChTest, ASource.ChMains, ASource.ChAmp};
    for (int i = 0; i < 4; ++i) {
        if (!dst[i] || !src[i])
            continue;
        const int32_t last = src[i]->NrOfValids < ASize ? src[i]->NrOfValids - APos : ASize;
        dst[i]->AssignSized(*src[i], APos, last);
    }
}

int32_t TUIData::GetNrOfValids() const
{
    const TChannelData* ch[] = {ChRef, ChTest, ChMains, ChAmp};
    int32_t n = 2147483647;
    for (const TChannelData* c : ch) {
        if (!c)
            return 0;
        n = std::min(n, std::min(c->NrOfValids, c->NrOfValues));
    }
    return n;
}

int32_t TUIData::GetNrOfValues() const
{
    const TChannelData* ch[] = {ChRef, ChTest, ChMains, ChAmp};
    int32_t n = 2147483647;
    for (const TChannelData* c : ch) {
        if (!c)
            return 0;
        n = std::min(n, c->NrOfValues);
    }
    return n;
}

double TUIData::GetDeltaX() const
{
    if (!ChRef || !ChTest)
        return 0;
    if (RoundDeltaX(ChRef->DeltaX) == RoundDeltaX(ChTest->DeltaX))
        return static_cast<double>(ChRef->DeltaX);
    return 0;
}

void TUIData::WriteDataToASCIIFile(const QString& AnOutFileName) const
{
    if (AnOutFileName.isEmpty() || !ChRef || !ChTest)
        return;
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    WriteTextLine(out, QStringLiteral("Channel 1 / Reference"));
    ChRef->WriteParToASCIIFile(out);
    WriteTextLine(out, QStringLiteral("Channel 2 / Test"));
    ChTest->WriteParToASCIIFile(out);
    WriteTextLine(out, QStringLiteral("CH1 Values,CH2 Values"));
    const int32_t n = std::max(ChRef->NrOfValues, ChTest->NrOfValues);
    const int32_t* ref = ChRef->Data();
    const int32_t* test = ChTest->Data();
    for (int32_t i = 1; i <= n; ++i) {
        QString line;
        if (i <= ChRef->NrOfValues)
            line = QString::number(ref[i - 1]);
        line += QLatin1Char(',');
        if (i <= ChTest->NrOfValues)
            line += QString::number(test[i - 1]);
        out << line << "\r\n";
    }
    out.flush();
    QString error;
    if (!platform::WriteFileAtomic(AnOutFileName, bytes, &error))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(AnOutFileName, error));
}

void TUIData::ReadDataFromASCIIFile(const QString& AnOutFileName)
{
    if (AnOutFileName.isEmpty() || !ChRef || !ChTest)
        return;
    QFile file(AnOutFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\"").arg(AnOutFileName));
    QTextStream in(&file);
    ReadTextLine(in);
    ChRef->ReadParFromASCIIFile(in);
    ReadTextLine(in);
    ChTest->ReadParFromASCIIFile(in);
    ReadTextLine(in);
    const int32_t n = std::max(ChRef->NrOfValues, ChTest->NrOfValues);
    for (int32_t i = 1; i <= n && !in.atEnd(); ++i) {
        QString line = ReadTextLine(in);
        QString token;
        TChannelData* ch[] = {ChRef, ChTest};
        for (int k = 0; k < 2; ++k) {
            TChannelData* c = ch[k];
            if (k == 0 && line.startsWith(QLatin1Char(','))) {
                // the writer leaves the reference column empty below a shorter reference channel
                line.remove(0, 1);
                continue;
            }
            if (!TChannelData::ParseString(line, token))
                continue; // a blank token leaves the sample untouched
            int v = 0;
            if (!platform::TryStrToInt(token, v))
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(token));
            if (i <= c->NrOfValues)
                c->SetValue(i, v);
        }
    }
}

} // namespace jx::signal
