#pragma once
// Temporary stand-ins for string and number helpers that the foundation and
// platform libraries will provide (StrTools, DelphiFormat, message catalogue).
// Kept minimal and private to this folder; replaced once those land.
#include <QString>
#include <QStringList>

namespace jx::document::standin {

bool SIStrToFloat(const QString& AText, double& AValue);
bool SIStrToFloatUnit(const QString& AText, double& AValue, QString& AUnit);
bool UnitStrToFloat(const QString& AText, double& AValue, const QString& AUnit);
double UnitStrToFloatVal(const QString& AText, const QString& AUnit);
QString EscapeStr(const QString& AText);
QString UnescapeStr(const QString& AText);
QString ExtractFileNameNoExt(const QString& AFileName);
// Delphi FloatToStr: shortest text with at most 15 significant digits,
// exponent form ("E") for very large or very small magnitudes.
QString FloatToStrGeneral(double AValue);
// The seven test-connection names of the message catalogue (English defaults).
const QStringList& ConnectionStrings();
// Atomic write: temporary file in the same folder, flush, fsync, rename.
bool WriteFileAtomic(const QString& AFileName, const QByteArray& AData, QString* AError = nullptr);

} // namespace jx::document::standin
