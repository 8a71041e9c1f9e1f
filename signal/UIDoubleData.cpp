#include "signal/UIDoubleData.h"

#include <algorithm>

#include <QIODevice>
#include <QTextStream>

#include "platform/AtomicFile.h"

#include "signal/ChannelData.h"
#include "signal/SignalErrors.h"
#include "platform/DelphiFormat.h"
#include "signal/UIData.h"

namespace jx::signal {

TUIDoubleData::TUIDoubleData(int32_t ANrOfValues, bool NullValues)
{
    SetChannel(TUIChannel::U, std::make_unique<TDoubleData>(ANrOfValues, NullValues));
    SetChannel(TUIChannel::I, std::make_unique<TDoubleData>(ANrOfValues, NullValues));
    SetChannel(TUIChannel::Mains, std::make_unique<TDoubleData>(ANrOfValues, NullValues));
    SetChannel(TUIChannel::Amp, std::make_unique<TDoubleData>(ANrOfValues, NullValues));
}

TUIDoubleData::~TUIDoubleData()
{
    for (int i = 0; i < 4; ++i)
        SetChannel(static_cast<TUIChannel>(i), nullptr, false);
}

std::unique_ptr<TUIDoubleData> TUIDoubleData::CreateHolder()
{
    return std::unique_ptr<TUIDoubleData>(new TUIDoubleData());
}

std::unique_ptr<TUIDoubleData> TUIDoubleData::CreateCopyOfUIData(const TUIDoubleData& UIData)
{
    auto r = std::make_unique<TUIDoubleData>(0, true);
    r->Assign(UIData);
    return r;
}

void TUIDoubleData::RefreshCopyOfUIData(std::unique_ptr<TUIDoubleData>& ACopy, const TUIDoubleData& UIData)
{
    if (!ACopy || ACopy.get() == &UIData) {
        ACopy = CreateCopyOfUIData(UIData);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        const auto ch = static_cast<TUIChannel>(i);
        const TDoubleData* src = UIData.Channel(ch);
        const TDoubleData* d = ACopy->Channel(ch);
        // A new copy's channel: an empty array that Assign sized from the source.
        const bool asNew = src && d && ACopy->IsOwned(ch) && d->NrOfValues == TDoubleData::CapacityFor(src->NrOfValues)
                           && d->OriNrOfValues == std::max(src->NrOfValues, 0);
        if (!asNew)
            ACopy->SetChannel(ch, std::make_unique<TDoubleData>(0, true));
        if (src)
            ACopy->Channel(ch)->Assign(*src);
    }
}

std::unique_ptr<TUIDoubleData> TUIDoubleData::CreateCopyOfUIChData(const TUIData& UIChData)
{
    return CreateCopyOfUIChDataSized(UIChData, 1, UIChData.GetNrOfValues());
}

std::unique_ptr<TUIDoubleData> TUIDoubleData::CreateCopyOfUIChDataSized(const TUIData& UIData, int32_t iStart,
                                                                        int32_t iEnd)
{
    auto r = CreateHolder();
    const TChannelData* raw[] = {UIData.ChRef, UIData.ChTest, UIData.ChMains, UIData.ChAmp};
    for (int i = 0; i < 4; ++i) {
        if (raw[i])
            r->SetChannel(static_cast<TUIChannel>(i), TDoubleData::CreateCopyOfChData(*raw[i], iStart, iEnd));
        else
            r->SetChannel(static_cast<TUIChannel>(i), std::make_unique<TDoubleData>(0, true));
    }
    return r;
}

TDoubleData*& TUIDoubleData::Slot(TUIChannel AChannel)
{
    switch (AChannel) {
    case TUIChannel::U: return UData;
    case TUIChannel::I: return IData;
    case TUIChannel::Mains: return MainsData;
    case TUIChannel::Amp: break;
    }
    return AmpData;
}

TDoubleData* TUIDoubleData::Channel(TUIChannel AChannel) const
{
    return const_cast<TUIDoubleData*>(this)->Slot(AChannel);
}

void TUIDoubleData::SetChannel(TUIChannel AChannel, TDoubleData* AData, bool AOwned)
{
    TDoubleData*& slot = Slot(AChannel);
    bool& owned = FOwned[static_cast<int>(AChannel)];
    if (slot != AData && owned)
        delete slot;
    slot = AData;
    owned = AData && AOwned;
}

void TUIDoubleData::SetChannel(TUIChannel AChannel, std::unique_ptr<TDoubleData> AData)
{
    SetChannel(AChannel, AData.release(), true);
}

bool TUIDoubleData::IsOwned(TUIChannel AChannel) const
{
    return FOwned[static_cast<int>(AChannel)];
}

void TUIDoubleData::Assign(const TUIDoubleData& UIData)
{
    if (&UIData == this)
        return;
    for (int i = 0; i < 4; ++i) {
        const auto ch = static_cast<TUIChannel>(i);
        const TDoubleData* src = UIData.Channel(ch);
        if (!src)
            continue;
        if (!Channel(ch))
            SetChannel(ch, std::make_unique<TDoubleData>(0, true));
        Channel(ch)->Assign(*src);
    }
}

void TUIDoubleData::AssignSized(const TUIDoubleData& UIData, int32_t iStart, int32_t iEnd)
{
    for (int i = 0; i < 4; ++i) {
        const auto ch = static_cast<TUIChannel>(i);
        if (Channel(ch) && UIData.Channel(ch))
            Channel(ch)->AssignSized(*UIData.Channel(ch), iStart, iEnd);
    }
}

void TUIDoubleData::AssignSized(const TUIData& UIData, int32_t iStart, int32_t iEnd)
{
    const TChannelData* raw[] = {UIData.ChRef, UIData.ChTest, UIData.ChMains, UIData.ChAmp};
    for (int i = 0; i < 4; ++i) {
        TDoubleData* d = Channel(static_cast<TUIChannel>(i));
        if (d && raw[i])
            d->AssignSized(*raw[i], iStart, iEnd);
    }
}

int32_t TUIDoubleData::GetNrOfValues() const
{
    if (!UData || !IData || !MainsData || !AmpData)
        return 0;
    return std::min({UData->NrOfValues, IData->NrOfValues, MainsData->NrOfValues, AmpData->NrOfValues});
}

int32_t TUIDoubleData::GetNrOfValids() const
{
    if (!UData || !IData || !MainsData || !AmpData)
        return 0;
    if (MainsData->NrOfValues > 0 && AmpData->NrOfValues > 0)
        return std::min({UData->NrOfValids, IData->NrOfValids, MainsData->NrOfValids, AmpData->NrOfValids});
    return std::min(UData->NrOfValids, IData->NrOfValids);
}

double TUIDoubleData::GetDeltaX() const
{
    if (!UData || !IData)
        return 0;
    if (RoundDeltaX(UData->DeltaX) == RoundDeltaX(IData->DeltaX))
        return UData->DeltaX;
    return 0;
}

void TUIDoubleData::WriteDataToASCIIFile(const QString& AnOutFileName) const
{
    if (AnOutFileName.isEmpty() || !UData || !IData)
        return;
    QByteArray bytes;
    QTextStream out(&bytes, QIODevice::WriteOnly);
    WriteTextLine(out, QStringLiteral("Channel 1 / Reference"));
    UData->WriteParToASCIIFile(out);
    WriteTextLine(out, QStringLiteral("Channel 2 / Test"));
    IData->WriteParToASCIIFile(out);
    if (MainsData) {
        WriteTextLine(out, QStringLiteral("Channel 3 / Noise"));
        MainsData->WriteParToASCIIFile(out);
    }
    if (AmpData) {
        WriteTextLine(out, QStringLiteral("Channel 4 / AmpData"));
        AmpData->WriteParToASCIIFile(out);
    }
    WriteTextLine(out, QStringLiteral("CH1 Valids,CH2 Valids"));
    const int32_t n = std::max(UData->NrOfValids, IData->NrOfValids);
    const TDoubleData* rest[] = {IData, MainsData, AmpData};
    for (int32_t i = 1; i <= n; ++i) {
        QString line = QString::number(i) + QLatin1Char(',');
        if (i <= UData->NrOfValids)
            line += platform::FloatToStr(UData->GetValue(i));
        for (const TDoubleData* c : rest)
            if (c && i <= c->NrOfValids)
                line += QLatin1Char(',') + platform::FloatToStr(c->GetValue(i));
        out << line << "\r\n";
    }
    out.flush();
    QString error;
    if (!platform::WriteFileAtomic(AnOutFileName, bytes, &error))
        throw EInOutError(QStringLiteral("Cannot write file \"%1\": %2").arg(AnOutFileName, error));
}

} // namespace jx::signal
