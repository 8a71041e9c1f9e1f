#pragma once
// The script source of a test sequence: the "#BEFORE", "#AFTER" and
// "#GLOBAL" blocks of every row's instruction text become procedures
// "Line_<row>_Before" / "Line_<row>_After" and global declarations of one
// program "JXSequence" with an empty main block.
#include <QList>
#include <QString>
#include <QStringList>

namespace jx::sequence {

// Name of a row procedure ("Line_%d_Before" / "Line_%d_After").
QString RowProcName(int ARow, bool AAfter);

// The source lines. ARowTexts[i] is the unescaped instruction text of data
// row i + 1. Rows with a block that does not end with "#END" are listed in
// AEndMissing (their remaining blocks are dropped).
QStringList BuildRowScriptSource(const QStringList& ARowTexts, QList<int>* AEndMissing = nullptr);

} // namespace jx::sequence
