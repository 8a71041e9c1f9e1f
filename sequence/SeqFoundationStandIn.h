#pragma once
// STAND-IN: the foundation string helpers the script needs (BaseToIntA,
// DelLeadingBlanksA, IntToStrRight, upper-casing of 8-bit text) until the
// foundation library provides them; every caller goes through this header
// so that switching over is one edit here.
#include <QByteArray>
#include <cstdint>

namespace jx::sequence::standin {

// Digits of Text in Base to a 32-bit integer; ErrPos is the 1-based position
// of the first invalid digit, 0 when all are valid.
int32_t BaseToIntA(const QByteArray& Text, int Base, int& ErrPos);
// Deletes the leading blanks (code 32 only) in place.
void DelLeadingBlanksA(QByteArray& S);
// Decimal text of Value, left-padded with blanks to Width (never cut).
QByteArray IntToStrRight(int32_t Value, int Width);
// a..z and the seven fixed code-page letters upper-cased (8-bit text).
QByteArray UpCaseStrA(const QByteArray& S);

} // namespace jx::sequence::standin
