// The measured-value catalogue: entries, formats, lookups and the display query.
#include "tests/instrument/InstrumentFixture.h"
#include "instrument/JX61xxDevices.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace jx::instrument::test {

using namespace jx::signal;

// Adds a caption lookup and a way to place values straight into the record that the display query
// reads, so a test can choose them without running blocks. Both use Global, so Create has to come
// first.
class MeasCatalogue : public TInstrumentFixture {
protected:
    int Find(const QString& Caption) { return Global->Catalogue().IndexOf(Caption); }
    void SetValues(const std::function<void(TJXResultsExt&)>& F)
    {
        // F runs under the record's own lock, so a reader that takes the lock sees its changes
        // only as a whole.
        std::lock_guard<TJXResultsExt> L(*ReaderRecordOf(Global));
        F(*ReaderRecordOf(Global));
        // A block the cycle judged a measurement of the current state.
        ReaderRecordOf(Global)->MeasState = msMeasurement;
        // The number is taken from the cycle at this moment, which makes the record count as
        // belonging to the current state.
        ReaderRecordOf(Global)->MeasEpoch = Global->Cycle().MeasEpoch();
    }
};

// Kinds may repeat: Cx and Cp (Zx=Cp||Rp) both carry rlTestCapPar and differ here only in their
// print label, so the lookup has to go by caption.
TEST_F(MeasCatalogue, EntriesCarryKindUnitDigitsAndPrintLabel)
{
    TFWGlobal& G = Create({"/SIM"});
    const struct {
        const char16_t* Caption;
        TMeasValues Kind;
        const char16_t* Unit;
        int Frac, Fixed, Ext;
        // Labels are UTF-8 bytes. The one for QF is split before its C, because C is a hex digit
        // and would otherwise be read as part of the escape before it.
        const char* Label;
    } Cases[] = {
        {u"DF (tan δ)", rlTgDelta, u"", 4, 1, 8, "DF (tan \xCE\xB4)"},
        {u"DF % (tan δ)", rlTgDeltaPC, u"%", 2, 1, -1, "DF% (tan )"},
        {u"PF (cos φ)", rlPowerFactor, u"", 4, 0, -1, "PF (cos \xCF\x86)"},
        {u"QF @ 20°C", rlQFAt20, u"", 2, 1, -1, "QF @ 20\xC2\xB0" "C"},
        {u"U rms", rlUEff, u"V", 2, 0, 3, "U rms"},
        {u"Ix rms", rlIEffTest, u"A", 3, 0, -1, ""},
        {u"Frequency", rlFrequency, u"Hz", 2, 0, -1, ""},
        {u"Zx", rlZx, u"V/A", 1, 0, -1, ""},
        {u"Cx", rlTestCapPar, u"F", 2, 0, 3, "Cx"},
        {u"Cp (Zx=Cp||Rp)", rlTestCapPar, u"F", 2, 0, 3, "Test Cx Cap(par)"},
        {u"Rp (Zx=Cp||Rp)", rlTestResPar, u"Ω", 1, 0, -1, ""},
        {u"Reactive Power Q", rlReactivePower, u"VAR", 3, 0, -1, ""},
        {u"Ambient Temperature", rlAmbientTemp, u"", 1, 1, -1, ""},
        {u"Formula", rlFormula, u"", 0, 0, -1, "Formula"},
        {u"Index", rlIndex, u"", 3, 0, -1, ""},
    };
    for (const auto& C : Cases) {
        const QString Caption = QString::fromUtf16(C.Caption);
        const int i = Find(Caption);
        ASSERT_GE(i, 0) << Caption.toStdString();
        const TMeasItem* It = G.Catalogue().Item(i);
        ASSERT_NE(It, nullptr);
        EXPECT_EQ(It->Idx, C.Kind) << Caption.toStdString();
        EXPECT_EQ(It->GetUnit(), QString::fromUtf16(C.Unit)) << Caption.toStdString();
        EXPECT_EQ(It->FracLen, C.Frac) << Caption.toStdString();
        EXPECT_EQ(It->FixedLen != 0, C.Fixed != 0) << Caption.toStdString();
        EXPECT_EQ(It->ExtFracLen, C.Ext) << Caption.toStdString();
        EXPECT_EQ(It->PrintLabel, QString::fromUtf8(C.Label)) << Caption.toStdString();
        EXPECT_EQ(It->NumLen, 0);
    }
    EXPECT_EQ(G.Catalogue().Caption(G.Catalogue().UEffIdx()), "U rms");
    EXPECT_EQ(G.Catalogue().Caption(G.Catalogue().IEffIdx()), "Ix rms");
}

