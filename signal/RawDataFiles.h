#pragma once
// Raw-data files of a saved sample block: the binary quadlet file (count, then the quadlets of
// every channel, little-endian), the decoded text listing of the quadlets, and the readers of
// the binary file and of the comma-separated two-channel export.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "foundation/FWRawData.h"
#include "foundation/IsoDecoders.h"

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
bool WriteRawDataFiles(const QString& AFileName, bool ADecode, const foundation::TChsArray& AChannels, uint32_t ACount,
                       int AHighChannel);
bool WriteRawDataBinary(const QString& AFileName, bool AUnused, const foundation::TChsArray& AChannels, uint32_t ACount,
                        int AHighChannel);
bool WriteRawDataText(const QString& AFileName, bool ADecode, const foundation::TChsArray& AChannels, uint32_t ACount,
                      int AHighChannel);

// Appends the decoded fields of the quadlet at Q (Avail quadlets readable from Q) to ALine,
// stepping the channel's stream parser.
void FormatIsoQuadlet(QByteArray& ALine, const uint32_t* Q, size_t Avail, bool ADecode, bool ARawOutput,
                      foundation::TFWIsoInfo& AInfo);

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

// Settings companion of a quadlet save: an INI file beside it with the extension ".cfg",
// section "Settings".
struct TRawDataSettings {
    double Cn = 0;           // reference component of the selected capacitor switch
    int32_t RefShuntIdx = 0; // range indexes of the two current sensors
    int32_t RefGainIdx = 0;
    int32_t TestShuntIdx = 0;
    int32_t TestGainIdx = 0;
};

// The companion's name for a saved file (either the listing or the binary file).
QString RawDataSettingsFileName(const QString& AFileName);
// Writes the companion (atomically). False when it could not be written.
bool WriteRawDataSettings(const QString& AFileName, const TRawDataSettings& ASettings);
// Reads the companion; missing keys keep the values ASettings holds. False when there is no
// companion (ASettings is then unchanged).
bool ReadRawDataSettings(const QString& AFileName, TRawDataSettings& ASettings);

// Pointers to the blocks of ABuffers, for the writers.
foundation::TChsArray ChsArrayOf(TRawChannels& ABuffers);

} // namespace jx::signal
