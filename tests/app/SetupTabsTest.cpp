// The tabs of the setup page as built: the test object's fields sit in
// their groups and each one keeps its own element of the document.
#include "app/JXSetup.h"
#include "tests/app/SetupFixture.h"
#include "touchui/AscEdit.h"

#include <QGroupBox>
#include <pugixml.hpp>

using namespace jx::app;
using namespace jx::apptest;

namespace {

using SetupTabs = TSetupFixture;

// Every field of the "DUT Info" tab is stored in, and read back from, its
// element of "DUTGeneral"; a field wired to another's element shows here.
TEST_F(SetupTabs, TestObjectFieldsKeepTheirDocumentElements)
{
    StartOn({"/SIM"});
    const struct {
        const char* Field;
        const char* Group;
        const char* Element;
    } Cases[] = {
        {"edType", "gbDUT", "Type"},
        {"edBuilt", "gbDUT", "Built"},
        {"edSerialNo", "gbDUT", "SerialNo"},
        {"edManufacturer", "gbDUT", "Manufacturer"},
        {"edDescription", "gbDUT", "Description"},
        {"edUser", "gbDUT", "User"},
        {"edLocation", "gbDUT", "Location"},
        {"edInventoryNo", "gbDUT", "InventoryNo"},
        {"edOperator", "gbTestInfo", "Operator"},
        {"edSupervisor", "gbTestInfo", "Supervisor"},
        {"edJobNo", "gbTestInfo", "Job"},
    };
    pugi::xml_node G = Program->Document()->DUTGeneral().Node();
    auto Field = [this](const char* AGroup, const char* AName) -> jx::touchui::TAscEdit* {
        auto* Box = S().tbEUTInfo->findChild<QGroupBox*>(QString::fromLatin1(AGroup));
        return Box ? Box->findChild<jx::touchui::TAscEdit*>(QString::fromLatin1(AName)) : nullptr;
    };
    for (const auto& C : Cases) {
        auto* E = Field(C.Group, C.Field);
        ASSERT_NE(E, nullptr) << C.Field;
        E->setText(QStringLiteral("field %1").arg(QString::fromLatin1(C.Element)));
    }
    S().FieldsToData(nullptr);
    for (const auto& C : Cases)
        EXPECT_STREQ(G.child(C.Element).attribute("Value").value(), ("field " + std::string(C.Element)).c_str())
            << C.Field;

    for (const auto& C : Cases)
        G.child(C.Element).attribute("Value").set_value(("doc " + std::string(C.Element)).c_str());
    S().DataToFields(false);
    for (const auto& C : Cases)
        EXPECT_EQ(Field(C.Group, C.Field)->text(), QStringLiteral("doc %1").arg(QString::fromLatin1(C.Element)))
            << C.Field;
}

} // namespace