// Counts include the separators. Against the 44 entries of the plain run, /6145 has 3 more, /6085
// has 8 more and /EXPERT has 29 more, two of them separators.
TEST_F(MeasCatalogue, ConditionalEntriesFollowModelAndUserMode)
{
    const struct {
        QStringList Args;
        int Count;
        bool Zavra, VKD, Expert;
    } Cases[] = {{{"/SIM"}, 44, false, false, false},
                 {{"/SIM", "/6145"}, 47, true, false, false},
                 {{"/SIM", "/6085"}, 52, false, true, false},
                 {{"/SIM", "/EXPERT"}, 73, false, false, true}};
    for (const auto& C : Cases) {
        TFWGlobal& G = Create(C.Args);
        SCOPED_TRACE(C.Args.join(' ').toStdString());
        EXPECT_EQ(G.Catalogue().Count(), C.Count);
        EXPECT_EQ(Find("Interferenced Freq.") >= 0, C.Zavra);
        EXPECT_EQ(Find("Connection") >= 0, C.Zavra);
        EXPECT_EQ(Find("Ratio Error %") >= 0, C.VKD);
        EXPECT_EQ(Find("NrOfValids") >= 0, C.Expert);
        if (C.VKD)
            EXPECT_EQ(G.Catalogue().Caption(G.Catalogue().UEffIdx()), "IPX ");
        // The separator has no item.
        int Separators = 0;
        // Only an entry with both an empty caption and no item adds one; a caption without an item
        // would not count.
        for (int i = 0; i < G.Catalogue().Count(); ++i)
            Separators += G.Catalogue().Caption(i).isEmpty() && !G.Catalogue().Item(i);
        EXPECT_EQ(Separators, C.Expert ? 3 : 1);
    }
}

TEST_F(MeasCatalogue, LookupIgnoresBlanksAndCase)
{
    TFWGlobal& G = Create({"/SIM"});
    EXPECT_EQ(Find("Urms"), Find("U rms"));
    EXPECT_EQ(Find("u RMS"), Find("U rms"));
    EXPECT_EQ(Find("no such value"), -1);
    // Separators have an empty caption, yet an empty query must not land on one.
    EXPECT_EQ(Find(""), -1);
    EXPECT_EQ(G.Catalogue().ValueText("no such", 1, "dflt"), "dflt");
    EXPECT_EQ(G.Catalogue().ValueText("", 1, "dflt"), "dflt");
}

TEST_F(MeasCatalogue, EntryFormats)
{
    TFWGlobal& G = Create({"/SIM"});
    // The decimals follow ExtFracLen where it is not -1, and FracLen otherwise: DF has 4 and 8 and
    // shows eight decimals, Frequency has 2 and -1 and shows two. The blank before the unit stays
    // even when the unit is empty, as with DF.
    const struct {
        const char16_t* Caption;
        double Value;
        const char16_t* Text;
    } Cases[] = {{u"U rms", 1500, u"1.500 kV"},
                 {u"DF (tan δ)", 0.0012, u"0.00120000 "},
                 {u"DF % (tan δ)", 0.12, u"0.12 %"},
                 {u"Cx", 1.2345e-9, u"1.235 nF"},
                 {u"Frequency", 50, u"50.00 Hz"}};
    for (const auto& C : Cases)
        EXPECT_EQ(G.Catalogue().ValueText(QString::fromUtf16(C.Caption), C.Value, "x"), QString::fromUtf16(C.Text))
            << QString::fromUtf16(C.Caption).toStdString();
}

