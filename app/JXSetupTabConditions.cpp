// The setup page's "Conditions" tab: the insulation tree, the temperatures and the humidity.
#include "app/JXSetupLocal.h"

namespace jx::app {

// Builds the insulation tree, the correction table, the edits and the unit button, then wires them
// to the page's handlers and places them in one grid. The oil temperature leads to
// CalcTempCorrFact, while the ambient temperature and the humidity only report a changed field
// through DoChangeFields. A new tree selection reaches tvTempCorrChange only while FTreeHandlerOn
// is set.
void TJXSetupFrame::BuildTabConditions()
{
    auto* L = new QGridLayout(tbCondition);
    tvTempCorr = new QTreeWidget(tbCondition);
    tvTempCorr->setObjectName(QStringLiteral("tvTempCorr"));
    tvTempCorr->setHeaderHidden(true);
    tvTempCorr->setIndentation(35);
    tvTempCorr->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgTempTable = new QTableWidget(3, 1, tbCondition);
    sgTempTable->setObjectName(QStringLiteral("sgTempTable"));
    sgTempTable->horizontalHeader()->hide();
    sgTempTable->verticalHeader()->hide();
    // The cells fill their box instead of a small grid in its corner; a
    // column is never narrower than its widest text (ShowDisplayGrid): where
    // the box is too narrow for all of them, the table scrolls sideways.
    sgTempTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The three rows share the whole height, so the vertical scroll bar can stay off below.
    sgTempTable->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    sgTempTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgTempTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sgTempTable->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    sgTempTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgTempTable->setFocusPolicy(Qt::NoFocus);
    sgTempTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
    lbInsulation = Label(tbCondition, "lbInsulation", QStringLiteral("not defined"));
    lbCorrFact = Label(tbCondition, "lbCorrFact", QStringLiteral("1.00"));
    // A label does not paint its own background by default; without this a background colour in
    // its palette would not show.
    lbCorrFact->setAutoFillBackground(true);
    // The factor stands off the edge of its coloured field like the values of the edits.
    lbCorrFact->setIndent(6);
    lbCorrFact->setMinimumHeight(26);
    lbTemp = Label(tbCondition, "lbTemp", QStringLiteral("Temperature"));
    lbTempStar = Label(tbCondition, "lbTempStar", QStringLiteral("*"));
    RedStar(lbTempStar);
    lbTempMand = Label(tbCondition, "lbTempMand",
                       QStringLiteral("The information preceeded by an asteriks (*) is mandatory"));
    RedText(lbTempMand, false, 11);
    // The limits are plain numbers in the unit given beside them, here -15.0 to 100.0 °C with one
    // decimal.
    edInsulationTemp = NumEdit(tbCondition, "edInsulationTemp", "Oil temp.", DegC, 6, 1, -15.0, 100.0);
    edAmbientTemp = NumEdit(tbCondition, "edAmbientTemp", "Ambient temp.", DegC, 6, 1, -15.0, 100.0);
    edHumidity = NumEdit(tbCondition, "edHumidity", "Humidity", QStringLiteral("% r.h."), 6, 0, 0, 100);
    edInsulationTemp->OnChange = [this](TNumEdit* S) { CalcTempCorrFact(S); };
    edInsulationTemp->OnClick = [this](TNumEdit* S) { CalcTempCorrFact(S); };
    edAmbientTemp->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
    edHumidity->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
    // The order of the captions fixes the state numbers: 0 is Celsius, 1 is Fahrenheit. With two
    // states, Choice also turns on the popup over 0 to 1.
    bnTempUnit = Choice(tbCondition, "bnTempUnit", {"Celsius      \u00b0C", "Fahrenheit \u00b0F"});
    bnTempUnit->OnClick = [this](TPanelButton*) { bnTempUnitClick(); };
    // Qt emits this signal for selections made by code too. The flag is read at each signal, so
    // code that clears it can change the current item without running tvTempCorrChange.
    connect(tvTempCorr, &QTreeWidget::currentItemChanged, this, [this] {
        if (FTreeHandlerOn)
            tvTempCorrChange(tvTempCorr);
    });
    // The tree takes column 0 over rows 0 to 5. To its right, column 1 holds the star, column 2
    // the captions and column 3 the fields.
    L->addWidget(tvTempCorr, 0, 0, 6, 1);
    L->addWidget(lbInsulation, 0, 1, 1, 3);
    L->addWidget(sgTempTable, 1, 1, 1, 3);
    L->addWidget(lbTempStar, 2, 1);
    L->addWidget(lbTemp, 2, 2);
    L->addWidget(InPanel(tbCondition, edInsulationTemp), 2, 3);
    L->addWidget(Label(tbCondition, "lbK", QStringLiteral("K")), 3, 2);
    L->addWidget(lbCorrFact, 3, 3);
    // The caption is read from the edit, so the edit must already exist with its label set.
    L->addWidget(Label(tbCondition, "lbAmbientTemp", edAmbientTemp->LabelStr()), 4, 2);
    L->addWidget(InPanel(tbCondition, edAmbientTemp), 4, 3);
    L->addWidget(Label(tbCondition, "lbHumidity", edHumidity->LabelStr()), 5, 2);
    L->addWidget(InPanel(tbCondition, edHumidity), 5, 3);
    L->addWidget(bnTempUnit, 6, 3);
    L->addWidget(lbTempMand, 7, 0, 1, 4);
}

} // namespace jx::app
