// The analysis page on a fixture document with limits: band points over a
// list column and over the record time, views with their commands and
// pictures, and records showing on the chart.
#include "foundation/JXConsts.h"
#include "foundation/MathTools.h"
#include "tests/support/ScriptedUiServices.h"
#include "touchui/DocDateTime.h"
#include "views/FStringGridAdapter.h"
#include "views/JXAnalysisFrame.h"
#include "MeasListFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QSet>
#include <gtest/gtest.h>

using namespace jx::views;
namespace JXConsts = jx::foundation::JXConsts;
using jx::platform::TScriptedUiServices;
using jx::platform::TUiServicesOverride;
using jx::touchui::TFChart;

namespace {

const jx::platform::TDateTime T0 = 46000.5;
QString TimeText(int Seconds) { return jx::touchui::DocDateTimeToStr(T0 + Seconds / 86400.0); }

class AnalysisFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TJXMeasList::FirstMeasurement = true;
        Doc.New();
        Doc.SetFileName(Tmp.File("Transformer.xml"));
        Doc.JX().Sequence().FieldSelection().SetValue(QStringLiteral("1, 2"));
        // Sequence rows 1 and 2 with limits on Cx at UST A: 1 nF and 2 nF,
        // attention 5 %, fail 10 %.
        auto Seq = Doc.JX().Sequence();
        jx::document::TStringTable T;
        T.SetColCount(11);
        T.SetRowCount(3);
        const QStringList Heads = {"No", "Step", "U", "f", "UST A", "UST B", "UST A&B", "GST A&B", "GSTg A", "GSTg B",
                                   "GSTg A&B"};
        for (int c = 0; c < 11; ++c)
            T.SetCell(c, 0, Heads[c]);
        T.SetCell(0, 1, "1");
        T.SetCell(0, 2, "2");
        Seq.Grid().SetGrid(T);
        Limit(1, "1 nF");
        Limit(2, "2 nF");
        Frame = std::make_unique<TJXAnalysisFrame>(nullptr, Src, &Doc, &Pages, Tmp.File("JX6105a.cfg"));
        Bus.RegisterHWND(Frame->Handle());
        Frame->resize(700, 600);
        Frame->ML->LoadFromXML(1);
    }
    void Limit(int ARow, const QString& AValue)
    {
        auto Seq = Doc.JX().Sequence();
        Seq.AddLimit(ARow, "UST A", "Cx", AValue, true, 0, 0, 0);
        pugi::xml_node L = Seq.Grid().GetRowNode(ARow).last_child();
        for (const auto& [Name, V] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"Att_MinTol", "-5"}, {"Att_MaxTol", "5"}, {"Fail_MinTol", "-10"}, {"Fail_MaxTol", "10"}}) {
            if (!L.attribute(Name))
                L.append_attribute(Name);
            L.attribute(Name).set_value(V);
        }
    }
    // Rows: time offset (s), sequence row, voltage, capacitance.
    void SetRows(const QList<std::tuple<int, int, QString, QString>>& Rows)
    {
        auto& G = *Frame->ML->sgMeasData;
        G.SetRowCount(int(Rows.size()) + 1);
        int r = 1;
        for (const auto& [S, SeqRow, U, C] : Rows) {
            G.SetRows(r++, {TimeText(S), QString::number(SeqRow), "d", "UST A", "", U, C, ""});
        }
        G.GridToCopyStr();
    }
    // The list's rows into the document, and two views: the first one
    // (all rows, Cx over U) is the stored choice.
    void StoreRowsAndViews()
    {
        const TFStringGridAdapter A(*Frame->ML->sgMeasData);
        Doc.JX().MeasData().Grid().SetGrid(A);
        jx::document::TStringTable V(QStringLiteral("View"));
        V.SetColCount(4);
        V.SetRowCount(3);
        const QStringList Rows[] = {{"Name", "Filter", "XSelection", "YSelection"},
                                    {"Volts", "", "5", "6"},
                                    {"A&&B", "3>UST A;", "0", "6"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                V.SetCell(c, r, Rows[r][c]);
        Doc.JX().Setup().Grid().SetGrid(V);
        Doc.JX().Sequence().XSelection().SetValue(5);
        Doc.JX().Sequence().YSelection().SetValue(6);
    }
    void Show(int X, int Y)
    {
        Frame->Chart()->SetXSelection(X);
        Frame->Chart()->SetYSelection(Y);
        Frame->Chart()->DoChange(nullptr);
    }
    QList<QPointF> Band(QAreaSeries* S) const { return TJXAnalysisFrame::BandPoints(S); }
    QList<QPointF> ChartPoints() const
    {
        QList<QPointF> R;
        for (QLineSeries* S : Frame->Chart()->GridSeries())
            R += S->points();
        return R;
    }

    jx::testsupport::TTempDir Tmp;
    jx::viewstest::TFakeSource Src;
    jx::document::TQVXML Doc;
    jx::testsupport::TPagesOnList<> Pages; // the pages' bus the list tells
    jx::foundation::TWinMsgList& Bus = Pages.Bus;
    std::unique_ptr<TJXAnalysisFrame> Frame;
    TScriptedUiServices Ui;
    TUiServicesOverride Override{Ui};
};

TEST_F(AnalysisFrameTest, BandsOverAListColumn)
{
    SetRows({{0, 1, "10 kV", "1.01 nF"}, {10, 1, "12 kV", "0.99 nF"}});
    Show(5, 6);
    EXPECT_EQ(Frame->Chart()->YAxeUnit, QStringLiteral("[nF]"));
    const QList<QPointF> Ok = Band(Frame->srOkMax);
    ASSERT_EQ(Ok.size(), 4);
    // Edge, the two rows, edge: X margin 5 % of the largest value.
    EXPECT_NEAR(Ok[0].x(), 9.4, 1e-9);
    EXPECT_NEAR(Ok[1].x(), 10, 1e-9);
    EXPECT_NEAR(Ok[2].x(), 12, 1e-9);
    EXPECT_NEAR(Ok[3].x(), 12.6, 1e-9);
    for (const QPointF& P : Ok)
        EXPECT_NEAR(P.y(), 1.05, 1e-9);
    EXPECT_NEAR(Band(Frame->srAttentionMin)[1].y(), 0.95, 1e-9);
    EXPECT_NEAR(Band(Frame->srAttentionMax)[1].y(), 1.1, 1e-9);
    EXPECT_NEAR(Band(Frame->srFailMin)[1].y(), 0.9, 1e-9);
    const QList<QPointF> Fail = Band(Frame->srFailMax);
    ASSERT_EQ(Fail.size(), 2);
    EXPECT_NEAR(Fail[0].x(), 9.4, 1e-9);
    EXPECT_NEAR(Fail[1].x(), 12.6, 1e-9);
    EXPECT_NEAR(Fail[0].y(), Frame->Chart()->AxisY()->max(), 1e-9);
    EXPECT_TRUE(Band(Frame->srOkMin).isEmpty());
    EXPECT_NEAR(Frame->Chart()->ValueAxisX()->min(), 9.4, 1e-9);
}

TEST_F(AnalysisFrameTest, BandsSpanNegativeX)
{
    SetRows({{0, 1, "-10 kV", "1 nF"}, {10, 1, "-12 kV", "1 nF"}});
    Show(5, 6);
    const QList<QPointF> Fail = Band(Frame->srFailMax);
    ASSERT_EQ(Fail.size(), 2);
    EXPECT_NEAR(Fail[0].x(), -12.5, 1e-9);
    EXPECT_NEAR(Fail[1].x(), -9.5, 1e-9);
    const QList<QPointF> Ok = Band(Frame->srOkMax);
    ASSERT_EQ(Ok.size(), 4);
    EXPECT_NEAR(Ok[1].x(), -12, 1e-9) << "sorted along the axis";
}

TEST_F(AnalysisFrameTest, BandsOverTimeMergeEachTimeStamp)
{
    // Two limit rows at one time, one row at a later time.
    SetRows({{0, 1, "10 kV", "1 nF"}, {0, 2, "10 kV", "2 nF"}, {30, 1, "10 kV", "1 nF"}});
    Show(0, 6);
    ASSERT_TRUE(Frame->Chart()->XIsTime());
    const QList<QPointF> Ok = Band(Frame->srOkMax);
    const QList<QPointF> AttMin = Band(Frame->srAttentionMin);
    ASSERT_EQ(Ok.size(), 4);
    EXPECT_DOUBLE_EQ(Ok[1].x(), TFChart::TimeToX(T0));
    EXPECT_DOUBLE_EQ(Ok[2].x(), TFChart::TimeToX(T0 + 30 / 86400.0));
    EXPECT_NEAR(Ok[1].y(), 2.1, 1e-9);     // the larger maximum of both rows
    EXPECT_NEAR(AttMin[1].y(), 0.95, 1e-9); // the smaller minimum
    EXPECT_NEAR(Ok[2].y(), 1.05, 1e-9);     // the later time alone
    // The time axis covers both edges of the bands.
    EXPECT_DOUBLE_EQ(double(Frame->Chart()->TimeAxisX()->min().toMSecsSinceEpoch()), std::floor(Ok[0].x()));
}

TEST_F(AnalysisFrameTest, ManualRowsShowNoBandsAndAThirtyPercentMargin)
{
    SetRows({{0, -1, "10 kV", "1 nF"}, {10, -1, "12 kV", "2 nF"}});
    Show(5, 6);
    for (QAreaSeries* S : {Frame->srFailMax, Frame->srOkMax, Frame->srAttentionMin, Frame->srFailMin})
        EXPECT_TRUE(Band(S).isEmpty());
    EXPECT_NEAR(Frame->Chart()->AxisY()->min(), 1 - 0.3, 1e-9);
    EXPECT_NEAR(Frame->Chart()->AxisY()->max(), 2 + 0.3, 1e-9);
}

TEST_F(AnalysisFrameTest, StatisticsLine)
{
    SetRows({{0, 1, "10 kV", "1 nF"}, {10, 1, "12 kV", "3 nF"}});
    Show(5, 6);
    const QString S = Frame->StatisticsText();
    EXPECT_TRUE(S.startsWith(QStringLiteral("Nr: 2 Min: 1"))) << S.toStdString();
    EXPECT_TRUE(S.contains(QStringLiteral("Mean: 2"))) << S.toStdString();
}

TEST_F(AnalysisFrameTest, ViewCommandsAndTheirPictures)
{
    SetRows({{0, 1, "10 kV", "1 nF"}, {10, 1, "12 kV", "3 nF"}});
    Show(5, 6);
    // A document without views: the selector is hidden and storing makes an
    // empty view table.
    Frame->StoreXMLDoc(false, 1);
    EXPECT_FALSE(Frame->pcViewSelector->isVisibleTo(Frame.get()));
    EXPECT_EQ(Doc.JX().Setup().JPEGCount().GetValue(), 0);
    EXPECT_EQ(Doc.JX().Setup().JPEGFiles().Count(), 0);

    for (const char* Name : {"Volts", "A&B", "Third"}) {
        Ui.QueueText(QString::fromLatin1(Name));
        Frame->AddView();
    }
    EXPECT_EQ(Ui.Questions().front().Text, JXConsts::SEnterSelectionName());
    EXPECT_EQ(Ui.Questions().front().Value, Frame->Chart()->TitleStr()) << "the list shows all rows";
    ASSERT_EQ(Frame->pcViewSelector->count(), 3);
    EXPECT_EQ(Frame->sgView->Cells(0, 2), QStringLiteral("A&&B"));
    EXPECT_EQ(Frame->sgView->Cells(2, 1), QStringLiteral("5"));
    EXPECT_EQ(Frame->sgView->Cells(3, 1), QStringLiteral("6"));

    // The second view shows voltage over the time.
    Frame->pcViewSelector->setCurrentIndex(1);
    Show(0, 5);
    Ui.QueueResult(jx::platform::mrOk);
    Frame->SaveView();
    EXPECT_EQ(Ui.LastQuestion().Text, QStringLiteral("Do you want to store current view\r\nas 'A&&B'"));
    EXPECT_EQ(Frame->sgView->Cells(2, 2), QStringLiteral("0"));

    Ui.QueueText(QStringLiteral("Renamed"));
    Frame->RenameView();
    EXPECT_EQ(Frame->pcViewSelector->tabText(1), QStringLiteral("Renamed"));

    // Three pictures beside the document, listed in it.
    Frame->StoreXMLDoc(false, 1);
    const auto Setup = Doc.JX().Setup();
    EXPECT_EQ(Setup.JPEGCount().GetValue(), 3);
    EXPECT_EQ(Setup.JPEGName().GetValue(), QStringLiteral("Transformer"));
    ASSERT_EQ(Setup.JPEGFiles().Count(), 3);
    for (int N = 1; N <= 3; ++N) {
        EXPECT_EQ(Setup.JPEGFiles().Items(N - 1).GetValue(), QStringLiteral("Transformer%1.jpg").arg(N));
        const QString F = Tmp.File(QStringLiteral("Transformer%1.jpg").arg(N));
        EXPECT_EQ(QImageReader(F).format(), QByteArray("jpeg")) << F.toStdString();
    }
    EXPECT_EQ(Setup.JPEGFiles().Items(1).GetTitle(), QStringLiteral("Renamed"));
    EXPECT_EQ(Frame->pcViewSelector->currentIndex(), 1) << "the active view is applied again";
    EXPECT_EQ(Frame->Chart()->XSelection(), 0);

    // The views live in the document: a new frame reads them back.
    TJXAnalysisFrame Other(nullptr, Src, &Doc, nullptr, QString());
    Other.LoadXMLDoc();
    EXPECT_EQ(Other.pcViewSelector->count(), 3);
    EXPECT_EQ(Other.pcViewSelector->tabText(2), QStringLiteral("Third"));

    Ui.QueueResult(jx::platform::mrOk);
    Frame->DeleteView();
    EXPECT_EQ(Frame->pcViewSelector->count(), 2);
    EXPECT_EQ(Frame->sgView->RowCount(), 3);
    EXPECT_EQ(Frame->sgView->Cells(0, 2), QStringLiteral("Third"));

    // Print Actual Diagram writes the single picture.
    Frame->StoreXMLDoc(false, 4);
    EXPECT_TRUE(QFileInfo::exists(Tmp.File("Transformer.jpg")));
}

TEST_F(AnalysisFrameTest, DocumentWithoutChoiceGetsTheNewDocumentChoice)
{
    Frame->LoadXMLDoc();
    EXPECT_EQ(Frame->Chart()->XSelection(), 0);
    EXPECT_EQ(Frame->Chart()->YSelection(), 6);
    EXPECT_EQ(Doc.JX().Sequence().XSelection().GetValue(), 0);
    EXPECT_EQ(Doc.JX().Sequence().YSelection().GetValue(), 6);
    Show(5, 5);
    Frame->StoreXMLDoc(false, 16);
    EXPECT_EQ(Frame->Chart()->XSelection(), 0);
    EXPECT_EQ(Frame->Chart()->YSelection(), 6);
}

// Reading the views widens the list's selection to every value column, its
// rows kept (two blocks of rows stay two blocks).
TEST_F(AnalysisFrameTest, ReadingViewsWidensTheSelectionToTheValueColumns)
{
    SetRows({{0, 1, "10 kV", "1 nF"}, {10, 1, "12 kV", "1 nF"}, {20, 2, "10 kV", "2 nF"}, {30, 2, "12 kV", "2 nF"}});
    auto& G = *Frame->ML->sgMeasData;
    G.SetFixedCols(1);
    QItemSelection Sel(G.model()->index(1, 5), G.model()->index(2, 5));
    Sel.select(G.model()->index(4, 6), G.model()->index(4, 6));
    G.selectionModel()->select(Sel, QItemSelectionModel::ClearAndSelect);
    Frame->LoadXMLDoc();
    QSet<std::pair<int, int>> Got;
    for (const QModelIndex& I : G.selectionModel()->selectedIndexes())
        Got.insert({I.row(), I.column()});
    QSet<std::pair<int, int>> Want;
    for (int r : {1, 2, 4})
        for (int c = 1; c < G.ColCount(); ++c)
            Want.insert({r, c});
    EXPECT_EQ(Got, Want);
}

TEST_F(AnalysisFrameTest, FilterToViewName)
{
    EXPECT_EQ(FilterToViewName(QString()), QStringLiteral("All"));
    EXPECT_EQ(FilterToViewName(QStringLiteral("3>UST A;")), QStringLiteral("UST A"));
    EXPECT_EQ(FilterToViewName(QStringLiteral("1>2;3>UST B;")), QStringLiteral("2;UST B"));
    EXPECT_EQ(ViewPictureName(QStringLiteral("/d/a.b.xml"), 2), QStringLiteral("/d/a.b2.jpg"));
    EXPECT_EQ(ViewPictureName(QStringLiteral("/d.x/a"), 0), QStringLiteral("/d.x/a.jpg"));
}

TEST_F(AnalysisFrameTest, TenRecordsGiveTenChartPoints)
{
    // The manual page's list records; the page follows the document.
    TJXMeasList Manual(nullptr, Src, &Doc, &Pages, Tmp.File("JX6105a.cfg"));
    Bus.RegisterHWND(Manual.Handle());
    Manual.LoadFromXML(1);
    Frame->LoadXMLDoc();
    for (int i = 0; i < 10; ++i) {
        Manual.acRecordExecute();
        QCoreApplication::processEvents();
        EXPECT_EQ(ChartPoints().size(), i + 1);
    }
    EXPECT_TRUE(Frame->Chart()->XIsTime());
    auto SameRows = [&] {
        ASSERT_EQ(Frame->ML->sgMeasData->RowCount(), Manual.sgMeasData->RowCount());
        for (int r = 0; r < Manual.sgMeasData->RowCount(); ++r)
            EXPECT_EQ(Frame->ML->sgMeasData->Rows(r), Manual.sgMeasData->Rows(r)) << r;
    };
    SameRows();
    // A new series inserted in the middle and a deleted row are read in full.
    Manual.sgMeasData->SetRow(4);
    Manual.acNewMeasSerieExecute();
    QCoreApplication::processEvents();
    SameRows();
    Manual.sgMeasData->SetRow(2);
    Ui.QueueResult(jx::platform::mrOk);
    Manual.acDeleteRowExecute();
    QCoreApplication::processEvents();
    SameRows();
    EXPECT_EQ(ChartPoints().size(), 9);
}


// What the chart draws, as text: series, bands, axes, titles and the
// statistics line.
QStringList Drawn(TJXAnalysisFrame& F)
{
    TFChart& C = *F.Chart();
    auto Pts = [](const QList<QPointF>& P) {
        QStringList S;
        for (const QPointF& Pt : P)
            S << QStringLiteral("%1;%2").arg(Pt.x(), 0, 'g', 17).arg(Pt.y(), 0, 'g', 17);
        return S.join(QLatin1Char(' '));
    };
    QStringList R{C.TitleStr(), C.GetXTitle(), C.GetYTitle(), C.YAxeUnit, C.AxisY()->titleText()};
    for (QLineSeries* S : C.GridSeries())
        R << S->name() + QStringLiteral(": ") + Pts(S->points());
    for (QAreaSeries* S : {F.srFailMax, F.srAttentionMax, F.srOkMax, F.srAttentionMin, F.srOkMin, F.srFailMin})
        R << S->name() + QStringLiteral(": ") + Pts(TJXAnalysisFrame::BandPoints(S));
    if (C.XIsTime())
        R << C.TimeAxisX()->min().toString(Qt::ISODateWithMs) + QStringLiteral(" .. ")
                 + C.TimeAxisX()->max().toString(Qt::ISODateWithMs);
    else
        R << QStringLiteral("%1 .. %2").arg(C.ValueAxisX()->min(), 0, 'g', 17).arg(C.ValueAxisX()->max(), 0, 'g', 17);
    R << QStringLiteral("%1 .. %2").arg(C.AxisY()->min(), 0, 'g', 17).arg(C.AxisY()->max(), 0, 'g', 17);
    R << QString::number(C.AxisY()->tickInterval(), 'g', 17) << (C.TimeLabelsShown() ? "dates" : "no dates");
    R << F.lbStatistics->text();
    return R;
}

// A page never shown reads the document's views and choice, runs every view
// command and writes the same document, step by step, as a page whose chart
// was there all along; reading and storing back leaves the document as it was.
TEST_F(AnalysisFrameTest, ViewsAndTheChoiceWorkAlikeWithoutAChart)
{
    SetRows({{0, 1, "10 kV", "1.01 nF"}, {10, 1, "12 kV", "0.99 nF"}, {20, 2, "10 kV", "2 nF"}});
    StoreRowsAndViews();
    const QString File = Tmp.File("Views.xml");
    ASSERT_TRUE(Doc.Save(File, false, false));
    auto Run = [&](bool ShownAllAlong) {
        jx::document::TQVXML D;
        EXPECT_TRUE(D.Load(File));
        const QByteArray Loaded = D.FileText(false);
        TJXAnalysisFrame F(nullptr, Src, &D, nullptr, Tmp.File("JX6105a.cfg"));
        F.resize(700, 600);
        if (ShownAllAlong) {
            F.show();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(F.HasChart(), ShownAllAlong);
        F.ML->LoadFromXML(1);
        F.LoadXMLDoc();
        QCoreApplication::processEvents();
        QList<QByteArray> Steps;
        auto Step = [&](const char* What) {
            Steps << QByteArray(What) + ": X " + QByteArray::number(F.XSelection()) + " Y "
                         + QByteArray::number(F.YSelection()) + " tab " + QByteArray::number(F.pcViewSelector->currentIndex())
                         + "\n" + D.FileText(false);
        };
        EXPECT_EQ(F.pcViewSelector->count(), 2);
        EXPECT_EQ(F.XSelection(), 5);
        F.StoreXMLDoc(false, 2);
        EXPECT_EQ(D.FileText(false), Loaded) << "read and stored back";
        Step("stored");
        Ui.QueueText(QStringLiteral("New"));
        F.AddView();
        Steps << "proposed " + Ui.LastQuestion().Value.toUtf8();
        Step("added");
        F.pcViewSelector->setCurrentIndex(1);
        Step("second view");
        Ui.QueueResult(jx::platform::mrOk);
        F.SaveView();
        Step("saved");
        Ui.QueueText(QStringLiteral("Renamed"));
        F.RenameView();
        Step("renamed");
        Ui.QueueResult(jx::platform::mrOk);
        F.DeleteView();
        Step("deleted");
        F.StoreXMLDoc(false, 16);
        Step("new document");
        EXPECT_EQ(F.HasChart(), ShownAllAlong) << "no command needs a chart";
        return Steps;
    };
    const QList<QByteArray> Hidden = Run(false);
    const QList<QByteArray> Shown = Run(true);
    ASSERT_EQ(Hidden.size(), Shown.size());
    for (int i = 0; i < Hidden.size(); ++i)
        EXPECT_EQ(Hidden[i].toStdString(), Shown[i].toStdString()) << "step " << i;
    EXPECT_TRUE(Hidden[1].endsWith("proposed Cx [U eff]")) << Hidden[1].toStdString();
}

// Records that arrive while the page has never been shown: the list follows
// them without a chart, and the first show draws what a page shown all
// along draws (series, bands, axes, statistics).
TEST_F(AnalysisFrameTest, RecordsWhileHiddenDrawOnTheFirstShowAsOnAPageShownAllAlong)
{
    SetRows({{0, 1, "10 kV", "1.01 nF"}, {10, 1, "12 kV", "0.99 nF"}, {20, 2, "10 kV", "2.05 nF"}});
    const TFStringGridAdapter A(*Frame->ML->sgMeasData);
    Doc.JX().MeasData().Grid().SetGrid(A);
    Frame->show(); // the page shown all along
    QCoreApplication::processEvents();
    ASSERT_TRUE(Frame->HasChart());
    TJXAnalysisFrame Late(nullptr, Src, &Doc, &Pages, Tmp.File("JX6105a.cfg"));
    Late.resize(700, 600);
    Bus.RegisterHWND(Late.Handle());
    TJXMeasList Manual(nullptr, Src, &Doc, &Pages, Tmp.File("JX6105a.cfg"));
    Bus.RegisterHWND(Manual.Handle());
    Manual.LoadFromXML(1);
    Bus.SendNotifyAll(jx::WM_DOC_READ, 1, 0);
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        Manual.acRecordExecute();
        QCoreApplication::processEvents();
    }
    EXPECT_FALSE(Late.HasChart());
    EXPECT_EQ(Late.FChart1, nullptr);
    EXPECT_EQ(Late.srOkMax, nullptr);
    ASSERT_EQ(Late.ML->sgMeasData->RowCount(), Manual.sgMeasData->RowCount());
    ASSERT_EQ(Late.ML->sgMeasData->RowCount(), 8) << "three rows, a blank row and three records";
    EXPECT_EQ(Late.XSelection(), 0) << "a document without a choice: over the time";
    EXPECT_EQ(Late.YSelection(), 6);

    Late.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Late.HasChart());
    EXPECT_TRUE(Late.FChart1->isVisible());
    const QStringList Want = Drawn(*Frame), Got = Drawn(Late);
    EXPECT_EQ(Got, Want);
    EXPECT_EQ(TJXAnalysisFrame::BandPoints(Late.srOkMax).size(), 5) << "three times with limits and both edges";
    int Points = 0;
    for (QLineSeries* S : Late.FChart1->GridSeries())
        Points += int(S->count());
    EXPECT_EQ(Points, 6);
}

