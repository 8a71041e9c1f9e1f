#pragma once
// The error codes of the script compiler, the scanner and the code loader,
// with their texts. The numbers are those the compiler has always reported
// (the error file and the operator see them); a code without a text shows
// an empty one.
#include <QByteArray>
#include <QString>

namespace jx::sequence {

enum TSeqError : int {
    seNone = 0,
    seUnknownIdentifier = 1,
    seLeftParenExpected = 2,
    seExpressionError = 3,
    seSemicolonExpected = 5,
    seDoExpected = 6,
    seNumberExpected = 7,
    seAssignExpected = 9,
    sePointExpected = 10,
    seNoAssignment = 11,
    seBeginExpected = 12,
    seReadVariableNotAllowed = 13,
    seUnexpectedEnd = 14,
    seEndExpected = 15,
    seUntilExpected = 16,
    seTypeNotExpected = 17,
    seParameterExpected = 18,
    seIdentifierExpected = 19,
    seEqualExpected = 20,
    seTypeExpected = 21,
    seColonExpected = 22,
    seAlreadyDefined = 23,
    seIllegalParameters = 24,
    seIllegalOperation = 25,
    seThenExpected = 26,
    seTypeMismatch = 27,
    seNumberFormat = 30,
    seStringExceedsLine = 31,
    seRightParenExpected = 32,
    seIdentifierTooLong = 35,
    seLinkUnknownName = 40,    // a host routine to link is not in the definition
    seLinkWrongClass = 41,     // a name to link is no host routine
    seVersionMismatch = 42,    // a definition or code file of another version
    seLeftBracketExpected = 44,
    seRightBracketExpected = 45,
    seRangeDotsExpected = 46,
    seBoundsReversed = 47,
    seRangeCheck = 48,
    seToExpected = 49,
    seIndexExpected = 50,
    seVariableExpected = 100,
    seOfExpected = 101,
    seCodeFileMissing = 103,
    seLinkError = 104,         // a damaged, foreign or unbound code file
};

// The text of an error; Name fills the text of seAlreadyDefined.
QString SeqErrorText(int Code, const QByteArray& Name = {});

} // namespace jx::sequence
