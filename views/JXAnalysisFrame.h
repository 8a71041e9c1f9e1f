#pragma once
// TJXAnalysisFrame: the measurement list of the test document above a chart
// of one list column over another or over the record time, with the
// tolerance bands of the sequence limits behind the curve, named views (a
// row filter plus the X and Y choice) as tabs below the chart, and one JPEG
// picture per view beside the document.
#include "document/QVXML.h"
#include "views/PageBus.h"
#include "platform/MessageIds.h"
#include "touchui/FChart.h"
#include "touchui/FStringGrid.h"
#include "touchui/PanelButton.h"
#include "touchui/XPPageControl.h"
#include "views/JXMeasList.h"
#include "views/MeasSource.h"

#include <QAreaSeries>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace jx::views {

// Picture of a view: the document's path with its extension replaced by the
// view number (1-based) and ".jpg"; ANumber 0 gives the single picture
// of Print Actual Diagram (".jpg").
QString ViewPictureName(const QString& ADocFile, int ANumber);
// A view name proposed from a list filter: the chosen values, "All" without any.
QString FilterToViewName(const QString& Filter);

class TJXAnalysisFrame : public QWidget {
    Q_OBJECT
public:
    // Without a document (ADoc nullptr) the frame is detached: it stores
    // nothing, and offers no record, edit, column or view action.
    TJXAnalysisFrame(QWidget* AOwner, IJXMeasSource& ASource, jx::document::TQVXML* ADoc,
                     IPageBus* AMsgList, const QString& ACfgFileName);
    ~TJXAnalysisFrame() override;

    // The frame's handle on the notification bus; the frame's list follows
    // the document through it (the list's own handle stays off the bus).
    jx::platform::HWND Handle() const { return FHandle; }
    bool Detached() const { return FDoc == nullptr; }

    TJXMeasList* ML = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* pnAnalysis = nullptr;
    // The chart is made when the page is first shown, or when something needs
    // it drawn (a picture, a caller through Chart()); until then FChart1, the
    // band series, mnAnalysis1 and lbStatistics are null and the frame keeps
    // the column choice itself. On creation it draws the list as it stands.
    jx::touchui::TFChart* FChart1 = nullptr;
    jx::touchui::TFChart* Chart();
    bool HasChart() const { return FChart1 != nullptr; }
    // The chart's column choice, with or without a chart; a value of the
    // list's column count or more is the record time.
    int XSelection() const { return FChart1 ? FChart1->XSelection() : FXSelection; }
    int YSelection() const { return FChart1 ? FChart1->YSelection() : FYSelection; }
    // The chart's title: the Y column's header and the X column's in brackets.
    QString TitleStr() const;
    // Drawn in this order: the plot reads fail, attention, OK, attention, fail from top to bottom.
    QAreaSeries* srFailMax = nullptr;
    QAreaSeries* srAttentionMax = nullptr;
    QAreaSeries* srOkMax = nullptr;
    QAreaSeries* srAttentionMin = nullptr;
    QAreaSeries* srOkMin = nullptr;
    QAreaSeries* srFailMin = nullptr;
    jx::touchui::TFStringGrid* sgView = nullptr;
    jx::touchui::TXPPageControl* pcViewSelector = nullptr;
    jx::touchui::TPanelButton* bnView = nullptr;
    QMenu* mnAnalysis1 = nullptr;
    bool Loading = false;

    void OnSelectionChange(jx::touchui::TFChart* Sender);
    // An axis label of the chart: a number reads as itself with up to seven
    // decimals ("0" below 1e-20); the bottom axis drops every "'" first.
    static QString AxisLabelText(const QString& AText, bool ABottom);
    // A zoom sets both axes' increments; a scroll of the bottom axis moves the
    // bands with it.
    void ChartZoom();
    void ChartScroll(bool ABottom);
    void LoadXMLDoc();
    void StoreXMLDoc(bool DoNotify, int WParam);
    void StoreJPEGs(int WParam);
    void pcViewSelectorChange();
    void FChart1SelectionChange();

    // View commands; from bnView they also store and announce the change.
    void AddView();
    void DeleteView();
    void RenameView();
    void SaveView();
    void PrintActualDiagram();
    void bnViewClick(int AState);

    // The statistics line of the chart's data, and the label that shows it.
    QString StatisticsText();
    // Sets the statistics line (and the left axis title) from the chart as built now.
    void UpdateStatistics();
    QLabel* lbStatistics = nullptr;
    // Points of a band series (its upper line).
    static QList<QPointF> BandPoints(const QAreaSeries* S);

protected:
    void showEvent(QShowEvent* E) override;

private:
    // The chart's part (in the chart module): made, then its bands drawn for
    // the column choice and the sequence limits.
    void MakeChart();
    void DrawBands();
    // Sets the column choice, on the chart as well when there is one.
    void SetSelection(int AX, int AY);
    void HandleMessage(jx::platform::TMessage& M);
    void ClearBands();
    // After a record (DocReadRecorded) the document table holds one row more
    // behind the list's rows: that row is appended instead of reading the
    // whole table. False when the table does not fit.
    bool AppendRecordedRow();
    // Applies the active view: X, Y and the list filter; the chart is
    // rebuilt, and the bands too unless the selection event is off. False
    // without an active view.
    bool ApplyView(bool ARebuild);
    void ActivateView(int AIndex);
    void RebuildTabs();
    bool AskViewName(QString& AName);
    bool WritePicture(const QString& AFileName);
    void PlaceStatistics();

    IJXMeasSource& FSource;
    jx::document::TQVXML* FDoc;
    IPageBus* FMsgList; // the pages' bus (none: the frame tells no page)
    jx::platform::TNotifyTarget* FHandle = nullptr;
    bool FStoring = false;
    bool FKeepAxes = false; // bands over the axes as they are (after a scroll)
    bool FSelectionEvent = true;
    // While set, a change of the chart leaves its statistics line pending.
    bool FStatisticsDeferred = false;
    bool FStatisticsPending = false;
    // The column choice while there is no chart; the chart keeps it once made.
    int FXSelection = 1;
    int FYSelection = 1;
    // Where the chart goes in the panel, and what holds its place (and its
    // minimum height) until it is made.
    QVBoxLayout* FChartLayout = nullptr;
    QWidget* FChartSlot = nullptr;
    // The bands' pass over the rows as the last DrawBands left it. While the
    // document has changed by records only since a full read of it
    // (FBandsAppend), the limits stand and only appended rows are read.
    struct TBandRows;
    std::shared_ptr<TBandRows> FBandRows;
    bool FBandsAppend = false;
    // The bands and axes a record drew while the chart was not on the screen,
    // given to the chart when it is shown, drawn or its bands are read.
    std::function<void()> FPendingBands;
    void SetPendingBands(std::function<void()> AApply);
    void ApplyBands();
    static std::vector<TJXAnalysisFrame*>& BandsPending();
};

} // namespace jx::views
