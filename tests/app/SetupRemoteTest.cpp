// The remote commands of the test conditions in the simulated program: a
// host on the loopback LAN server sets the insulation type and temperature,
// the ambient conditions and the unit; the document holds the page's texts
// and the factor follows.
#include "app/JXSetup.h"
#include "document/QVXML.h"
#include "remote/JXRemote.h"
#include "tests/app/AppFixture.h"
#include "tests/remote/RemoteTestClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/ResultsRecordsSeam.h"

#include <random>

using namespace jx::app;
using namespace jx::apptest;
using jx::remote::test::TRemoteTestClient;

namespace {

class SetupRemote : public TAppFixture {
protected:
    void SetUp() override
    {
        TAppFixture::SetUp();
        // The delivered defaults with the server on any free port.
        QFile::copy(ProgramDir + "/JX6105a.default", ProgramDir + "/JX6105a.cfg");
        QFile Cfg(ProgramDir + "/JX6105a.cfg");
        ASSERT_TRUE(Cfg.open(QIODevice::Append));
        Cfg.write("\r\n[JXRemote]\r\nLANPort=0\r\nEnabled=1\r\n");
        Cfg.close();
        Prepare();
        Start({"/SIM"});
        ShowOn(pgSetup);
        ASSERT_NE(Main().JXSetupFrame1, nullptr);
        auto* R = Program->Remote();
        ASSERT_TRUE(R && R->Parser->IsRunning());
        ASSERT_TRUE(C.Connect(R->LANServer->GetPort()));
        ASSERT_TRUE(C.SendUnanswered("REN '5716'", [&] { return R->Parser->GetRemoteControlled(); }));
        const auto& G = S().TempCorr().Groups();
        ASSERT_FALSE(G.empty());
        Type = G[0].Name + " : " + G[0].Types[0].Name;
    }
    void TearDown() override
    {
        C.Close();
        TAppFixture::TearDown();
    }
    virtual void Prepare() {}
    TJXSetupFrame& S() { return *Main().JXSetupFrame1; }
    QString SetupValue(const char* Name)
    {
        return QString::fromUtf8(Program->Document()->JX().Setup().Node().child(Name).attribute("Value").value());
    }
    TRemoteTestClient C;
    QString Type;
};

TEST_F(SetupRemote, TypeAndTemperatureInBothOrders)
{
    const QByteArray T = Type.toLatin1();
    const QByteArray Orders[] = {"INSUL:TYPE '" + T + "';:INSUL:TEMP 40\r\n", "INSUL:TEMP 40;:INSUL:TYPE '" + T + "'\r\n"};
    for (const QByteArray& O : Orders) {
        SCOPED_TRACE(O.constData());
        // A loaded machine may carry a line out later than the silence after it lasts.
        ASSERT_TRUE(C.SendUnanswered("INSUL:TYPE 'none : none';:INSUL:TEMP 20",
                                     [&] { return S().edInsulationTemp->Value() == 20; }));
        ASSERT_TRUE(C.SendUnanswered(O.chopped(2), [&] {
            return SetupValue("InsulationDefinition") == Type && S().edInsulationTemp->Value() == 40;
        }));
        EXPECT_EQ(SetupValue("InsulationDefinition"), Type);
        EXPECT_EQ(S().lbInsulation->text(), Type);
        EXPECT_DOUBLE_EQ(S().edInsulationTemp->Value(), 40);
        EXPECT_TRUE(S().TempCorrFactIsValid);
        // Measured values reach the host with the next processing cycle.
        Tick(3);
        const QByteArray K = C.Ask("INSUL:CORR?");
        EXPECT_GT(K.toDouble(), 1.0) << K.constData();
        EXPECT_DOUBLE_EQ(WorkingRecordOf(FW())->Values.TemperatureCorrection, K.toDouble());
        EXPECT_EQ(SetupValue("TempCorrection").toDouble(), K.toDouble());
    }
    // A type that is not listed is refused and changes nothing.
    C.Send("INSUL:TYPE 'no group : no type'\r\n");
    EXPECT_TRUE(C.Quiet(200));
    EXPECT_FALSE(C.Ask("*IDN?").isEmpty()); // the line before has been carried out
    EXPECT_EQ(SetupValue("InsulationDefinition"), Type);
}

TEST_F(SetupRemote, AmbientConditionsAndUnit)
{
    ASSERT_TRUE(C.SendUnanswered("AMB:TEMP 22.5;HUM 40", [&] {
        return S().edAmbientTemp->Value() == 22.5 && S().edHumidity->Value() == 40;
    }));
    EXPECT_DOUBLE_EQ(S().edAmbientTemp->Value(), 22.5);
    EXPECT_DOUBLE_EQ(S().edHumidity->Value(), 40);
    EXPECT_TRUE(SetupValue("AmbientTemp").startsWith("22.5"));
    EXPECT_EQ(C.Ask("AMB:HUM?"), QByteArray("40"));
    ASSERT_TRUE(C.SendUnanswered("TEMP:UNIT FAHR", [&] {
        Pump();
        return S().bnTempUnit->State() == 1;
    }));
    EXPECT_EQ(S().bnTempUnit->State(), 1);
    EXPECT_NEAR(S().edAmbientTemp->Value(), 22.5 * 9 / 5 + 32, 0.05);
    EXPECT_EQ(S().edCableCxLength->UnitStr(), "ft");
    EXPECT_EQ(C.Ask("TEMP:UNIT?"), QByteArray("FAHRENHEIT"));
    ASSERT_TRUE(C.SendUnanswered("AMB:TEMP 80", [&] { return S().edAmbientTemp->Value() == 80; }));
    EXPECT_TRUE(SetupValue("AmbientTemp").contains(QString::fromUtf8("\u00b0F")));
    EXPECT_DOUBLE_EQ(S().edAmbientTemp->Value(), 80);
}

// A table of three temperatures, so that the factor shows which temperature
// the page holds.
class SetupRemoteTable : public SetupRemote {
protected:
    void Prepare() override
    {
        QFile T(ProgramDir + "/TempCorrFactors.csv");
        ASSERT_TRUE(T.open(QIODevice::WriteOnly | QIODevice::Truncate));
        T.write("Insulation;Type;deg C;20;30;40\r\n;;deg F;68;86;104\r\nCheck;Sample;;1.00;1.25;1.60\r\n");
    }
    QByteArray Factor()
    {
        Tick(3);
        return C.Ask("INSUL:CORR?");
    }
};

TEST_F(SetupRemoteTable, FahrenheitTemperaturesSurviveSaveLoadAndTypeChanges)
{
    // The page is not the one showing: the document alone carries the values.
    ShowOn(pgManual);
    ASSERT_TRUE(C.SendUnanswered("TEMP:UNIT FAHR", [&] { return S().bnTempUnit->State() == 1; }));
    ASSERT_TRUE(C.SendUnanswered("INSUL:TYPE 'Check : Sample';:INSUL:TEMP 77",
                                 [&] { return S().edInsulationTemp->Value() == 77; }));
    EXPECT_NEAR(Factor().toDouble(), 1.125, 1e-6);
    const QString File = Tmp.Path() + "/docs/Fahrenheit.xml";
    C.Send("SAVE '" + File.toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(300));
    Pump();
    EXPECT_EQ(C.Ask("DDR?"), QByteArray("0"));
    EXPECT_EQ(C.Ask("TEMP:UNIT?"), QByteArray("FAHRENHEIT"));
    EXPECT_EQ(C.Ask("INSUL:TEMP?").toDouble(), 77);
    EXPECT_EQ(C.Ask("AMB:TEMP?").toDouble(), 68);
    {
        jx::document::TQVXML D;
        ASSERT_TRUE(D.Load(File));
        const auto St = D.JX().Setup().Node();
        EXPECT_EQ(QString::fromUtf8(St.child("InsulationTemp").attribute("Value").value()),
                  QString::fromUtf8("77.0 \u00b0F"));
        EXPECT_EQ(QString::fromUtf8(St.child("AmbientTemp").attribute("Value").value()),
                  QString::fromUtf8("68.0 \u00b0F"));
    }
    ASSERT_TRUE(C.SendUnanswered("INSUL:TYPE 'Check : Sample'", [&] { return true; }));
    EXPECT_NEAR(Factor().toDouble(), 1.125, 1e-6) << "a later type keeps the temperature";
    EXPECT_DOUBLE_EQ(S().edInsulationTemp->Value(), 77);

    // Back to Celsius, then the saved copy loaded again: every value
    // converted once.
    const QString Kept = Tmp.Path() + "/docs/Kept.xml";
    ASSERT_TRUE(QFile::copy(File, Kept));
    ASSERT_TRUE(C.SendUnanswered("TEMP:UNIT CELS", [&] { return S().bnTempUnit->State() == 0; }));
    EXPECT_NEAR(C.Ask("INSUL:TEMP?").toDouble(), 25, 1e-9);
    EXPECT_NEAR(C.Ask("AMB:TEMP?").toDouble(), 20, 1e-9);
    C.Send("LOAD '" + Kept.toLatin1() + "'\r\n");
    EXPECT_TRUE(C.Quiet(300));
    Pump();
    EXPECT_NEAR(Factor().toDouble(), 1.125, 1e-6);
    EXPECT_EQ(C.Ask("TEMP:UNIT?"), QByteArray("FAHRENHEIT")) << "the loaded document brings its unit";
    EXPECT_EQ(C.Ask("INSUL:TEMP?").toDouble(), 77);
    EXPECT_DOUBLE_EQ(S().edInsulationTemp->Value(), 77);
}

// A query right after a setting answers the setting's effect: random tables, each loaded
// and its type chosen, then random temperatures, each set and its factor asked at once,
// with no processing cycle in between. JX_TEST_SEED replays a sequence.
TEST_F(SetupRemoteTable, FactorAnswersTheTemperatureJustSet)
{
    const unsigned Seed = qEnvironmentVariableIsSet("JX_TEST_SEED") ? qEnvironmentVariable("JX_TEST_SEED").toUInt()
                                                                    : std::random_device{}();
    SCOPED_TRACE(testing::Message() << "JX_TEST_SEED=" << Seed);
    std::mt19937 Rng(Seed);
    auto Uniform = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); };
    for (int Table = 0; Table < 4; ++Table) {
        // Points rising from a random start, factors rising from about 1.
        std::vector<double> Points, Factors;
        QByteArray RowC = "Insulation;Type;deg C", RowF = ";;deg F", RowK = "Check;Sample;";
        double P = Uniform(-10, 20), Fk = 0.5 + Uniform(0, 50) / 100.0;
        for (int n = Uniform(2, 6); n > 0; --n) {
            Points.push_back(P);
            Factors.push_back(Fk);
            RowC += ";" + QByteArray::number(P);
            RowF += ";" + QByteArray::number(P * 9 / 5 + 32);
            RowK += ";" + QByteArray::number(Fk, 'f', 3);
            P += 5 * Uniform(1, 3);
            Fk += Uniform(5, 40) / 100.0;
        }
        ASSERT_TRUE(jx::testsupport::WriteFileBytes(ProgramDir + "/TempCorrFactors.csv",
                                                    RowC + "\r\n" + RowF + "\r\n" + RowK + "\r\n"));
        ASSERT_TRUE(S().LoadTempCorrectionTable());
        ASSERT_TRUE(C.SendUnanswered("INSUL:TYPE 'Check : Sample'", [&] { return S().lbInsulation->text() == "Check : Sample"; }));
        for (int Step = 0; Step < 12; ++Step) {
            const double T = (Points.front() - 5) * 10 + Uniform(0, int((Points.back() - Points.front() + 10) * 10));
            const double Temp = T / 10;
            double Want = -1;
            for (size_t i = 0; i + 1 < Points.size() && Want < 0; ++i)
                if (Temp >= Points[i] && Temp <= Points[i + 1])
                    Want = Factors[i] + (Factors[i + 1] - Factors[i]) * (Temp - Points[i]) / (Points[i + 1] - Points[i]);
            SCOPED_TRACE(testing::Message() << "table " << Table << " step " << Step << " at " << Temp);
            C.Send("INSUL:TEMP " + QByteArray::number(Temp, 'f', 1) + "\r\n");
            const QByteArray Got = C.Ask("INSUL:CORR?");
            EXPECT_NEAR(Got.toDouble(), Want, 1e-9) << Got.constData();
        }
    }
}

TEST_F(SetupRemote, TypedTemperatureIsStoredWithItsUnit)
{
    S().edInsulationTemp->SetText("27.5");
    S().FieldsToData(nullptr);
    EXPECT_EQ(SetupValue("InsulationTemp"), QString::fromUtf8("27.5 \u00b0C"));
}

} // namespace
