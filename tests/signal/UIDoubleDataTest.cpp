#include <gtest/gtest.h>

#include <QFile>

#include "signal/ChannelData.h"
#include "signal/DoubleData.h"
#include "signal/UIData.h"
#include "signal/UIDoubleData.h"
#include "tests/support/TempDir.h"

using namespace jx::signal;

namespace {
void Fill(TDoubleData& d, std::initializer_list<double> v)
{
    int i = 1;
    for (double x : v)
        d.SetValue(i++, x);
    d.NrOfValids = static_cast<int32_t>(v.size());
}
} // namespace

TEST(UIDoubleData, CopyOfRawBundleAndCounts)
{
    TUIData raw(10);
    TChannelData* chans[] = {raw.ChRef, raw.ChTest, raw.ChMains};
    for (TChannelData* c : chans) {
        c->DeltaX = 2.048e-5L;
        for (int i = 1; i <= 9; ++i)
            c->SetValue(i, i);
    }
    delete raw.ChAmp;
    raw.ChAmp = nullptr; // a bundle without amplifier channel
    auto ui = TUIDoubleData::CreateCopyOfUIChDataSized(raw, 1, 10);
    ASSERT_TRUE(ui->AmpData);
    EXPECT_EQ(ui->AmpData->NrOfValues, 0);
    EXPECT_EQ(ui->UData->NrOfValids, 9);
    EXPECT_EQ(ui->GetNrOfValids(), 9); // mains and amplifier ignored
    EXPECT_EQ(ui->GetDeltaX(), 2.048e-5);
    ui->MainsData->NrOfValids = 3;
    EXPECT_EQ(ui->GetNrOfValids(), 9);
    ui->SetChannel(TUIChannel::Amp, std::make_unique<TDoubleData>(4, true));
    EXPECT_EQ(ui->GetNrOfValids(), 0);
}

TEST(UIDoubleData, BorrowedChannelStaysWithItsOwner)
{
    auto owner = std::make_unique<TDoubleData>(4, true);
    {
        auto holder = TUIDoubleData::CreateHolder();
        EXPECT_EQ(holder->GetNrOfValids(), 0);
        holder->SetChannel(TUIChannel::U, owner.get(), false);
        EXPECT_FALSE(holder->IsOwned(TUIChannel::U));
        holder->SetChannel(TUIChannel::I, std::make_unique<TDoubleData>(2, true));
        EXPECT_TRUE(holder->IsOwned(TUIChannel::I));
    }
    owner->SetValue(1, 3); // still alive
    EXPECT_EQ(owner->GetValue(1), 3.0);
}

TEST(UIDoubleData, FourChannelTextFile)
{
    jx::testsupport::TTempDir dir;
    TUIDoubleData ui(2, true);
    Fill(*ui.UData, {1, 2});
    Fill(*ui.IData, {3, 4});
    Fill(*ui.MainsData, {5});
    ui.AmpData->NrOfValids = 0;
    const QString name = dir.File("four.txt");
    ui.WriteDataToASCIIFile(name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("Channel 1 / Reference\r\nNrOfValues,NrOfValids,DeltaX,XOffset\r\n3,2,0,0\r\n"
                         "Channel 2 / Test\r\nNrOfValues,NrOfValids,DeltaX,XOffset\r\n3,2,0,0\r\n"
                         "Channel 3 / Noise\r\nNrOfValues,NrOfValids,DeltaX,XOffset\r\n3,1,0,0\r\n"
                         "Channel 4 / AmpData\r\nNrOfValues,NrOfValids,DeltaX,XOffset\r\n3,0,0,0\r\n"
                         "CH1 Valids,CH2 Valids\r\n1,1,3,5\r\n2,2,4\r\n"));
}