// A record reaches the page as one appended row: its list, column widths,
// filters, chart, bands and statistics are what a full read of the same
// document gives, whether the new row widens a column or not.
TEST_F(AnalysisFrameTest, RecordedRowsReadAsAFullReadOfTheDocument)
{
    SetRows({{0, 1, "10 kV", "1.01 nF"}, {10, 2, "12 kV", "2.05 nF"}});
    StoreRowsAndViews();
    Frame->ML->LoadFromXML(1);
    Frame->LoadXMLDoc();
    Frame->show();
    TJXMeasList Manual(nullptr, Src, &Doc, &Pages, Tmp.File("JX6105a.cfg"));
    Bus.RegisterHWND(Manual.Handle());
    Manual.LoadFromXML(1);
    QCoreApplication::processEvents();
    auto& G = *Frame->ML->sgMeasData;
    auto State = [&] {
        QStringList R = Drawn(*Frame);
        TFChart& C = *Frame->Chart();
        R << C.AxisLabels(C.AxisY()).join('|') << C.AxisLabels(C.ValueAxisX()).join('|')
          << QString::number(C.TimeAxisX()->tickCount());
        for (int c = 0; c < G.ColCount(); ++c) {
            const jx::touchui::TColFilter& F = G.Core().Filter(c);
            QString Sel;
            for (bool B : F.Sel)
                Sel += B ? '1' : '0';
            R << QStringLiteral("%1: %2 [%3] %4").arg(c).arg(G.ColWidths(c)).arg(F.Values.join('|'), Sel);
        }
        for (int r = 0; r < G.RowCount(); ++r)
            R << G.Rows(r).join('|');
        return R << G.GetFilter();
    };
    const char* const Texts[] = {"1.000 nF", "2.000 nF", "1234567.125 nF", "0.9 nF"};
    const char* const Conns[] = {"UST A", "UST B", "UST A", "GST A&B with a long name"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        Src.Values[2] = QString::fromLatin1(Texts[i]);
        Src.Values[0] = QString::fromLatin1(Conns[i]);
        Manual.acRecordExecute();
        QCoreApplication::processEvents();
        ASSERT_EQ(G.RowCount(), Manual.sgMeasData->RowCount());
        const QStringList Got = State();
        Frame->ML->LoadFromXML(0);
        Frame->LoadXMLDoc();
        QCoreApplication::processEvents();
        EXPECT_EQ(Got, State());
    }
}

