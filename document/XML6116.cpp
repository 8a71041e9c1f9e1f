#include "document/XML6116.h"

namespace jx::document {

TXMLGridType TXML6116Type::CellParams() const
{
    throw EIntfCastError("Interface not supported: CellParams");
}

} // namespace jx::document
