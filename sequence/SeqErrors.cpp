#include "sequence/SeqErrors.h"

namespace jx::sequence {

namespace {

struct TErrorText {
    TSeqError Code;
    const char* Text;
};

// Texts as the operator has always seen them (also their blanks).
constexpr TErrorText Texts[] = {
    {seUnknownIdentifier, "Identifier unknown !"},
    {seLeftParenExpected, "Left Parenthesis expected !"},
    {seExpressionError, "ErrorCount in Expression"},
    {seSemicolonExpected, "Semicolon expected !"},
    {seDoExpected, "<DO> expected !"},
    {seNumberExpected, "Number expected !"},
    {seAssignExpected, "  :=  expected !"},
    {sePointExpected, " Point expected !"},
    {seNoAssignment, " No Assignement allowed !"},
    {seBeginExpected, " begin expected !"},
    {seReadVariableNotAllowed, " Read Variable not allowed here !"},
    {seUnexpectedEnd, " Unexpected End of File !"},
    {seEndExpected, " END expected !"},
    {seUntilExpected, " UNTIL expected !"},
    {seTypeNotExpected, " This Type is not expected !"},
    {seParameterExpected, " Parameter expected !"},
    {seIdentifierExpected, " Identifier expected !"},
    {seEqualExpected, " = expectected !"},
    {seTypeExpected, " Type = [ REAL , INTEGER, BOOLEAN ] expected !"},
    {seColonExpected, " ':' expectected !"},
    {seAlreadyDefined, " Identifer %1 already defined !"},
    {seIllegalParameters, " Internal ErrorCount : Illegal Parameter Definition "},
    {seIllegalOperation, " Illegal Operation"},
    {seThenExpected, " THEN expected !"},
    {seTypeMismatch, " Operation with this Type not possible ! "},
    {seNumberFormat, " Illegal Number Format "},
    {seStringExceedsLine, " AnsiString constant exceeds line"},
    {seRightParenExpected, "Right Parenthesis expected !"},
    {seIdentifierTooLong, " Identbuffer exceeds Length"},
    {seLeftBracketExpected, " [ expected"},
    {seRightBracketExpected, " ] expected"},
    {seRangeDotsExpected, " '..' expected"},
    {seBoundsReversed, "Lower Bound greater then higher Bound"},
    {seRangeCheck, "Range Check error"},
    {seToExpected, "TO expected "},
    {seIndexExpected, "additional Index expected "},
    {seVariableExpected, " Variable expected "},
    {seOfExpected, " OF expected"},
    {seLinkError, " Link Error, Jump Address not defined"},
};

} // namespace

QString SeqErrorText(int Code, const QByteArray& Name)
{
    for (const TErrorText& t : Texts)
        if (t.Code == Code) {
            const QString text = QString::fromLatin1(t.Text);
            return Code == seAlreadyDefined ? text.arg(QString::fromLatin1(Name)) : text;
        }
    return {};
}

} // namespace jx::sequence