TEST_F(MeasCatalogue, DisplayQueryReadsTheReaderCopy)
{
    TFWGlobal& G = Create({"/SIM"});
    // Turned off because values without a reference signal would otherwise read " -- ", as the end
    // of the test shows.
    G.SetNoSignalCnValue(false);
    SetValues([](TJXResultsExt& R) {
        R.Values.TgDelta = 0;
        R.Values.RefADCMax = 1234.9;
        R.Values.ITestEff = 0.0123456;
        R.Zx = TComplexData(0, 0);
    });
    QString Text;
    int Font = 0, Inv = 0;
    // QF is the reciprocal of tan δ. For a zero loss the query returns 0 as the number and leaves
    // the infinite case to the text; Yx likewise gets that text for a zero Zx.
    EXPECT_EQ(G.Catalogue().DisplayValue(Text, rlQF, Font, Inv), 0);
    EXPECT_EQ(Text, "INFINITE");
    G.Catalogue().DisplayValue(Text, rlZx, Font, Inv);
    EXPECT_EQ(Text, "0 e 0");
    EXPECT_EQ(Font, 14);
    G.Catalogue().DisplayValue(Text, rlYx, Font, Inv);
    EXPECT_EQ(Text, "INFINITE");
    EXPECT_EQ(G.Catalogue().DisplayValue(Text, rlRefADCMax, Font, Inv), 1234.9);
    // The text drops the fraction, 1234.9 giving 1234, while the returned number keeps it.
    EXPECT_EQ(Text, "1234");
    EXPECT_NEAR(G.Catalogue().DisplayValue(Text, rlIEffTest, Font, Inv), 0.0123456, 1e-12);
    EXPECT_TRUE(Text.endsWith("mA"));
    EXPECT_EQ(Font, Text.size() > 9 ? 22 : 24);
    G.Catalogue().DisplayValue(Text, rlScope, Font, Inv);
    EXPECT_EQ(Text, " -- ");
    // While the unit changes its ranges, values show " ... "; the exempt kinds still show.
    G.Device()->SetRangeREF(3);
    EXPECT_EQ(G.Catalogue().DisplayValue(Text, rlTgDelta, Font, Inv), 0);
    EXPECT_EQ(Text, " ... ");
    G.Catalogue().DisplayValue(Text, rlInsulTemp, Font, Inv);
    EXPECT_NE(Text, " ... ");
    // The manual clock stands still until here, so the range change could not end by itself during
    // the checks above.
    Clock.Advance(600);
    G.Catalogue().DisplayValue(Text, rlTgDelta, Font, Inv);
    EXPECT_NE(Text, " ... ");
    // Without a reference signal the values are not shown (outside expert and service mode).
    G.SetNoSignalCnValue(true);
    G.Device()->SetOpMode(opMeasure);
    G.Catalogue().DisplayValue(Text, rlUEff, Font, Inv);
    EXPECT_EQ(Text, " -- ");
}

