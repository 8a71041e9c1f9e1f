#pragma once
// Checks that a translated format string takes the same arguments as its
// original, so that a translation can never make Format() fail or read an
// argument of the wrong type.
#include <QMap>
#include <QString>

namespace jx::foundation {

// Kind of argument a placeholder reads.
enum TFormatArgClass : char {
    fcInteger = 'i', // d u x, and "*" for index, width or precision
    fcFloat = 'f',   // e f g n m
    fcString = 's',  // s
    fcPointer = 'p', // p
};

// The arguments the Delphi format specifiers of Fmt read: argument index ->
// kind ("%%" reads nothing). Valid (when given) becomes false when Fmt holds
// a "%" that starts no valid specifier, or one argument is read as two kinds.
QMap<int, TFormatArgClass> FormatArgumentClasses(const QString& Fmt, bool* Valid = nullptr);

// True when Translated may replace Original as a format string:
// - Original with placeholders: Translated reads exactly the same arguments
//   with the same kinds (reordering through explicit indexes "%1:s" is
//   allowed), holds no broken specifier and formats without error;
// - Original without placeholders: Translated has none either (a lone "%"
//   stays allowed, as in "Voltage [%]");
// - Original with a lone "%" besides placeholders: the same arguments.
bool SameFormatArguments(const QString& Original, const QString& Translated);

} // namespace jx::foundation