// A record appends the new row's points to the chart, its bands and its
// statistics: after every record the page draws what a build over every row
// draws, over the time and over a list column, through new series, records
// of the same second, rows without a value and a value that changes the scale;
// on a page not on the screen as well, whose chart takes what the records drew
// when it is shown or read.
TEST_F(AnalysisFrameTest, ARecordDrawsWhatABuildOverEveryRowDraws)
{
    struct TCase {
        int X;
        bool Shown;
        const char* Name;
    };
    for (const TCase& Case : {TCase{0, false, "over the time, page hidden"}, TCase{5, false, "over U, page hidden"},
                              TCase{0, true, "over the time"}, TCase{5, true, "over U"}}) {
        SCOPED_TRACE(Case.Name);
        SetRows({{0, 1, "10 kV", "1.01 nF"}, {10, 2, "12 kV", "2.05 nF"}});
        const TFStringGridAdapter A(*Frame->ML->sgMeasData);
        Doc.JX().MeasData().Grid().SetGrid(A);
        Frame->ML->LoadFromXML(1);
        if (Case.Shown)
            Frame->show();
        else
            Frame->hide();
        TJXMeasList Manual(nullptr, Src, &Doc, &Pages, Tmp.File("JX6105a.cfg"));
        Bus.RegisterHWND(Manual.Handle());
        Manual.LoadFromXML(1);
        Show(Case.X, 6);
        QCoreApplication::processEvents();
        struct TRecord {
            const char* U;
            const char* C;
            bool NewSeries;
        };
        const TRecord Records[] = {{"10 kV", "1.000 nF", false},   {"11 kV", "1.020 nF", false},
                                   {"11 kV", " -- ", false},       {"9 kV", "0.980 nF", true},
                                   {"12 kV", "1.010 nF", false},   {"12 kV", "1234567.125 nF", false},
                                   {"13 kV", "1.500 nF", false},   {"14 kV", "0.500 nF", false}};
        int Appended = 0;
        for (const TRecord& R : Records) {
            SCOPED_TRACE(R.C);
            if (R.NewSeries) {
                Manual.sgMeasData->SetRow(Manual.sgMeasData->RowCount() - 1);
                Manual.acNewMeasSerieExecute();
                QCoreApplication::processEvents();
            }
            Src.Values[1] = QString::fromLatin1(R.U);
            Src.Values[2] = QString::fromLatin1(R.C);
            Manual.acRecordExecute();
            QCoreApplication::processEvents();
            ASSERT_EQ(Frame->ML->sgMeasData->RowCount(), Manual.sgMeasData->RowCount());
            ASSERT_EQ(Frame->Chart()->isVisible(), Case.Shown);
            Appended += Frame->Chart()->LastBuildAppended() ? 1 : 0;
            const QStringList Got = Drawn(*Frame);
            // A full read of the document: the list, the chart and the bands
            // over every row.
            Frame->Chart()->ForgetBuild();
            Bus.SendNotifyAll(jx::WM_DOC_READ, 0, 0);
            QCoreApplication::processEvents();
            EXPECT_FALSE(Frame->Chart()->LastBuildAppended());
            EXPECT_EQ(Got, Drawn(*Frame));
        }
        EXPECT_GE(Appended, 5) << "records that only append rows append points";
    }
}

