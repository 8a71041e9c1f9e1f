// Typed sections: test object, JX setup, turns ratio and liquid cell.
#include "document/QVXML.h"
#include "tests/document/DocTestUtil.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace jx::document;
using namespace jx::document::test;

namespace {

TEST(DUTSections, ReadingCreatesMissingElements)
{
    TQVXML doc;
    EXPECT_EQ(doc.DUTGeneral().Notes().GetValue(), "");
    pugi::xml_node notes = doc.Data().Node().child("DUTGeneral").child("Notes");
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes.attribute("Value"));
    TXMLAuxListType aux = doc.DUTGeneral().AuxTitleList();
    for (int i = 0; i < 7; ++i)
        aux.SetS(i, QString::number(i));
    aux.SetS(7, "x");
    EXPECT_EQ(aux.GetS(6), "6");
    EXPECT_EQ(aux.GetS(7), "");
    EXPECT_FALSE(aux.Node().attribute("S7"));
}

TEST(DUTSections, NewWindingHasInitialValues)
{
    TQVXML doc;
    TXMLDUTTrafoDataType trafo = doc.DUTTrafoData();
    trafo.TrafoConfiguration().SetValue("3ph");
    TXMLWindingType w = trafo.Add();
    EXPECT_EQ(trafo.Count(), 1);
    pugi::xml_node n = w.Node();
    EXPECT_STREQ(n.attribute("Avail").value(), "0");
    EXPECT_STREQ(n.child("NominalPower").attribute("Value").value(), "0 VA");
    EXPECT_STREQ(n.child("NominalCurrent").attribute("Value").value(), " 0 A");
    EXPECT_STREQ(n.child("NominalVoltage").attribute("Value").value(), " 0 V");
    EXPECT_STREQ(n.child("Configuration").attribute("Value").value(), "0");
    EXPECT_STREQ(n.child("Configuration").attribute("ValueStr").value(), "");
    EXPECT_EQ(w.Configuration().GetValueStr(), "D");
    EXPECT_STREQ(n.child("VectorGroup").attribute("Value").value(), "0");
    EXPECT_STREQ(n.child("TapChangerAvailable").attribute("Value").value(), "0");
    for (const char* c : {"NrOfTaps", "NominalTap", "FirstTap"})
        EXPECT_STREQ(n.child("TapChangerData").child(c).attribute("Value").value(), "1") << c;
    std::vector<std::string> order;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        order.push_back(c.name());
    EXPECT_EQ(order, (std::vector<std::string>{"NominalPower", "NominalCurrent", "NominalVoltage", "Configuration",
                                               "VectorGroup", "TapChangerAvailable", "TapChangerData"}));
    TXMLWindingType first = trafo.Insert(0);
    EXPECT_EQ(trafo.Winding(0).Node(), first.Node());
}

TEST(DUTSections, ConfigurationCodes)
{
    TQVXML doc;
    TXMLConfigurationType cfg = doc.DUTTrafoData().Add().Configuration();
    cfg.SetValue(6);
    EXPECT_STREQ(cfg.Node().attribute("ValueStr").value(), "CT");
    struct Case { const char* Stored; const char* Text; };
    for (const Case& c : {Case{"9", "??"}, {"-1", "??"}, {"2", "YN"}, {"7", "?"}}) {
        cfg.Node().attribute("Value").set_value(c.Stored);
        EXPECT_EQ(cfg.GetValueStr(), c.Text) << c.Stored;
    }
    cfg.Node().attribute("Value").set_value("");
    EXPECT_THROW(cfg.GetValue(), EConvertError);
    TXMLWindingType bare(doc.Data().Doc(), doc.Data().Node().append_child("Winding"));
    EXPECT_THROW(bare.GetAvail(), EConvertError);
    EXPECT_THROW(bare.TapChangerData().NrOfTaps().GetValue(), EConvertError);
}

TEST(JXSection, SetupValueKinds)
{
    TQVXML doc;
    TXMLSetupType setup = doc.JX().Setup();
    EXPECT_EQ(setup.SWVersion().GetValue(), "");
    ASSERT_TRUE(setup.Node().child("SWVersion"));
    EXPECT_FALSE(setup.Node().child("SWVersion").attribute("Value"));

    setup.MaxACVoltage().SetValue(12000.5);
    EXPECT_STREQ(setup.Node().child("MaxACVoltage").attribute("Value").value(), "12000.5");
    EXPECT_DOUBLE_EQ(setup.MaxACVoltage().GetValue(), 12000.5);
    EXPECT_THROW(setup.MeasDisplay(3).GetValue(), EConvertError);
    setup.MeasDisplay(3).SetValue(7);
    EXPECT_EQ(setup.MeasDisplay(3).GetValue(), 7);
    EXPECT_TRUE(setup.Node().child("MeasDisplay3"));

    EXPECT_EQ(setup.CurrentComparator().GetMode(), "");
    pugi::xml_node mode = setup.Node().child("CurrentComparator").child("Mode");
    ASSERT_TRUE(mode);
    EXPECT_STREQ(mode.text().get(), "");
    setup.CurrentComparator().SetXEnable(1);
    EXPECT_STREQ(setup.Node().child("CurrentComparator").child("XEnable").text().get(), "1");

    setup.StandardCapacitorValue().SetValue("1E-10");
    setup.StandardCapacitorValue().SetText("100 pF");
    EXPECT_EQ(setup.StandardCapacitorValue().GetText(), "100 pF");
    setup.JPEGFiles().Add().SetValue("T1.jpg");
    setup.JPEGFiles().Add().SetTitle("View 2");
    EXPECT_EQ(setup.JPEGFiles().Count(), 2);
    EXPECT_EQ(setup.JPEGFiles().Items(1).GetTitle(), "View 2");
    setup.JPEGFiles().Clear();
    EXPECT_EQ(setup.JPEGFiles().Count(), 0);
}

