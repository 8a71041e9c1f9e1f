#pragma once
// Stand-in for the test-connection names of the message catalogue
// (SConnectionStrings), which the limits look connections up in. Replaced by
// the catalogue's translated list once it exists.
#include <QStringList>

namespace jx::document {

inline const QStringList& ConnectionStrings()
{
    static const QStringList list = {"UST A", "UST B", "UST A&B", "GST A&B", "GSTg A", "GSTg B", "GSTg A&B"};
    return list;
}

} // namespace jx::document