// Storing the document of a page never shown writes the pictures of its
// views, made on a chart made for them, as a page with its chart does.
TEST_F(AnalysisFrameTest, PicturesOfAPageNeverShown)
{
    SetRows({{0, 1, "10 kV", "1.01 nF"}, {10, 1, "12 kV", "0.99 nF"}, {20, 2, "10 kV", "2 nF"}});
    StoreRowsAndViews();
    const QString File = Tmp.File("Views.xml");
    ASSERT_TRUE(Doc.Save(File, false, false));
    struct TCase {
        const char* Name;
        bool ChartAtStart;
    };
    for (const TCase& C : {TCase{"Hidden", false}, TCase{"Charted", true}}) {
        jx::document::TQVXML D;
        ASSERT_TRUE(D.Load(File));
        D.SetFileName(Tmp.File(QStringLiteral("%1.xml").arg(QLatin1String(C.Name))));
        TJXAnalysisFrame F(nullptr, Src, &D, nullptr, Tmp.File("JX6105a.cfg"));
        if (C.ChartAtStart)
            F.Chart();
        F.ML->LoadFromXML(1);
        F.LoadXMLDoc();
        QCoreApplication::processEvents();
        EXPECT_EQ(F.HasChart(), C.ChartAtStart);
        F.StoreXMLDoc(false, 1);
        EXPECT_TRUE(F.HasChart()) << C.Name;
        EXPECT_EQ(D.JX().Setup().JPEGCount().GetValue(), 2);
        ASSERT_EQ(D.JX().Setup().JPEGFiles().Count(), 2);
        EXPECT_EQ(D.JX().Setup().JPEGFiles().Items(1).GetTitle(), QStringLiteral("A&&B"));
        EXPECT_EQ(F.pcViewSelector->currentIndex(), 0) << "the active view again";
        F.StoreXMLDoc(false, 4);
    }
    for (const char* Picture : {"1.jpg", "2.jpg", ".jpg"}) {
        const QImage Hidden(Tmp.File(QStringLiteral("Hidden") + QLatin1String(Picture)));
        const QImage Charted(Tmp.File(QStringLiteral("Charted") + QLatin1String(Picture)));
        ASSERT_FALSE(Hidden.isNull()) << Picture;
        EXPECT_EQ(Hidden.size(), QSize(640, 400)) << Picture;
        EXPECT_TRUE(Hidden == Charted) << Picture;
        // The diagram, not a blank sheet: a chart never laid out on the
        // screen is laid out at the picture's size (the JPEG is lossy: near
        // white counts as white).
        int White = 0, All = 0;
        for (int y = 0; y < Hidden.height(); y += 8)
            for (int x = 0; x < Hidden.width(); x += 8, ++All) {
                const QColor C = Hidden.pixelColor(x, y);
                White += C.red() > 250 && C.green() > 250 && C.blue() > 250;
            }
        EXPECT_LT(White, All / 4) << Picture;
    }
}

