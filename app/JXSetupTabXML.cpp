// The setup page's "XML" tab: the document as text (not shown in the normal user mode).
#include "app/JXSetupLocal.h"

#include <QEvent>

namespace jx::app {

void TJXSetupFrame::BuildTabXML()
{
    new QVBoxLayout(tbXML);
    // The memo comes with the tab's first showing.
    tbXML->installEventFilter(this);
}

QPlainTextEdit* TJXSetupFrame::XMLMemo()
{
    if (mmXML)
        return mmXML;
    tbXML->removeEventFilter(this);
    mmXML = new QPlainTextEdit(tbXML);
    mmXML->setObjectName(QStringLiteral("mmXML"));
    mmXML->setReadOnly(true);
    mmXML->setProperty("Tag", 98); // the document's text, not the language's
    tbXML->layout()->addWidget(mmXML);
    ShowXML();
    return mmXML;
}

bool TJXSetupFrame::eventFilter(QObject* O, QEvent* E)
{
    if (O == tbXML && E->type() == QEvent::Show && !mmXML)
        XMLMemo();
    return QWidget::eventFilter(O, E);
}

void TJXSetupFrame::ShowXML()
{
    if (mmXML && Doc() && !tbXML->isHidden())
        mmXML->setPlainText(Doc()->XMLFormat());
}

} // namespace jx::app