// The setup page sets the temperature correction (under the working record's lock) while the
// display query, holding the shown record's lock, derives the values at 20 °C from it: the query
// sees one of the set factors, never a torn or stale-forever one, and takes no second lock.
TEST_F(MeasCatalogue, ValuesAt20DegreesWhileThePageSetsTheTemperatureCorrection)
{
    TFWGlobal& G = Create({"/SIM"});
    G.SetNoSignalCnValue(false);
    SetValues([](TJXResultsExt& R) { R.Values.TgDelta = 0.01; });
    QString Text;
    int Font = 0, Inv = 0;
    // With a loss of 0.01, the factor 4 gives 0.01 / 4 = 0.0025 and 2 gives 0.005. Setting 4
    // before the thread starts leaves these as the only two results the loop can meet.
    G.Records().SetTemperatureCorrection(4.0);
    EXPECT_DOUBLE_EQ(G.Catalogue().DisplayValue(Text, rlTgDeltaAt20, Font, Inv), 0.0025);
    std::atomic<bool> Done{false};
    std::thread Page([&] {
        for (int i = 0; !Done.load(); ++i)
            G.Records().SetTemperatureCorrection(i % 2 ? 2.0 : 4.0);
    });
    for (int i = 0; i < 2000; ++i) {
        const double V = G.Catalogue().DisplayValue(Text, rlTgDeltaAt20, Font, Inv);
        ASSERT_TRUE(V == 0.0025 || V == 0.005) << V;
    }
    Done = true;
    Page.join();
    // The page thread may have stopped after either factor, so a known one is set before the last
    // check.
    G.Records().SetTemperatureCorrection(2.0);
    EXPECT_DOUBLE_EQ(G.Catalogue().DisplayValue(Text, rlTgDeltaAt20, Font, Inv), 0.005);
    EXPECT_DOUBLE_EQ(G.Records().TemperatureCorrection(), 2.0);
}

TEST_F(MeasCatalogue, NotANumberShowsTheGrowingPlaceholder)
{
    TFWGlobal& G = Create({"/SIM"});
    int Font = 24;
    G.Catalogue().ShowTg(NAN, {}, Font);
    const QString Square(QChar(0x25A0));
    QString Last;
    for (int s = 0; s < 8; ++s) {
        // The loop's queries, each 1001 ms after the last, show one to seven squares and then one;
        // the text of the call before the loop is not looked at.
        Clock.Advance(1001);
        Last = G.Catalogue().ShowTg(NAN, {}, Font);
    }
    EXPECT_EQ(Last, Square); // seven squares, then one again
    Clock.Advance(1001);
    EXPECT_EQ(G.Catalogue().ShowTg(NAN, {}, Font), Square + Square);
}

TEST_F(MeasCatalogue, ExpertModeShowsMoreDigits)
{
    TFWGlobal& N = Create({"/SIM"});
    bool Up = false;
    int Font = 24;
    const QString Normal = N.Catalogue().ShowVolt(1234.56789, Font, Up, 1);
    // Frees the first module, so N is no longer usable from here; its text was put into Normal
    // beforehand.
    TFWGlobal& E = Create({"/SIM", "/EXPERT"});
    const QString Expert = E.Catalogue().ShowVolt(1234.56789, Font, Up, 1);
    EXPECT_GT(Expert.size(), Normal.size());
}

} // namespace jx::instrument::test

namespace jx::instrument::test {

TEST_F(MeasCatalogue, DocumentCaptionsReplaceTheCatalogueAndKeepKnownFormats)
{
    TFWGlobal& G = Create({"/SIM"});
    // The list takes the catalogue's place in the given order. Captions the catalogue knows keep
    // their entry, others get a place without an item.
    G.Catalogue().AssignCaptions({QStringLiteral("Cx"), QStringLiteral("Own Column"), QStringLiteral("U rms")});
    ASSERT_EQ(G.Catalogue().Count(), 3);
    EXPECT_EQ(G.Catalogue().Caption(1), QStringLiteral("Own Column"));
    ASSERT_NE(G.Catalogue().Item(0), nullptr);
    EXPECT_EQ(G.Catalogue().Item(0)->Idx, rlTestCapPar);
    EXPECT_EQ(G.Catalogue().Item(1), nullptr) << "a caption of the document only";
    EXPECT_EQ(Find(QStringLiteral("Urms")), 2) << "the blank-free list follows";
    EXPECT_EQ(Find(QStringLiteral("Frequency")), -1);
    // The caption is found but has no item to format with, so the default comes back as for an
    // unknown caption.
    EXPECT_EQ(G.Catalogue().ValueText(QStringLiteral("Own Column"), 1.0, QStringLiteral("-")), QStringLiteral("-"));
}

} // namespace jx::instrument::test
