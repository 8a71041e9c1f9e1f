// The script source written from the rows' instruction texts.
#include "sequence/JXRowScript.h"

#include <QStringList>
#include <gtest/gtest.h>

using jx::sequence::BuildRowScriptSource;

namespace {

const QStringList Head{"program JXSequence;", ""};
const QStringList Tail{"begin", "end."};

} // namespace

TEST(JXRowScript, CellsToSource)
{
    const struct {
        QStringList Rows;
        QStringList Body;
        QList<int> Missing;
    } Cases[] = {
        {{}, {}, {}},
        {{"Connect HV\r\n#AutoRange=1", ""}, {}, {}},
        {{"", "", "#BEFORE\r\nbegin ShowMessage('x'); end;\r\n#END"},
         {"procedure Line_3_Before;", "begin ShowMessage('x'); end;", ""},
         {}},
        // Any case, text after the marker on the same line, blank lines dropped.
        {{"#after begin\n\n  ShowMessage('a');\nend;\n#end"},
         {"procedure Line_1_After;", "begin", "  ShowMessage('a');", "end;", ""},
         {}},
        {{"#GLOBAL\nvar n: integer;\n#END\n#BEFORE\nbegin n := 1; end;\n#END"},
         {"var n: integer;", "", "procedure Line_1_Before;", "begin n := 1; end;", ""},
         {}},
        // A block ended by another marker: the row's rest is dropped, the next row goes on.
        {{"#BEFORE\nbegin end;\n#AFTER\nbegin end;\n#END", "#AFTER\nbegin end;\n#END"},
         {"procedure Line_1_Before;", "begin end;", "procedure Line_2_After;", "begin end;", ""},
         {1}},
        {{"#BEFORE\nbegin end;"}, {"procedure Line_1_Before;", "begin end;"}, {1}},
    };
    for (const auto& C : Cases) {
        QList<int> Missing;
        EXPECT_EQ(BuildRowScriptSource(C.Rows, &Missing), Head + C.Body + Tail) << C.Rows.join("|").toStdString();
        EXPECT_EQ(Missing, C.Missing) << C.Rows.join("|").toStdString();
    }
}
