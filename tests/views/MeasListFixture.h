#pragma once
// The instrument side of the measurement-list tests: a small catalogue with
// fixed display texts and the switches the lists read, and a list over a
// new document.
#include "document/QVXML.h"
#include "foundation/WinMsgList.h"
#include "tests/support/PagesOnList.h"
#include "tests/support/TempDir.h"
#include "views/JXMeasList.h"
#include "views/MeasSource.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace jx::viewstest {

using namespace jx::views;

// A small catalogue: index 0 connection, 1 voltage, 2 capacitance, 3 formula.
class TFakeSource : public IJXMeasSource {
public:
    QStringList Captions{QStringLiteral("Conn"), QStringLiteral("U eff"), QStringLiteral("Cx"),
                         QStringLiteral("Formula")};
    QStringList Values{QStringLiteral("UST A"), QStringLiteral("10.00 kV"), QStringLiteral("1.000 nF"), QString()};
    bool Zavra = true;
    bool Simulation = true;
    bool Printer = false;
    bool OnScreen = false;
    bool Stopped = false;
    int StopChanges = 0;
    TMeasListInfo Info;
    bool Assigned = false;

    int CatalogCount() const override { return int(Captions.size()); }
    QString CatalogCaption(int i) const override { return Captions.value(i); }
    bool CatalogIsFormula(int i) const override { return i == 3; }
    int GetMeasValueIdx(const QString& C) const override
    {
        QString c = C;
        c.remove(' ');
        for (int i = 0; i < Captions.size(); ++i)
            if (QString(Captions[i]).remove(' ') == c && !c.isEmpty())
                return i;
        return -1;
    }
    QString GetMeasValueText(int i) const override { return Values.value(i, QStringLiteral(" -- ")); }
    QString GetConnectionText() const override { return Values[0]; }
    bool IsZavra() const override { return Zavra; }
    bool IsSimulation() const override { return Simulation; }
    // The strip printer (Printer: one is active): what it was told, in
    // order, as "<size>:<text>" lines and "<operation>" entries.
    TLinePrinterMode PrintMode = lpOff;
    bool PaperEnd = false;
    QStringList Printed;
    TLinePrinterMode GetLinePrinterMode() const override { return PrintMode; }
    bool HasActiveLinePrinter() const override { return Printer; }
    bool LinePrinterPaperEnd() const override { return PaperEnd; }
    void LinePrintLn(const QString& AText, uint8_t ASize) override { Printed << QString::number(ASize) + ":" + AText; }
    void LinePrintLowPowerMode() override { Printed << QStringLiteral("<low power>"); }
    bool LinePrintPicture(const QString& AFileName, QString*) override
    {
        Printed << QStringLiteral("<picture %1>").arg(AFileName);
        return true;
    }
    void LinePrintPause(int AMs) override { Printed << QStringLiteral("<pause %1>").arg(AMs); }
    QString PrintLogoFile() const override { return QStringLiteral("logo.pcx"); }
    bool OnScreenInput() const override { return OnScreen; }
    void AssignCatalogCaptions(const QStringList& C) override
    {
        Captions = C;
        Assigned = true;
    }
    bool GetMeasuringStopped() const override { return Stopped; }
    void SetMeasuringStopped(bool A) override
    {
        Stopped = A;
        ++StopChanges;
    }
    TMeasListInfo GetMeasListInfo() const override { return Info; }
};

// A list over a new document whose column list shows voltage and
// capacitance, registered on its own notification bus.
class TMeasListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TJXMeasList::FirstMeasurement = true;
        Doc.New();
        Doc.DUTGeneral().Operator().SetValue(QStringLiteral("Alice"));
        Doc.JX().Sequence().FieldSelection().SetValue(QStringLiteral("1, 2"));
        List = std::make_unique<TJXMeasList>(nullptr, Src, &Doc, &Pages, Tmp.File("JX6105a.cfg"));
        Bus.RegisterHWND(List->Handle());
        List->LoadFromXML(1);
    }
    int Rows() const { return List->sgMeasData->RowCount(); }
    QString Cell(int c, int r) const { return List->sgMeasData->Cells(c, r); }

    jx::testsupport::TTempDir Tmp;
    TFakeSource Src;
    jx::document::TQVXML Doc;
    jx::testsupport::TPagesOnList<> Pages; // the pages' bus the list tells
    jx::foundation::TWinMsgList& Bus = Pages.Bus;
    std::unique_ptr<TJXMeasList> List;
};

} // namespace jx::viewstest
