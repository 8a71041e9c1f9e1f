// The setup page's "DUT Info" tab: the test object's fields, the test information and the notes.
#include "app/JXSetupLocal.h"

namespace jx::app {

namespace {

// The test object's text fields: the edit, its caption, the section of its
// entry list, the name in its hint, its group, and the element of
// "DUTGeneral" it is stored in. The tab is built and the document bound
// from this one table.
struct TDUTFieldDef {
    // A pointer to member, not to a widget: the table can be constant and exist before any edit
    // does, and each use resolves it with this->*.
    TAscEdit* TJXSetupFrame::*Field;
    const char* Name;
    const char* Label;
    // Operator and Supervisor give the same section, so the two edits share one entry list.
    const char* Section;
    const char* HintLabel;
    bool TestInfo; // in " Test Information ", else in the DUT group
    // The key under which the value is stored, independent of the widget's name: edJobNo is kept
    // in "Job". Changing it would lose the match with documents already stored.
    const char* Element;
};

// The order of the rows is the order on screen within each group: eight fields go to the DUT
// group, the last three to the test information.
const TDUTFieldDef DUTFieldTable[] = {
    {&TJXSetupFrame::edType, "edType", "Type", "frJXSetupX.edType", "Type", false, "Type"},
    {&TJXSetupFrame::edBuilt, "edBuilt", "Built", "frJXSetupX.edBuilt", "Built", false, "Built"},
    {&TJXSetupFrame::edSerialNo, "edSerialNo", "Serial No.", "frJXSetupX.edSerialNo", "Serial No.", false, "SerialNo"},
    {&TJXSetupFrame::edManufacturer, "edManufacturer", "Manufacturer", "edManufacturer", "Manufacturer", false,
     "Manufacturer"},
    {&TJXSetupFrame::edDescription, "edDescription", "Description", "frJXSetupX.edDescription", "Description", false,
     "Description"},
    {&TJXSetupFrame::edUser, "edUser", "User", "frJXSetupX.edUser", "User", false, "User"},
    {&TJXSetupFrame::edLocation, "edLocation", "Location", "frJXSetupX.edLocation", "Location", false, "Location"},
    {&TJXSetupFrame::edInventoryNo, "edInventoryNo", "Inventory No.", "frJXSetupX.edInventoryNo", "Inventory No.",
     false, "InventoryNo"},
    {&TJXSetupFrame::edOperator, "edOperator", "Operator", "frJXSetupX.Operator", "Operator", true, "Operator"},
    {&TJXSetupFrame::edSupervisor, "edSupervisor", "Supervisor", "frJXSetupX.Operator", "SuperVisor", true,
     "Supervisor"},
    {&TJXSetupFrame::edJobNo, "edJobNo", "Job #", "frJXSetupX.edJobNo", "Job#", true, "Job"},
};

} // namespace

// Pairs each edit with its element name, in table order. It copies the pointers as they are now,
// so it must be called after BuildTabDUTInfo has created the edits. The names are string literals
// and outlive the returned vector.
std::vector<std::pair<TAscEdit*, const char*>> TJXSetupFrame::DUTFields() const
{
    std::vector<std::pair<TAscEdit*, const char*>> R;
    R.reserve(std::size(DUTFieldTable));
    for (const TDUTFieldDef& D : DUTFieldTable)
        R.emplace_back(this->*D.Field, D.Element);
    return R;
}

// Creates one edit per table row, stores it in its member and places it in the group the row
// names; the notes and the mandatory hint follow outside the table.
void TJXSetupFrame::BuildTabDUTInfo()
{
    auto* L = new QGridLayout(tbEUTInfo);
    gbDUT = Group(tbEUTInfo, "gbDUT", " Device Under Test (DUT) Information ");
    gbTestInfo = Group(tbEUTInfo, "gbTestInfo", " Test Information ");
    gbNotes = Group(tbEUTInfo, "gbNotes", " Notes ");
    auto* GD = new QGridLayout(gbDUT);
    auto* GT = new QGridLayout(gbTestInfo);
    // Each group counts its own rows: Operator is the ninth table entry but lands in row 0 of its
    // group.
    int RowD = 0, RowT = 0;
    for (const TDUTFieldDef& D : DUTFieldTable) {
        QGroupBox* Box = D.TestInfo ? gbTestInfo : gbDUT;
        auto* E = new TAscEdit(Box);
        E->setObjectName(QString::fromLatin1(D.Name));
        E->SetSectionName(QString::fromLatin1(D.Section));
        E->SetInsertMode(jx::touchui::imAskBeforeInsert);
        const QString Hint = QStringLiteral("Please Enter Text for \"%1\"").arg(QString::fromLatin1(D.HintLabel));
        E->OnChange = [this](TAscEdit* S) { DoChangeFields(S); };
        // The member must be set before the comparisons below, which recognise edLocation,
        // edSerialNo and edOperator by comparing E with these members.
        this->*D.Field = E;
        QLabel* Lb = new QLabel(QString::fromLatin1(D.Label), Box);
        // InPanel makes the panel the edit's new parent and names it after the edit: "edType"
        // gives "pnType". The grid therefore takes Pn, not E.
        QWidget* Pn = InPanel(Box, E);
        if (E == edLocation)
            Pn->setToolTip(Hint);
        else
            E->setToolTip(Hint);
        // Only the serial number and the operator get a star. Their captions and stars are also
        // kept in members, so the page can reach them later; the other captions stay local.
        QLabel* Star = nullptr;
        if (E == edSerialNo) {
            lbSrNr = Lb;
            lbSrNr->setObjectName(QStringLiteral("lbSrNr"));
            Star = lbSrNrStar = Label(Box, "lbSrNrStar", QStringLiteral("*"));
        } else if (E == edOperator) {
            lbOp = Lb;
            lbOp->setObjectName(QStringLiteral("lbOp"));
            Star = lbOpStar = Label(Box, "lbOpStar", QStringLiteral("*"));
        }
        QGridLayout* G = D.TestInfo ? GT : GD;
        int& Row = D.TestInfo ? RowT : RowD;
        if (Star) {
            RedStar(Star);
            G->addWidget(Star, Row, 0);
        }
        // Captions start in column 1 whether or not there is a star, so they line up and column 0
        // stays empty for optional fields.
        G->addWidget(Lb, Row, 1);
        G->addWidget(Pn, Row, 2);
        ++Row;
    }
    edNotes = new TAscMemo(gbNotes);
    edNotes->setObjectName(QStringLiteral("edNotes"));
    auto* GN = new QVBoxLayout(gbNotes);
    GN->addWidget(InPanel(gbNotes, edNotes));
    lbMandatory = Label(tbEUTInfo, "lbMandatory",
                        QStringLiteral("The information preceeded by an asteriks (*) is mandatory"));
    RedText(lbMandatory, false, 11);
    // The DUT group fills the left column over two rows, with the test information above the notes
    // on the right and the hint below both columns.
    L->addWidget(gbDUT, 0, 0, 2, 1);
    L->addWidget(gbTestInfo, 0, 1);
    L->addWidget(gbNotes, 1, 1);
    L->addWidget(lbMandatory, 2, 0, 1, 2);
}

} // namespace jx::app
