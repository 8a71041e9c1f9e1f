// The remote commands of the test conditions in the simulated program: a
// host on the loopback LAN server sets the insulation type and temperature,
// the ambient conditions and the unit; the document holds the page's texts
// and the factor follows.
#include "app/JXSetup.h"
#include "remote/JXRemote.h"
#include "tests/app/AppFixture.h"
#include "tests/remote/RemoteTestClient.h"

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
        EXPECT_DOUBLE_EQ(FW().JXResults()->Values.TemperatureCorrection, K.toDouble());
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

} // namespace
