// The setup page's "XML" tab: the document as text (not shown in the normal user mode).
#include "app/JXSetupLocal.h"

namespace jx::app {

void TJXSetupFrame::BuildTabXML()
{
    mmXML = new QPlainTextEdit(tbXML);
    mmXML->setObjectName(QStringLiteral("mmXML"));
    mmXML->setReadOnly(true);
    (new QVBoxLayout(tbXML))->addWidget(mmXML);
}

void TJXSetupFrame::ShowXML()
{
    if (Doc() && !tbXML->isHidden())
        mmXML->setPlainText(Doc()->XMLFormat());
}

} // namespace jx::app
