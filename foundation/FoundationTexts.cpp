#include "foundation/FoundationTexts.h"

#include "foundation/TextTable.h"

namespace jx::foundation {

namespace {

TTextTable<ftCount>& Texts()
{
    static TTextTable<ftCount> T({QStringLiteral("Cannot open Log file: %s.\r\n"),
                                  QStringLiteral("There is another process \"%s\" running\r\nDo you want to kill it?"),
                                  QStringLiteral("Cannot terminate process \"%s\".")});
    return T;
}

} // namespace

QString FoundationText(TFoundationText Id) { return Texts().Get(Id); }
void SetFoundationText(TFoundationText Id, const QString& Text) { Texts().Set(Id, Text); }
void ResetFoundationTexts() { Texts().Reset(); }

} // namespace jx::foundation