TEST(AnalysisAxisLabels, NumbersWithUpToSevenDecimals)
{
    struct Case {
        const char* Text; bool Bottom; const char* Shown;
    };
    const Case Cases[] = {
        {"0.30000000000000004", false, "0.3"}, {"1.25", false, "1.25"}, {"12", false, "12"},
        {"0.0000000000000000000001", false, "0"}, {"1.123456789", false, "1.1234568"},
        {"1'000", true, "1000"}, {"1'000", false, "1'000"}, {"2 kV", false, "2000"}, {"19.12.26 10:00", true, "19.12.26 10:00"},
        {"-2.5", true, "-2.5"}};
    for (const Case& C : Cases)
        EXPECT_EQ(TJXAnalysisFrame::AxisLabelText(QString::fromLatin1(C.Text), C.Bottom), QString::fromLatin1(C.Shown))
            << C.Text;
}

// A zoom sets both increments to a tenth of the range shown; scrolling the
// bottom axis keeps the scrolled range and the bands reach its edges.
TEST_F(AnalysisFrameTest, ZoomAndScrollRules)
{
    SetRows({{0, 1, "10 kV", "1.01 nF"}, {10, 1, "12 kV", "0.99 nF"}});
    Show(5, 6);
    Frame->show();
    QCoreApplication::processEvents();
    TFChart& C = *Frame->Chart();
    // The left axis labels follow the frame's rule.
    for (const QString& L : C.AxisLabels(C.AxisY()))
        EXPECT_EQ(TJXAnalysisFrame::AxisLabelText(L, false), L) << L.toStdString();
    const QRectF P = C.chart()->plotArea();
    C.Zoom(QRectF(P.topLeft(), QSizeF(P.width() / 2, P.height() / 2)));
    for (QValueAxis* A : {C.ValueAxisX(), C.AxisY()}) {
        EXPECT_EQ(A->tickType(), QValueAxis::TicksDynamic);
        EXPECT_DOUBLE_EQ(A->tickInterval(), jx::foundation::NiceUp((A->max() - A->min()) / 10));
    }
    C.UndoZoom();
    EXPECT_NEAR(C.ValueAxisX()->min(), 9.4, 1e-9);
    C.Scroll(-P.width() / 4, 0); // the plot moves left: larger X
    const double XMin = C.ValueAxisX()->min(), XMax = C.ValueAxisX()->max();
    EXPECT_GT(XMin, 9.4 + 0.5);
    const QList<QPointF> Ok = Band(Frame->srOkMax);
    ASSERT_EQ(Ok.size(), 4);
    EXPECT_DOUBLE_EQ(Ok.front().x(), XMin);
    EXPECT_DOUBLE_EQ(Ok.back().x(), XMax);
    EXPECT_DOUBLE_EQ(Band(Frame->srFailMax).back().x(), XMax);
    EXPECT_DOUBLE_EQ(C.ValueAxisX()->min(), XMin) << "the scroll stays";
}

} // namespace
