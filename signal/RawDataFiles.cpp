/*
 * Stores a block of quadlets as a binary file and a text listing, keeps a small settings file
 * beside them, and reads blocks back. The writers check the channels, build the whole content in
 * memory and pass it on in one atomic write. The readers load a whole file and hand it to a parser
 * that shows no message but returns a reason; the wrapper around the parser turns that reason into
 * a message box. Which parser runs depends on the file name and on whether a binary companion
 * exists.
 */
#include "signal/RawDataFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include "platform/AtomicFile.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"

namespace jx::signal {

namespace {

using namespace jx::foundation;
using jx::platform::Format;
using jx::platform::TFormatArgs;

// Upper bound of a raw-data file that is read into memory (a saved block is a few MB).
constexpr qint64 cMaxRawFileSize = 256LL * 1024 * 1024;

void ShowError(const QString& AFormat, const QString& AFileName)
{
    jx::platform::UiServices().MessageBox(Format(AFormat, {AFileName}), QString(), {jx::platform::mbOK},
                                          jx::platform::mtError, jx::platform::mbOK);
}

void ShowWriteError(const QString& AFileName)
{
    ShowError(QStringLiteral("Error writing file :\r\n\t%s"), AFileName);
}

void ShowOpenError(const QString& AFileName)
{
    ShowError(QStringLiteral("It is not possible to open file :\r\n\r\n%s"), AFileName);
}

void ShowDamagedError(const QString& AFileName, const QString& AReason)
{
    jx::platform::UiServices().MessageBox(
        Format(QStringLiteral("The raw-data file is damaged (%s) :\r\n\r\n%s"), {AReason, AFileName}), QString(),
        {jx::platform::mbOK}, jx::platform::mtError, jx::platform::mbOK);
}

// Shifts out the bytes one by one, so the file does not depend on the byte order of the host:
// 0x12345678 is stored as 78 56 34 12.
void PutLE32(QByteArray& AOut, uint32_t AValue)
{
    const char B[4] = {char(AValue & 0xFF), char((AValue >> 8) & 0xFF), char((AValue >> 16) & 0xFF),
                       char((AValue >> 24) & 0xFF)};
    AOut.append(B, 4);
}

// Reads through unsigned char, because a signed char of 0xFF would widen to -1 and set all the
// higher bits of the result.
uint32_t GetLE32(const char* P)
{
    const auto* U = reinterpret_cast<const unsigned char*>(P);
    return uint32_t(U[0]) | uint32_t(U[1]) << 8 | uint32_t(U[2]) << 16 | uint32_t(U[3]) << 24;
}

// Channels that the writers can use: indexes 0 .. AHighChannel, each present.
bool ChannelsUsable(const TChsArray& AChannels, uint32_t ACount, int AHighChannel)
{
    if (AHighChannel < 0 || size_t(AHighChannel) >= AChannels.size())
        return false;
    // With a count of zero null channel pointers pass, since no quadlet is read through them.
    for (int c = 0; c <= AHighChannel; ++c)
        if (ACount > 0 && AChannels[size_t(c)] == nullptr)
            return false;
    return true;
}

QByteArray Latin1(const QString& AText)
{
    return AText.toLatin1();
}

// False with ATooLarge set means that the size limit was exceeded; false without it means that
// opening or reading failed.
bool ReadWholeFile(const QString& AFileName, QByteArray& AData, bool& ATooLarge)
{
    ATooLarge = false;
    QFile F(AFileName);
    if (!F.open(QIODevice::ReadOnly))
        return false;
    // Checked before readAll, so that an oversized file never takes up memory; a file of exactly
    // the limit is still read.
    if (F.size() > cMaxRawFileSize) {
        ATooLarge = true;
        return false;
    }
    AData = F.readAll();
    // readAll returns whatever it got before a failure, so only the error state tells a complete
    // read from a broken one.
    return F.error() == QFileDevice::NoError;
}

void SetError(QString* AError, const QString& AText)
{
    if (AError)
        *AError = AText;
}

// Integer field: the whole trimmed text must be an integer within [AMin, AMax].
bool IntField(const QByteArray& AField, qint64 AMin, qint64 AMax, qint64& AValue)
{
    bool Ok = false;
    const qint64 V = AField.trimmed().toLongLong(&Ok);
    if (!Ok || V < AMin || V > AMax)
        return false;
    // Written only on acceptance; a rejected field leaves the caller's value as it was.
    AValue = V;
    return true;
}

// Numeric field whose integer part fits in 32 bits.
bool Number32Field(const QByteArray& AField)
{
    bool Ok = false;
    const double V = AField.trimmed().toDouble(&Ok);
    // The open bounds allow for a fraction: 4294967295.9 passes because its integer part still
    // fits, 4294967296 does not. Negative values pass down to just above -2147483649. NaN fails
    // both comparisons. The number itself is not handed back.
    return Ok && V > -2147483649.0 && V < 4294967296.0;
}

bool IsSavedListing(const QString& AFileName)
{
    return !AFileName.toUpper().contains(QLatin1String(".DCSV"))
        && QFileInfo::exists(RawDataBinaryFileName(AFileName));
}

} // namespace

// Looks for the dot in the bare file name, so dots in folder names do not count, and keeps the
// folder part as it was given. "a.b.csv" becomes "a.b.dcsv", and a name without extension such as
// "x" becomes "x.d".
QString RawDataBinaryFileName(const QString& AFileName)
{
    const QFileInfo Info(AFileName);
    const QString Name = Info.fileName();
    const int Dot = Name.lastIndexOf(u'.');
    const QString Dir = AFileName.left(AFileName.size() - Name.size());
    if (Dot < 0)
        return Dir + Name + QStringLiteral(".d");
    return Dir + Name.left(Dot) + QStringLiteral(".d") + Name.mid(Dot + 1);
}

bool WriteRawDataFiles(const QString& AFileName, bool ADecode, const TChsArray& AChannels, uint32_t ACount,
                       int AHighChannel)
{
    // Both results are taken before they are combined, so the listing is still attempted when the
    // binary file fails.
    const bool BinOk = WriteRawDataBinary(RawDataBinaryFileName(AFileName), ADecode, AChannels, ACount, AHighChannel);
    const bool TextOk = WriteRawDataText(AFileName, ADecode, AChannels, ACount, AHighChannel);
    return BinOk && TextOk;
}

bool WriteRawDataBinary(const QString& AFileName, bool /*AUnused*/, const TChsArray& AChannels, uint32_t ACount,
                        int AHighChannel)
{
    if (!ChannelsUsable(AChannels, ACount, AHighChannel)) {
        ShowWriteError(AFileName);
        return false;
    }
    QByteArray Out;
    // Four bytes for the count and four per quadlet: 1000 quadlets in two channels make 8004
    // bytes.
    Out.reserve(int(4 + qint64(ACount) * 4 * (AHighChannel + 1)));
    PutLE32(Out, ACount);
    // The channels follow one another as whole blocks and are not interleaved; ParseRawDataBinary
    // depends on this order.
    for (int c = 0; c <= AHighChannel; ++c)
        for (uint32_t j = 0; j < ACount; ++j)
            PutLE32(Out, AChannels[size_t(c)][j]);
    if (!jx::platform::WriteFileAtomic(AFileName, Out)) {
        ShowWriteError(AFileName);
        return false;
    }
    return true;
}

void FormatIsoQuadlet(QByteArray& ALine, const uint32_t* Q, size_t Avail, bool ADecode, bool ARawOutput,
                      TFWIsoInfo& AInfo)
{
    const QString s(QChar::fromLatin1(cRawListSeparator));
    const uint32_t q = Q[0];
    // Without decoding only the plain number is appended, in a position that depends on whether it
    // is a header tag. The return comes before the stream parser, so AInfo does not advance in
    // this mode.
    if (!ADecode) {
        if (IsValidIsoHeaderTag(q))
            ALine += Latin1(Format(QStringLiteral("%d%s%s%s"), {qint64(q), s, s, s}));
        else
            ALine += Latin1(Format(QStringLiteral("%s%d%s%s"), {s, qint64(q), s, s}));
        return;
    }
    int32_t Sample = 0;
    long double Time = 0;
    // AInfo carries the channel's place in the stream from one quadlet to the next. Each channel
    // therefore needs its own, and its quadlets must come in ascending order.
    const TFWAVState State = ParseIsoQuadlet(Q, Avail, AInfo, Sample, Time);
    TCycleTime CT;
    // Decoded for each quadlet, but only the time stamp and invalid cases below print it.
    DecodeCycleTime(q, CT);
    QString Text;
    switch (State) {
    case fwIsStartBuf:
        Text = Format(QStringLiteral("%sSTARTBUF:%d%s%s%s%s%s"),
                      {s, qint64(AInfo.startBuf.DATALENGTH), s, s, s, s, s});
        break;
    case fwIsCIP1:
        Text = Format(QStringLiteral("%sCIP1:%d%s%s%s%s%s"), {s, qint64(AInfo.cip1.DBC), s, s, s, s, s});
        break;
    case fwIsCIP2:
        Text = Format(QStringLiteral("%sCIP2:%d%s%s%s%s%s"), {s, qint64(AInfo.cip2.FDF), s, s, s, s, s});
        break;
    case fwIsEndBuf:
        Text = Format(QStringLiteral("%sENDBUF:%d:%d%s%s%s%s"),
                      {s, qint64(AInfo.xferStatus.CYCLESECOND), qint64(AInfo.xferStatus.CycleOffset), s, s, s, s});
        break;
    // Both kinds of time stamp share one layout: the stamp in ticks, the parsed time with 12
    // decimals, then seconds, cycle count and offset joined by colons.
    case fwIsTimeStamp55:
    case fwIsTimeStamp54:
        Text = Format(QStringLiteral(",%f,%.12f,%d:%d:%d%s%s%s"),
                      {CycleTimeToTicks(q), Time, qint64(CT.CycleSeconds), qint64(CT.CycleCount),
                       qint64(CT.CycleOffset), s, s, s});
        break;
    case fwIsData55: {
        int32_t V = Sample;
        // Position 1 yields bits 8 to 23 and position 3 the low 16 bits, so 0x00123456 gives
        // 0x1234 or 0x3456; at other positions the sample stays whole. The shift is done unsigned
        // so that no sign bits move in. Callers asking for raw output, such as WriteRawDataText,
        // skip this.
        if (!ARawOutput) {
            if (AInfo.pos5x == 1)
                V = int32_t((uint32_t(V) >> 8) & 0xFFFF);
            else if (AInfo.pos5x == 3)
                V = int32_t(uint32_t(V) & 0xFFFF);
        }
        Text = Format(QStringLiteral("%s%s%s%s%d%s%s"), {s, s, s, s, V, s, s});
        break;
    }
    case fwIsData54:
        Text = Format(QStringLiteral("%s%s%s%s%d%s"), {s, s, s, s, Sample, s});
        break;
    case fwIsInvalidData:
        Text = Format(QStringLiteral("%sINV %d - %3d:%4d:%4d%s%s%s%s%s"),
                      {s, qint64(q), qint64(CT.CycleSeconds), qint64(CT.CycleCount), qint64(CT.CycleOffset), s, s,
                       s, s, s});
        break;
    // Other states add no text, and the row keeps only the columns that the caller wrote.
    default:
        break;
    }
    ALine += Latin1(Text);
}

bool WriteRawDataText(const QString& AFileName, bool ADecode, const TChsArray& AChannels, uint32_t ACount,
                      int AHighChannel)
{
    if (!ChannelsUsable(AChannels, ACount, AHighChannel)) {
        ShowWriteError(AFileName);
        return false;
    }
    const int NrOfChannels = AHighChannel + 1;
    // The rows run across the channels, so every channel needs a parser state of its own that
    // survives from row to row.
    std::vector<TFWIsoInfo> Infos(static_cast<size_t>(NrOfChannels));
    for (int c = 0; c < NrOfChannels; ++c) {
        InitIsoInfo(Infos[size_t(c)]);
        // Each state is synchronised over the channel's whole block before the first row is
        // formatted. An empty block is left out because its channel pointers may be null.
        if (ACount > 0)
            SyncIsoStream(AChannels[size_t(c)], Infos[size_t(c)], ACount);
    }
    const QString s(QChar::fromLatin1(cRawListSeparator));
    QByteArray Out;
    for (uint32_t j = 0; j < ACount; ++j) {
        // A row is dropped only when the quadlet is zero in every channel; one nonzero channel
        // keeps it. Dropped rows do not reach the stream parsers, and the numbering shows the gap:
        // if index 4 is zero everywhere, row 4 is followed by row 6.
        bool AllZero = true;
        for (int c = 0; c < NrOfChannels && AllZero; ++c)
            AllZero = AChannels[size_t(c)][j] == 0;
        if (AllZero)
            continue;
        for (int c = 0; c < NrOfChannels; ++c) {
            const uint32_t* Q = AChannels[size_t(c)] + j;
            // The cast prints the quadlet as a signed number, so 0xFFFFFFFF appears as -1 next to
            // its hexadecimal form.
            Out += Latin1(Format(QStringLiteral("%4d%s%10d%s 0x%.8x"),
                                 {qint64(j) + 1, s, int32_t(*Q), s, qint64(*Q)}));
            // Avail shrinks with each row down to 1 at the last quadlet, which tells the parser
            // how far it may look ahead within the block.
            FormatIsoQuadlet(Out, Q, size_t(ACount - j), ADecode, true, Infos[size_t(c)]);
        }
        Out += "\r\n";
    }
    if (!jx::platform::WriteFileAtomic(AFileName, Out)) {
        ShowWriteError(AFileName);
        return false;
    }
    return true;
}

// The file stores the number of quadlets per channel but not the number of channels, which follows
// from the size. Both outputs are cleared first and filled only after all checks, so a rejected
// file leaves them empty.
bool ParseRawDataBinary(const QByteArray& AData, TRawChannels& ABuffers, uint32_t& ACount, QString* AError)
{
    ABuffers.clear();
    ACount = 0;
    if (AData.size() < 4) {
        SetError(AError, QStringLiteral("file shorter than its count"));
        return false;
    }
    const uint32_t N = GetLE32(AData.constData());
    const qint64 Payload = qint64(AData.size()) - 4;
    if (N == 0) {
        SetError(AError, QStringLiteral("no quadlets in the file"));
        return false;
    }
    // Computed in 64 bits, because a damaged count near the 32-bit maximum times four would wrap
    // around and could pass the checks.
    const qint64 ChannelBytes = qint64(N) * 4;
    // Needed besides the remainder test below: a file with a count but no quadlets has a payload
    // of 0, which leaves no remainder.
    if (Payload < ChannelBytes) {
        SetError(AError, QStringLiteral("file shorter than one channel of %1 quadlets").arg(N));
        return false;
    }
    // A count of 1000 makes 4000 bytes per channel: a payload of 8000 gives two channels, one of
    // 9000 is rejected.
    if (Payload % ChannelBytes != 0) {
        SetError(AError, QStringLiteral("file size does not fit whole channels of %1 quadlets").arg(N));
        return false;
    }
    const qint64 NrOfChannels = Payload / ChannelBytes;
    ABuffers.resize(size_t(NrOfChannels));
    const char* P = AData.constData() + 4;
    // The size checks guarantee that channels times count times four equals the payload, so P ends
    // exactly at the end of the data.
    for (auto& Buffer : ABuffers) {
        Buffer.resize(N);
        for (uint32_t j = 0; j < N; ++j, P += 4)
            Buffer[j] = GetLE32(P);
    }
    ACount = N;
    return true;
}

bool ParseRawDataCSV(const QByteArray& AData, TRawChannels& ABuffers, uint32_t& ACount, QString* AError)
{
    ABuffers.clear();
    ACount = 0;
    // Collected locally and moved out at the end, so that ABuffers stays empty when a later line
    // is rejected.
    std::vector<uint32_t> Ch0, Ch1;
    qint64 LastIndex = 0;
    const QList<QByteArray> Lines = AData.split('\n');
    int LineNo = 0;
    for (QByteArray Line : Lines) {
        ++LineNo;
        if (Line.endsWith('\r'))
            Line.chop(1);
        const QList<QByteArray> F = Line.split(',');
        // F[0] exists even for an empty line, because split returns at least one element.
        qint64 Index = 0;
        // Headings and blank lines drop out here, since their first field is not an integer.
        if (!IntField(F[0], INT32_MIN, INT32_MAX, Index))
            continue; // not a data line
        qint64 Q0 = 0, Q1 = 0;
        // The quadlets stand in fields 2 and 9; fields 1 and 8 are only checked for being numeric.
        // The field count must be tested first because it guards the indexing. A line that has an
        // index but fails here rejects the whole file, as skipping it would shift all later
        // quadlets.
        if (F.size() < 10 || !Number32Field(F[1]) || !IntField(F[2], 0, UINT32_MAX, Q0) || !Number32Field(F[8])
            || !IntField(F[9], 0, UINT32_MAX, Q1)) {
            SetError(AError, QStringLiteral("line %1 does not fit the layout").arg(LineNo));
            return false;
        }
        Ch0.push_back(uint32_t(Q0));
        Ch1.push_back(uint32_t(Q1));
        LastIndex = Index;
    }
    // Covers a file without data lines as well as one whose last index is zero or negative.
    if (LastIndex <= 0) {
        SetError(AError, QStringLiteral("no quadlets in the file"));
        return false;
    }
    // The index on the last data line is taken as the block length. If it says 10 and only 8 lines
    // were collected, lines are missing and the file is refused.
    if (quint64(LastIndex) > Ch0.size()) {
        SetError(AError, QStringLiteral("the file holds %1 lines of %2").arg(Ch0.size()).arg(LastIndex));
        return false;
    }
    // Can only shorten, after the check above: five collected lines with a last index of 4 leave
    // four quadlets.
    Ch0.resize(size_t(LastIndex));
    Ch1.resize(size_t(LastIndex));
    ABuffers.push_back(std::move(Ch0));
    ABuffers.push_back(std::move(Ch1));
    ACount = uint32_t(LastIndex);
    return true;
}

namespace {

using TRawParser = bool (*)(const QByteArray&, TRawChannels&, uint32_t&, QString*);

// Joins file access, parser and message for both formats. The outputs are cleared here for the
// case that reading fails; the parsers clear them again and leave them empty on rejection.
bool ReadWithParser(const QString& AFileName, TRawChannels& ABuffers, uint32_t& ACount, TRawParser AParser)
{
    ABuffers.clear();
    ACount = 0;
    QByteArray Data;
    bool TooLarge = false;
    if (!ReadWholeFile(AFileName, Data, TooLarge)) {
        if (TooLarge)
            ShowDamagedError(AFileName, QStringLiteral("larger than a saved block can be"));
        else
            ShowOpenError(AFileName);
        return false;
    }
    QString Reason;
    if (!AParser(Data, ABuffers, ACount, &Reason)) {
        ShowDamagedError(AFileName, Reason);
        return false;
    }
    return true;
}

} // namespace

bool ReadRawDataBinary(const QString& AFileName, TRawChannels& ABuffers, uint32_t& ACount)
{
    return ReadWithParser(AFileName, ABuffers, ACount, ParseRawDataBinary);
}

bool ReadRawDataCSV(const QString& AFileName, TRawChannels& ABuffers, uint32_t& ACount)
{
    return ReadWithParser(AFileName, ABuffers, ACount, ParseRawDataCSV);
}

bool ReadRawDataFile(const QString& AFileName, TRawChannels& ABuffers, uint32_t& ACount)
{
    if (AFileName.toUpper().contains(QLatin1String(".DCSV")))
        return ReadRawDataBinary(AFileName, ABuffers, ACount);
    // The listing that the writer saves beside the binary file is not a comma-separated
    // export; such a file is loaded from its binary companion.
    if (IsSavedListing(AFileName)) {
        QByteArray Data;
        bool TooLarge = false;
        // Tried without a message, since a real export may have a binary file beside it. A saved
        // listing fails here because its columns are split by semicolons: the text before the
        // first comma is not an integer, so no data line is found. Any failure, including size or
        // access, leads on to the companion, and only a failure there is shown.
        if (ReadWholeFile(AFileName, Data, TooLarge) && ParseRawDataCSV(Data, ABuffers, ACount))
            return true;
        return ReadRawDataBinary(RawDataBinaryFileName(AFileName), ABuffers, ACount);
    }
    return ReadRawDataCSV(AFileName, ABuffers, ACount);
}

// Drops the extension, so the listing "x.csv" and the binary "x.dcsv" share the same "x.cfg".
QString RawDataSettingsFileName(const QString& AFileName)
{
    const QFileInfo Info(AFileName);
    const QString Name = Info.fileName();
    const int Dot = Name.lastIndexOf(u'.');
    const QString Dir = AFileName.left(AFileName.size() - Name.size());
    return Dir + (Dot < 0 ? Name : Name.left(Dot)) + QStringLiteral(".cfg");
}

bool WriteRawDataSettings(const QString& AFileName, const TRawDataSettings& ASettings)
{
    const QString Section = QStringLiteral("Settings");
    jx::platform::TMemIniFile Ini(RawDataSettingsFileName(AFileName));
    Ini.WriteFloat(Section, QStringLiteral("Cn"), ASettings.Cn);
    Ini.WriteInteger(Section, QStringLiteral("Ref.ShuntIdx"), ASettings.RefShuntIdx);
    Ini.WriteInteger(Section, QStringLiteral("Ref.GainIdx"), ASettings.RefGainIdx);
    Ini.WriteInteger(Section, QStringLiteral("Test.ShuntIdx"), ASettings.TestShuntIdx);
    Ini.WriteInteger(Section, QStringLiteral("Test.GainIdx"), ASettings.TestGainIdx);
    // The result of the whole save rests on this call alone; the writes before it report nothing
    // here.
    return Ini.UpdateFile();
}

bool ReadRawDataSettings(const QString& AFileName, TRawDataSettings& ASettings)
{
    const QString Name = RawDataSettingsFileName(AFileName);
    // Tested before any field is assigned, which keeps ASettings untouched when there is no
    // companion.
    if (!QFileInfo::exists(Name))
        return false;
    const QString Section = QStringLiteral("Settings");
    jx::platform::TMemIniFile Ini(Name);
    ASettings.Cn = Ini.ReadFloat(Section, QStringLiteral("Cn"), ASettings.Cn);
    ASettings.RefShuntIdx = Ini.ReadInteger(Section, QStringLiteral("Ref.ShuntIdx"), ASettings.RefShuntIdx);
    ASettings.RefGainIdx = Ini.ReadInteger(Section, QStringLiteral("Ref.GainIdx"), ASettings.RefGainIdx);
    ASettings.TestShuntIdx = Ini.ReadInteger(Section, QStringLiteral("Test.ShuntIdx"), ASettings.TestShuntIdx);
    ASettings.TestGainIdx = Ini.ReadInteger(Section, QStringLiteral("Test.GainIdx"), ASettings.TestGainIdx);
    return true;
}

// The result holds pointers into ABuffers and no copies. It becomes invalid as soon as a block is
// resized or ABuffers is destroyed.
TChsArray ChsArrayOf(TRawChannels& ABuffers)
{
    TChsArray Result;
    Result.reserve(ABuffers.size());
    for (auto& B : ABuffers)
        Result.push_back(B.data());
    return Result;
}

} // namespace jx::signal