TEST(JXSection, OlderGridAndSectionNames)
{
    jx::testsupport::TTempDir dir;
    const QString f = dir.File("names.xml");
    ASSERT_TRUE(WriteBytes(f, Utf16File("<QVOXDoc><JX><JXSetup><SerialNr Value=\"1\"/></JXSetup>"
                                        "<Setup><Grid Name=\"new\"/><TGrid Name=\"old\"/></Setup>"
                                        "<Sequence><TGrid Name=\"seq\"/></Sequence></JX></QVOXDoc>")));
    TQVXML doc;
    ASSERT_TRUE(doc.Load(f));
    EXPECT_EQ(doc.JX().Setup().Grid().GetName(), "old");
    EXPECT_EQ(doc.JX().Sequence().Grid().GetName(), "seq");
    EXPECT_EQ(doc.JX().MeasData().Grid().GetName(), "");
    EXPECT_TRUE(doc.Data().Node().child("JX").child("MeasData").child("Grid"));
    // The older child name keeps its data; the accessor reads Setup.
    EXPECT_EQ(doc.JX().Setup().SerialNr().GetValue(), "");
    EXPECT_EQ(TXMLSetupType(doc.Data().Doc(), doc.Data().Node().child("JX").child("JXSetup")).SerialNr().GetValue(), "1");
}

TEST(JXSection, SequenceSelections)
{
    TQVXML doc;
    TXMLSequenceType seq = doc.JX().Sequence();
    EXPECT_EQ(seq.XSelection().GetValue(), 0);
    seq.YSelection().SetValue(4);
    EXPECT_EQ(seq.YSelection().GetValue(), 4);
    EXPECT_EQ(seq.FieldSelection().GetValue(), "");
    EXPECT_FALSE(seq.Node().child("FieldSelection").attribute("Value"));
    seq.XSelection().Node().attribute("Value").set_value("x");
    EXPECT_THROW(seq.XSelection().GetValue(), EConvertError);
}

TEST(TTRSection, ValuesAndPictures)
{
    TQVXML doc;
    ttr::TXMLSetupType setup = doc.TTR().Setup();
    setup.Standard().SetValue(1);
    EXPECT_EQ(setup.Standard().GetValueStr(), "ANSI / IEEE");
    setup.Standard().SetValue(5);
    EXPECT_EQ(setup.Standard().GetValueStr(), "--");
    EXPECT_EQ(setup.ActMeasWindingH().GetValue(), 0);
    EXPECT_THROW(setup.ActMeasHVTapIdx().GetValue(), EConvertError);

    ttr::TXMLAnalysisType an = doc.TTR().Analysis();
    for (const char* v : {"a.jpg", "b.jpg", "c.jpg"}) {
        an.JPEGFiles().Add().SetValue(v);
        an.GraphSelection().SetValue(1); // other children between the pictures
    }
    EXPECT_EQ(an.JPEGFiles().Count(), 3);
    EXPECT_EQ(an.JPEGFiles().Items(2).GetValue(), "c.jpg");
    TXMLJPEGFilesType fourth = an.JPEGFiles().Add();
    EXPECT_EQ(an.Node().last_child(), fourth.Node());
    EXPECT_EQ(an.JPEGFiles().Count(), 4);
}

TEST(LiquidCellSection, CellParamsHasNoBinding)
{
    TQVXML doc;
    EXPECT_FALSE(doc.Data().Node().child("XML6116"));
    TXML6116Type sec = doc.XML6116();
    EXPECT_TRUE(doc.Data().Node().child("XML6116"));
    EXPECT_THROW(sec.CellParams(), EIntfCastError);
    sec.DCResistivity().Setup().DCVoltage().SetText("500 V");
    EXPECT_EQ(sec.DCResistivity().Setup().DCVoltage().GetText(), "500 V");
}

TEST(ForeignSections, KeptWholeThroughLoadAndSave)
{
    jx::testsupport::TTempDir dir;
    const QString f = dir.File("foreign.xml");
    const QString ttr = "<TTR Version=\"2\"><Setup><Standard Value=\"2\" ValueStr=\"AUSTRALIAN\"/><Unknown A=\"1\">text</Unknown></Setup>"
                        "<Analysis><JPEGFiles Value=\"a\" Title=\"t\"/><XSelection Value=\"1\"/><JPEGFiles Value=\"b\"/></Analysis></TTR>";
    const QString x6116 = "<XML6116 Version=\"1\" Name=\"n\"><CellParams><R C000=\"1\"/></CellParams>"
                          "<DUTInsulation><Material Value=\"oil\"/></DUTInsulation></XML6116>";
    ASSERT_TRUE(WriteBytes(f, Utf16File("<QVOXDoc Version=\"1.1\">" + ttr + x6116 + "</QVOXDoc>")));
    TQVXML doc;
    ASSERT_TRUE(doc.Load(f));
    doc.DUTGeneral().Job().SetValue("j");
    ASSERT_TRUE(doc.Save(f, true, false));
    const QString text = Utf16Text(ReadBytes(f));
    TQVXML again;
    ASSERT_TRUE(again.Load(f));
    auto print = [](pugi::xml_node n) {
        std::ostringstream s;
        n.print(s, "", pugi::format_raw);
        return s.str();
    };
    EXPECT_EQ(print(again.Data().Node().child("TTR")), ttr.toStdString());
    EXPECT_EQ(print(again.Data().Node().child("XML6116")), x6116.toStdString());
    EXPECT_TRUE(text.contains("<DUTGeneral>"));
}

} // namespace
