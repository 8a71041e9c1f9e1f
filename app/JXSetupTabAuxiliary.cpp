// The setup page's "Auxiliary" tab: seven free title and text pairs of the document.
#include "app/JXSetupLocal.h"

namespace jx::app {

void TJXSetupFrame::BuildTabAuxiliary()
{
    auto* L = new QGridLayout(tbAuxiliary);
    for (int i = 0; i < 7; ++i) {
        edAuxTitle[i] = new TAscEdit(tbAuxiliary);
        edAuxTitle[i]->setObjectName(QStringLiteral("edAuxTitle%1").arg(i + 1));
        edAuxTitle[i]->setText(QStringLiteral("AuxiliaryTitle"));
        edAuxTitle[i]->SetSectionName(QStringLiteral("frJXSetup.edAuxTitle%1").arg(i + 1));
        edAuxText[i] = new TAscEdit(tbAuxiliary);
        edAuxText[i]->setObjectName(QStringLiteral("edAuxText%1").arg(i + 1));
        edAuxText[i]->setToolTip(QStringLiteral("Please Enter Text"));
        // Empty pairs say what belongs into them.
        edAuxTitle[i]->setPlaceholderText(QStringLiteral("Auxiliary Title"));
        edAuxText[i]->setPlaceholderText(QStringLiteral("Please Enter Text"));
        edAuxText[i]->SetSectionName(QStringLiteral("frJXSetup.edAuxText%1").arg(i + 1));
        L->addWidget(InPanel(tbAuxiliary, edAuxTitle[i]), i, 0);
        L->addWidget(InPanel(tbAuxiliary, edAuxText[i]), i, 1);
    }
}

} // namespace jx::app
