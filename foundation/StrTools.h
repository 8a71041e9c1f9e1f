#pragma once
// String helpers of the program: SI-number parsing, small tokenizers that cut
// fields off the front of a text, escapes, upper-casing, number bases,
// alignment, file-name pieces and the number formatters (fixed, exponent,
// engineering and SI-prefix texts). All functions are stateless and
// re-entrant; the SI prefix table is written only at start-up.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QVector>
#include <cstdint>

namespace jx::foundation {

// ---- SI prefix table --------------------------------------------------------
// 11 entries for the decimal exponents -15..+15 in steps of 3
// (index = exponent / 3 + 5): f p n μ m " " k M G T P.
constexpr int SIPrefixCount = 11;
QString SIPrefixText(int Index);             // "" outside 0..10
// Replaces one entry (the base data module copies translated prefix texts).
void SetSIPrefixText(int Index, const QString& Text);
// Restores the built-in table.
void ResetSIPrefixTable();

// Digits of the number bases 2..16.
inline constexpr char BaseDigits[] = "0123456789ABCDEF";

// ---- parsing and number bases --------------------------------------------------
// True when the number part was read completely. A number text whose number
// stops at a decimal separator other than the configured one ("1,5 mV" while
// the separator is ".") is rejected instead of being read as its integer part.
bool SIStrToFloat(const QString& Text, double& Value);
bool SIStrToFloatUnit(const QString& Text, double& Value, QString& UnitText);
// The value and result SIStrToFloatUnit gives, without the unit text (short
// texts are read without allocating).
bool SIStrToFloatValue(QStringView Text, double& Value);
bool UnitStrToFloat(const QString& Text, double& Value, const QString& Unit);
double UnitStrToFloatVal(const QString& Text, const QString& Unit);

int32_t HexToInt(const QString& Text);
int32_t BaseToInt(const QString& Text, int Base, int& ErrorPos);
int32_t BaseToIntA(const QByteArray& Text, int Base, int& ErrorPos);
QString IntToBase(uint32_t Value, int Width, int Base, bool ZeroPad);
bool ExtractLeadingInt(QString& Text, int32_t& Value);

// ---- tokenizers (all cut from the front of Text) ------------------------------
QString ExtractUntil(QString& Text, const QString& Delim);
QString ExtractToken(QString& Text, const QString& DelimSet, QChar& FoundDelim);
QString ExtractTokenFirstOf(QString& Text, const QString& DelimSet, QChar& FoundDelim);
void ExtractFloat(QString& Text, QChar Delim, double& Value);
bool ExtractInt(QString& Text, QChar Delim, int32_t& Value);
bool ExtractIntA(QByteArray& Text, char Delim, int32_t& Value);
bool ExtractChar(QString& Text, QChar& Ch);

// ---- integers as text, alignment ---------------------------------------------------
QString IntToStrWidth(int64_t Value, int Width);
QString IntToStrRight(int64_t Value, int Width);
// Mode 0 left, 1 right, 2 centred; the text is first cut to Width characters.
QString AlignStr(const QString& Text, int Width, int Mode);
QString IntArrayToStr(const QVector<int32_t>& Values);

// ---- characters and texts ------------------------------------------------------------
QChar UpCaseChar(QChar Ch);
QString UpCaseStr(const QString& Text);
QString RemoveChar(const QString& Text, QChar Ch);
void RemoveCharA(QByteArray& Text, char Ch);
void DelLeadingBlanks(QString& Text);
void DelTrailingBlanks(QString& Text);
void DelLeadingBlanksA(QByteArray& Text);
void DelTrailingBlanksA(QByteArray& Text);
QByteArray TrimA(const QByteArray& Text);
bool IsBlank(const QString& Text);
bool IsBlankStr(const QString& Text);
bool IsBlankA(const QByteArray& Text);
// 1-based position of the last occurrence of SubStr in Text, 0 when absent.
int LastPos(const QString& SubStr, const QString& Text);
QString EscapeStr(const QString& Text);
QString UnescapeStr(const QString& Text);
// Fields of one CSV line. A field that begins with a double quote runs to its
// closing quote (doubled quotes inside stand for one) and may hold the
// separator; text after the closing quote up to the separator is dropped.
// A separator at the end of the line adds no field. Fields are unescaped.
QStringList SplitCsvLine(const QString& Line, QChar Sep);
// One cell as a CSV field: escaped, and quoted when it holds the separator
// or a double quote, so that it reads back as one field.
QString CsvField(const QString& Text, QChar Sep);
QString IncTrailingNumber(const QString& Text);

// ---- file-name pieces (both "\" and "/" separate folders) -------------------------
int LastPathDelimiter(const QString& Path);  // 0-based index, -1 when none
QString ExtractFilePathPart(const QString& Path);   // folder with its trailing delimiter
QString ExtractFileNamePart(const QString& Path);   // name with extension
QString ExtractFileExtPart(const QString& Path);    // from the last "." of the name, "" when none
QString ExtractFileNameNoExt(const QString& FileName);
QString ReplaceFileName(const QString& Path, const QString& NewBaseName);

// ---- number formatting -------------------------------------------------------------------
// Format kinds.
enum : uint8_t { fkEngineering = 0, fkExponent = 1, fkFixed = 2, fkSI = 3 };

int EngExponent(double Value);
int EngExponentHyst(bool& State, double Value);
QString StripTrailingZeros(const QString& Text);
QString StripTrailingZerosW(const QString& Text);
QString GetSIPrefix(double Value);

QString FloatToStrFmt(int Width, int Digits, uint8_t Kind, double Value, bool Strip);
QString FloatToStrFmtScale(int Width, int Digits, uint8_t Kind, double Value, double Ref, bool Strip);

QString FloatToSIStrW(int Width, int Digits, bool Strip, double Value, double Ref,
                      bool UseHysteresis, bool& State);
QString FloatToSIStrWDef(int Width, int Digits, bool Strip, double Value, double Ref = 1.0);

QString FloatToResStr(int Width, uint8_t Kind, bool Strip, double Value, double RelAccuracy,
                      double Resolution, bool UseHysteresis, bool& State);
QString FloatToResStrHyst(int Width, uint8_t Kind, bool Strip, double Value, double RelAccuracy,
                          double Resolution, bool& State);
QString FloatToResStrW(int Width, uint8_t Kind, bool Strip, double Value, double RelAccuracy,
                       double Resolution);
QString FloatToSIStrRes(int Width, bool Strip, double Value, double RelAccuracy, double Resolution,
                        bool UseHysteresis, bool& State);

QString FloatToUnitStr(const QString& Unit, int Width, int Digits, double Value, bool WithUnit,
                       bool NoPrefix, double Ref, bool Strip);
QString FloatToUnitStrW(const QString& Unit, int Width, int Digits, double Value, bool WithUnit,
                        bool NoPrefix, bool Strip);

} // namespace jx::foundation
