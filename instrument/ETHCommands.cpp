#include "instrument/ETHCommands.h"

#include "foundation/StrTools.h"

#include <QString>

namespace jx::instrument {

QByteArray TETHCommands::OpMode(int AMode) { return "OPM " + QByteArray::number(AMode); }

QByteArray TETHCommands::MRange(int AInput, int AShunt, int AShuntGain)
{
    return "MRANGE " + QByteArray::number(AInput) + ", " + QByteArray::number(AShunt) + ", "
           + QByteArray::number(AShuntGain);
}

QByteArray TETHCommands::Gain(int AChannel, int AGain)
{
    return "GAIN " + QByteArray::number(AChannel) + ", " + QByteArray::number(AGain);
}

QByteArray TETHCommands::Acs(double AFrequency, uint32_t AAmplitude)
{
    // QByteArray::number ignores the C locale, so the separator is always ".".
    return "ACS " + QByteArray::number(AFrequency, 'f', 2) + ", " + QByteArray::number(AAmplitude, 16).toUpper();
}

QByteArray TETHCommands::InstrumentType(int AType) { return "INST " + QByteArray::number(AType); }
QByteArray TETHCommands::RCap(bool AExtern) { return AExtern ? "RCAP 1" : "RCAP 0"; }
QByteArray TETHCommands::MMode(int AConnection) { return "MMODE " + QByteArray::number(AConnection); }
QByteArray TETHCommands::HVOn(bool AOn) { return AOn ? "HVON 1" : "HVON 0"; }
QByteArray TETHCommands::HVRange(int ATap) { return "HVRANGE " + QByteArray::number(ATap); }
QByteArray TETHCommands::Udp(bool AOn) { return AOn ? "UDP 1" : "UDP 0"; }
QByteArray TETHCommands::MRangeQuery(int AInput) { return "MRANGE? " + QByteArray::number(AInput); }
QByteArray TETHCommands::GainQuery(int AChannel) { return "GAIN? " + QByteArray::number(AChannel); }

bool TETHCommands::IdentMatches(const QByteArray& AAnswer, const QByteArray& AMaker)
{
    if (AMaker.isEmpty())
        return false;
    const QString up = jx::foundation::UpCaseStr(QString::fromLatin1(AAnswer));
    return up.contains(QString::fromLatin1(AMaker));
}

uint32_t TETHCommands::ParseStatus(const QByteArray& AAnswer)
{
    QByteArray t = AAnswer.trimmed();
    t.replace("0x", "");
    uint32_t v = 0;
    uint32_t weight = 1;
    // Only the last eight digits fit into the word; the rest would shift out.
    for (qsizetype i = t.size() - 1, n = 0; i >= 0 && n < 8; --i, ++n) {
        const char c = t[i];
        uint32_t d;
        if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else
            d = 0;
        v += d * weight;
        weight <<= 4;
    }
    return v;
}

int TETHCommands::ParseRCap(const QByteArray& AAnswer)
{
    if (AAnswer == "0")
        return 0;
    if (AAnswer == "1")
        return 1;
    return -1;
}

bool TETHCommands::NextInt(QByteArray& ARest, int& AValue)
{
    const qsizetype c = ARest.indexOf(',');
    const QByteArray field = (c < 0 ? ARest : ARest.left(c)).trimmed();
    ARest = c < 0 ? QByteArray() : ARest.mid(c + 1);
    bool ok = false;
    const int v = field.toInt(&ok);
    if (ok)
        AValue = v;
    return ok;
}

bool TETHCommands::ParseMRange(const QByteArray& AAnswer, int AInput, int& AShunt, int& AShuntGain)
{
    QByteArray rest = AAnswer;
    int input = -1, shunt = 0, gain = 0;
    if (!NextInt(rest, input) || input != AInput)
        return false;
    if (!NextInt(rest, shunt) || shunt < 0)
        return false;
    AShunt = shunt;
    if (NextInt(rest, gain) && gain >= 0 && gain <= cMaxGainOrdinal)
        AShuntGain = gain;
    return true;
}

bool TETHCommands::ParseGain(const QByteArray& AAnswer, int AChannel, int& AGain)
{
    QByteArray rest = AAnswer;
    int channel = -1, gain = 0;
    if (!NextInt(rest, channel) || channel != AChannel)
        return false;
    if (!NextInt(rest, gain) || gain < 0 || gain > cMaxGainOrdinal)
        return false;
    AGain = gain;
    return true;
}

} // namespace jx::instrument
