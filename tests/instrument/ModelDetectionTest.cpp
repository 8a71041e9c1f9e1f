// Command-line switches and model detection.
#include "tests/instrument/InstrumentFixture.h"
#include "instrument/JX61xxDevices.h"

namespace jx::instrument::test {

// Checks how command-line arguments become a model code, type flags, display names, a voltage
// limit and a device type. The parameterised test builds a module from each row's arguments and
// compares the derived values; the plain tests change the model through SetJXModel, which looks an
// entry's text up in the model list, or construct the module with different version options. The
// rows initialise this struct by position, so a field added or moved here has to be matched in
// every row of the suite.
struct TArgCase {
    QStringList Args;
    uint16_t Model;
    bool Sim;
    bool Zavra, Is6125, Is6105, Is6085, Oil;
    const char* RegStr;
    const char* ModelStr;
    const char* Name;
    double MaxVoltage;
    TFWInstrType Type;
};

// The TEST_F cases below share this fixture but have no row, so they must not call GetParam, which
// is valid only inside TEST_P.
class ModelDetection : public TInstrumentFixture, public ::testing::WithParamInterface<TArgCase> {};

TEST_P(ModelDetection, SwitchesSelectModelFlagsAndNames)
{
    const TArgCase& C = GetParam();
    TFWGlobal& G = Create(C.Args);
    EXPECT_EQ(G.Config().JXModel(), C.Model);
    EXPECT_EQ(G.Sim().Simulation(), C.Sim);
    EXPECT_EQ(G.IsZavra(), C.Zavra);
    EXPECT_EQ(G.Is6125(), C.Is6125);
    EXPECT_EQ(G.Is6105(), C.Is6105);
    EXPECT_EQ(G.Is6085(), C.Is6085);
    EXPECT_EQ(G.IsOilTester(), C.Oil);
    EXPECT_EQ(G.Config().JXModelRegStr(), C.RegStr);
    EXPECT_EQ(G.Config().JXModelStr(), C.ModelStr);
    EXPECT_EQ(FWUnit().InstrumentName, C.Name);
    EXPECT_EQ(G.Source().GetMaxSystemACVoltage(), C.MaxVoltage);
    EXPECT_EQ(G.Device()->InstrumentType(), C.Type);
    EXPECT_EQ(G.Main().UserMode(), usrNormal);
}

// Without a model switch the model is 6107, and unrecognised arguments leave it so. Switches match
// in either case, and the later of two model switches wins: /6125 followed by /6085 gives 6085.
// /OFFICE turns the simulation on just as /SIM does. Codes 6105, 6106 and 6107 share the Is6105
// flag, and 6146 shares the device type of 6145.
INSTANTIATE_TEST_SUITE_P(
    Switches, ModelDetection,
    ::testing::Values(
        TArgCase{{"/SIM"}, 6107, true, false, false, true, false, false, "6105a Lan", "6107", "6105a", 15000, it6105a},
        TArgCase{{"/sim", "/6125"}, 6125, true, false, true, false, false, false, "6125", "6125", "6125", 15000, it6125},
        TArgCase{{"/OFFICE", "/6105a"}, 6106, true, false, false, true, false, false, "6105a", "6106", "6105a", 15000,
                 it6105a},
        TArgCase{{"/SIM", "/6145"}, 6145, true, true, false, false, false, false, "Zavra 6145 G(15 kV)", "6145G",
                 "Zavra 6145 G(15 kV)", 15000, it6145},
        TArgCase{{"/SIM", "/6146"}, 6146, true, true, false, false, false, false, "Zavra 6146 G(15 kV)", "6146G",
                 "Zavra 6146 G(15 kV)", 15000, it6145},
        TArgCase{{"/SIM", "/6105"}, 6105, true, false, false, true, false, false, "6105", "6105", "6105", 15000, it6105},
        TArgCase{{"/SIM", "/6085"}, 6085, true, false, false, false, true, false, "6085", "6085", "VKD 6085", 15000,
                 it6085},
        TArgCase{{"/SIM", "/6115"}, 6115, true, false, false, false, false, true, "6115", "6115", "6115", 2500, it6115},
        TArgCase{{"/SIM", "/6125", "/6085"}, 6085, true, false, false, false, true, false, "6085", "6085", "VKD 6085",
                 15000, it6085},
        TArgCase{{"/SIM", "unknown", "/x"}, 6107, true, false, false, true, false, false, "6105a Lan", "6107", "6105a",
                 15000, it6105a}));

TEST_F(ModelDetection, IndependentSwitches)
{
    TFWGlobal& G = Create({"/SIM", "/expert", "/NOCAL", "/DBG", "/LNG"});
    EXPECT_TRUE(G.Config().ExpertMode());
    EXPECT_EQ(G.Main().UserMode(), usrExpert);
    EXPECT_TRUE(G.Config().NoCalibration());
    EXPECT_TRUE(G.Config().DebugWindow());
    EXPECT_TRUE(G.Config().LanguageBuildMode());
    // No model switch is given, so the title starts with the name for 6107. Only the prefix is
    // compared, which leaves the build text free to change.
    EXPECT_TRUE(FWUnit().InstrumentTitle.startsWith("6105a -  Build "));
    // "/NOCAL" and "/SIM" are one chain: one argument selects one of them.
    EXPECT_TRUE(G.Sim().Simulation());
}

TEST_F(ModelDetection, ModelListEntriesAndCodes)
{
    TFWGlobal& G = Create({"/SIM"});
    ASSERT_EQ(G.Main().JXModelList().size(), 13);
    // Thirteen rows cover the thirteen list entries and the last one matches none. Several entries
    // share a code, as the three for 6145 do, and one row is in lower case to show that the lookup
    // ignores case.
    const struct {
        const char* Entry;
        uint16_t Code;
    } Cases[] = {{"Zavra 6145 G(15 kV)", 6145}, {"Zavra 6145 T(12 kV)", 6145}, {"Zavra 6145 (12 kV)", 6145},
                 {"Zavra 6146 G(15 kV)", 6146}, {"zavra 6146 t(12 kv)", 6146}, {"Zavra 6146 (12 kV)", 6146},
                 {"6105", 6105},                {"6105a", 6106},               {"6105a Lan", 6107},
                 {"6125", 6125},                {"6125 Lan", 6126},            {"6085", 6085},
                 {"6115", 6115},                {"unknown", 0}};
    for (const auto& C : Cases) {
        // The marker shows whether the lookup wrote the name: a failed one sets the code to 0 but
        // must leave this text standing.
        G.Config().SetJXModelStr("before");
        G.Config().SetJXModel(C.Entry, G.Main().JXModelList());
        EXPECT_EQ(G.Config().JXModel(), C.Code) << C.Entry;
        if (C.Code)
            EXPECT_EQ(G.Config().JXModelStr().compare(C.Entry, Qt::CaseInsensitive), 0) << C.Entry;
        else
            EXPECT_EQ(G.Config().JXModelStr(), "before");
    }
    // Code to name and back: where several entries share a code, whichever name comes back must
    // still lead to the same code.
    for (uint16_t Code : {6145, 6146, 6105, 6106, 6107, 6125, 6126, 6085, 6115}) {
        G.Config().SetJXModel(G.Config().GetModelStr(Code), G.Main().JXModelList());
        EXPECT_EQ(G.Config().JXModel(), Code);
    }
    EXPECT_EQ(G.Config().GetModelStr(0), "");
    EXPECT_EQ(G.Config().GetModelStr(1234), "");
}

TEST_F(ModelDetection, ZavraTypeTEntryNamesTheInstrument)
{
    TFWGlobal& G = Create({"/SIM", "/6145"});
    // G and T entries both have code 6145, so the drop from 15000 V to 12000 V has to come from
    // the names set here, not from the code.
    G.Config().SetJXModel("Zavra 6145 T(12 kV)", G.Main().JXModelList());
    G.Config().SetJXModelRegStr("Zavra 6145 T(12 kV)");
    EXPECT_EQ(G.Source().GetMaxSystemACVoltage(), 12000);
}

TEST_F(ModelDetection, SoftwareVersionFallsBackToTheFileVersion)
{
    // The module is constructed directly in the loop because the version options have to vary, so
    // the unit's data is set up here first.
    InitFWUnit(ProgramFile(), AppDataRoot, 1);
    for (auto [Product, Expected] : {std::pair{"1.0.0.0", "2.3.4.5"}, std::pair{"  ", "2.3.4.5"},
                                     std::pair{"3.1", "3.1"}}) {
        TFWGlobalOptions O;
        O.Arguments = {"/SIM"};
        O.DocumentsFolder = DocsDir;
        O.StartTimers = false;
        O.FileVersion = "2.3.4.5";
        O.ProductVersion = Product;
        TFWGlobal G(O);
        EXPECT_EQ(G.Config().SWVersion(), Expected);
    }
}

} // namespace jx::instrument::test
