#pragma once
// Raw-data files of a saved sample block: the binary quadlet file (count, then the quadlets of
// every channel, little-endian), the decoded text listing of the quadlets, and the readers of
// the binary file and of the comma-separated two-channel export.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "bus/FWRawData.h"
#include "bus/IsoDecoders.h"

namespace jx::signal {

// Quadlet blocks read from a file, one per channel (each holds Count quadlets).
using TRawChannels = std::vector<std::vector<uint32_t>>;

// The list separator of the decoded listing.
constexpr char cRawListSeparator = ';';

// Name of the binary file: the letter d after the extension's dot ("x.csv" -> "x.dcsv").
QString RawDataBinaryFileName(const QString& AFileName);

// Writes the binary file under RawDataBinaryFileName and the decoded listing under AFileName.
// Channels 0 .. AHighChannel of AChannels, ACount quadlets each. False when a file could not
// be written completely.
bool WriteRawDataFiles(const QString& AFileName, bool ADecode, const bus::TChsArray& AChannels, uint32_t ACount,
                       int AHighChannel);
bool WriteRawDataBinary(const QString& AFileName, bool AUnused, const bus::TChsArray& AChannels, uint32_t ACount,
                        int AHighChannel);
bool WriteRawDataText(const QString& AFileName, bool ADecode, const bus::TChsArray& AChannels, uint32_t ACount,
                      int AHighChannel);

// Appends the decoded fields of the quadlet at Q (Avail quadlets readable from Q) to ALine,
// stepping the channel's stream parser.
void FormatIsoQuadlet(QByteArray& ALine, const uint32_t* Q, size_t Avail, bool ADecode, bool ARawOutput,
                      bus::TFWIsoInfo& AInfo);

// Reads a raw-data file: a name containing ".DCSV" (any case) as binary file, any other as
// comma-separated export; a saved listing falls back to the binary file saved beside it.
// False (with a message) when nothing could be read; then ABuffers is empty and ACount 0.
bool ReadRawDataFile(const QString& AFileName, TRawChannels& ABuffers, uint32_t& ACount);
// Every channel of a binary file. The file size must match the count exactly.
bool ReadRawDataBinary(const QString& AFileName, TRawChannels& ABuffers, uint32_t& ACount);
// The two channels of a comma-separated export.
bool ReadRawDataCSV(const QString& AFileName, TRawChannels& ABuffers, uint32_t& ACount);

// Pure parsers of the two formats (no message); AError receives the reason of a rejection.
bool ParseRawDataBinary(const QByteArray& AData, TRawChannels& ABuffers, uint32_t& ACount, QString* AError = nullptr);
bool ParseRawDataCSV(const QByteArray& AData, TRawChannels& ABuffers, uint32_t& ACount, QString* AError = nullptr);

// Pointers to the blocks of ABuffers, for the writers.
bus::TChsArray ChsArrayOf(TRawChannels& ABuffers);

} // namespace jx::signal
