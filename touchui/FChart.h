#pragma once
// TFChart: a chart that draws one column of a string grid over another, or
// over the record times of column 0. The rows fall into measurement series,
// each a line series with point markers and its own colour; values with SI
// prefixes and units are scaled to a power of 1000 per axis, the unit shown
// on the axis. The chart follows the grid model and rebuilds once per burst
// of changes, on the next turn of the event loop.
#include "platform/Clock.h"
#include "touchui/FStringGrid.h"
#include "touchui/GridCells.h"
#include "touchui/Gradient.h"
#include "touchui/PanelButton.h"

#include <QChartView>
#include <QDateTimeAxis>
#include <QHash>
#include <QLineSeries>
#include <QPointer>
#include <QRubberBand>
#include <QTimer>
#include <QValueAxis>
#include <functional>
#include <vector>

namespace jx::touchui {

enum TNewMeasSeriesAt { nmEmptyLine, nmNewTime, nmNone };

struct TCalcResults {
    QString UnitLbl;
    int Count = 0;
    double Min = 0, Max = 0, StdDev = 0, Mean = 0, TotalVariance = 0, Variance = 0, SigmaDelta = 0;
};

class TFChart : public QChartView {
    Q_OBJECT
public:
    explicit TFChart(QWidget* Parent = nullptr);
    ~TFChart() override;

    // ---- the grid
    TFStringGrid* FStringGrid() const { return FStrGrid; }
    void SetFStringGrid(TFStringGrid* AGrid);

    // ---- column choice; a value of the grid's column count or more is the
    // record time of column 0
    int XSelection() const { return FXSelection; }
    int YSelection() const { return FYSelection; }
    void SetXSelection(int V) { SetSelection(0, V); }
    void SetYSelection(int V) { SetSelection(1, V); }
    void SetSelection(int Index, int V);
    bool XIsTime() const;
    bool YIsTime() const;

    double XMultiplier() const { return FXMultiplier; }
    double YMultiplier() const { return FYMultiplier; }
    QString XUnit() const { return FXUnit; }
    QString YUnit() const { return FYUnit; }
    QString XAxeUnit, YAxeUnit;
    QString TitleStr() const { return FTitleStr; }
    // The title a build gives for a column choice of AGrid: the Y column's
    // header and the X column's in brackets ("tan d [Time]").
    static QString TitleFor(const TFStringGrid& AGrid, int AX, int AY);
    void SetTitleStr(const QString& S);
    TNewMeasSeriesAt NewMeasSeriesAt = nmNewTime;

    // ---- appearance of the axis labels
    bool CenterColor() const { return FCenterColor; }
    void SetCenterColor(bool B);
    double ColorScale() const { return FColorScale; }
    void SetColorScale(double S);
    QColor GradientStart() const { return FGradStart; }
    QColor GradientMid() const { return FGradMid; }
    QColor GradientEnd() const { return FGradEnd; }
    void SetGradientStart(const QColor& C);
    void SetGradientMid(const QColor& C);
    void SetGradientEnd(const QColor& C);

    // ---- series and axes
    // The series with every point given to them (see ApplyPoints).
    const QList<QLineSeries*>& GridSeries() const
    {
        ApplyPoints();
        return FGridSeries;
    }
    // Points appended while the chart is not on the screen wait here, so that
    // a hidden chart does not lay its series out again for every record;
    // showing the chart, or reading its series, gives them to the series.
    void ApplyPoints() const;
    QValueAxis* AxisY() const { return FAxisY; }
    // The bottom axis: a value axis, or a date-time axis while X is the time.
    QAbstractAxis* AxisX() const;
    QValueAxis* ValueAxisX() const { return FAxisX; }
    QDateTimeAxis* TimeAxisX() const { return FAxisT; }
    // The date-time labels of the time axis, or blanks while it has no range.
    static constexpr const char* TimeLabelFormat = "dd.MM.yy hh:mm:ss";
    // The time axis's label format: the document's date and time formats.
    static QString TimeLabelQtFormat();
    void ShowTimeLabels(bool AShow);
    bool TimeLabelsShown() const;
    // Chart X of a record time (milliseconds of the local date and time).
    static double TimeToX(jx::platform::TDateTime DT);
    static jx::platform::TDateTime XToTime(double X);
    // Chart X of a time cell in the document format; false when it does not
    // read. Remembers the texts it has read.
    bool CellTimeToX(const QString& S, double& X) const;
    // Series of the owner (bands, for example): kept on the current axes.
    void AddOwnSeries(QAbstractSeries* S);

    // Builds the series over the grid's rows. When only rows were appended
    // since the last build (the rows it read unchanged, the same columns,
    // choice and scales), the new rows' points are appended instead: the
    // same series, points, ranges and statistics as a build over every row.
    void BuildSeries();
    // The range of the grid's series' points (as drawn, scaled) when they
    // are those the last build made over the grid as it is; false otherwise.
    bool SeriesRange(double& AMinX, double& AMaxX, double& AMinY, double& AMaxY) const;
    // Whether the last BuildSeries only appended rows to the build before it.
    bool LastBuildAppended() const { return FBuild.Appended; }
    // The next BuildSeries reads every row.
    void ForgetBuild() { FBuild = TBuildState(); }
    // The owner sets both axes' ranges after every build (in its
    // OnSelectionChange, or right after BuildSeries): the build leaves them.
    bool OwnerSetsRanges = false;
    void CalcMultiplier(const QString& AXUnit, const QString& AYUnit);
    // The scale of one axis from the largest absolute value AMax and the
    // unit: the factor for its values (a power of 1000) and the axis unit
    // text ("[pF]", "[%]", empty without a unit). Time axes are not scaled.
    static void AxisScale(const QString& AUnit, bool AIsTime, double AMax, double& AMult, QString& AAxeUnit);
    // The range of a value axis over data from AMin to AMax when they are
    // equal (a steady value): a span of a twentieth of the value around it,
    // so that the value stands in the middle of a scale of its own size
    // instead of as a flat line on the zero of a wide one; 0 gets +-0.05.
    // Data that varies keeps its range.
    static void FitSteadyRange(double& AMin, double& AMax);
    // The unit of a number text without its SI prefix ("F" of " 100 pF").
    static QString CellUnit(const QString& S);
    void CreateAxisButtons();
    // Rebuilds now and fires OnSelectionChange.
    void DoChange(QObject* Sender);
    // Statistics of the Y column over the visible data rows; false without values.
    bool CalcSelected(TCalcResults& ARes) const;
    QString GetXTitle() const { return XSelBtn ? XSelBtn->Caption() : QString(); }
    QString GetYTitle() const { return YSelBtn ? YSelBtn->Caption() : QString(); }
    // The column popup of an axis label; ChooseColumn is what its entries do.
    void ShowColumnPopup(bool AForX);
    void ChooseColumn(bool AForX, int ACol);
    TPanelButton* ActivePopup() const { return actPopup; }

    // ---- axis labels: a tick every increment (the axis's tick interval when
    // set, else the 1-2-5 step above an eighth of its range); each label is
    // the value in the format "##0.##########", which OnGetAxisLabel may change.
    // The time axis keeps its date-time labels.
    static QString AxisValueText(double V);
    QStringList AxisLabels(const QValueAxis* A) const;
    void UpdateAxisLabels();
    std::function<void(TFChart*, QValueAxis*, QString&)> OnGetAxisLabel;

    // ---- zoom and scroll. With the mouse: a rectangle dragged with the left
    // button towards the lower right zooms into it, one dragged towards the
    // upper left undoes the zoom; dragging with the right button scrolls (a
    // right click without dragging opens the context menu).
    void Zoom(const QRectF& ARect); // in pixels of the view
    void UndoZoom();
    void Scroll(double ADx, double ADy); // pixels, the content follows the mouse
    std::function<void(TFChart*)> OnZoom;
    std::function<void(TFChart*)> OnUndoZoom;
    std::function<void(TFChart*, bool ABottom)> OnScroll;

    std::function<void(TFChart*)> OnSelectionChange;
    // The user chose a column in an axis popup (after OnSelectionChange).
    std::function<void(TFChart*)> OnColumnChosen;
    std::function<void(TFChart*)> OnAfterDraw;
    // The chart is about to be shown.
    std::function<void(TFChart*)> OnShow;

    TExtStaticText* XSelBtn = nullptr;
    TExtStaticText* YSelBtn = nullptr;

    // Series colours and marker shapes, used in turn.
    static QColor SeriesColor(int AIndex);

protected:
    void paintEvent(QPaintEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;
    void showEvent(QShowEvent* E) override;
    void mousePressEvent(QMouseEvent* E) override;
    void mouseMoveEvent(QMouseEvent* E) override;
    void mouseReleaseEvent(QMouseEvent* E) override;
    bool viewportEvent(QEvent* E) override;

private:
    // Where the last build stopped: what it read, and the state of its pass
    // over the rows, so that rows appended later continue it.
    struct TBuildState {
        bool Valid = false;
        bool Appended = false;
        const TFStringGrid* Grid = nullptr;
        int Rows = 0, Cols = 0, X = 0, Y = 0;
        TNewMeasSeriesAt At = nmNewTime;
        QString DateFormat, TimeFormat;
        jx::foundation::TRowsStamp Stamp;
        int Series = 0;        // series made so far
        qsizetype Points = 0;  // points over all series
        bool SkipBlanks = false; // inside a run of blank rows that ends the series
        QString SeriesStart, XU, YU, LastYS;
        bool HaveXU = false, HaveYU = false;
        double MX = 0, MY = 0;   // largest absolute values read
        double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0; // over the scaled points
        std::vector<double> YValues; // the Y column's values of the data rows (statistics)
    };
    // One row of the pass: the new series it starts (with their rows) and its point.
    void BuildRow(TBuildState& B, int ARow, QList<QList<QPointF>>& APoints, QList<int>& ANewSeriesRows) const;
    QLineSeries* MakeSeries(int AIndex, const QString& AStart, QLineSeries* AReuse);
    bool AppendBuild();
    // The last build read the grid's rows as they stand, with the current choice.
    bool BuiltIsCurrent() const;
    void FinishBuild(double MinX, double MaxX, double MinY, double MaxY);
    void ScheduleRebuild();
    void RelabelAxis(QValueAxis* A);
    // The points on the axis are whole numbers, not all the same.
    bool WholeData(const QValueAxis* A) const;
    void SpaceTimeTicks();
    void PlaceAxisButtons();
    void UpdateAxisCaptions();
    void UseTimeAxis(bool ATime);
    QString Header(int ACol) const;
    // A column's header; a column past the last one is the record time of column 0.
    static QString Header(const TFStringGrid& AGrid, int ACol);

    bool FCenterColor = true;
    double FColorScale = 2;
    QColor FGradStart = Qt::white, FGradMid, FGradEnd = QColor(128, 128, 128);
    QPointer<TFStringGrid> FStrGrid;
    QList<QMetaObject::Connection> FGridConnections;
    int FXSelection = 1, FYSelection = 1;
    double FXMultiplier = 1, FYMultiplier = 1;
    QString FTitleStr;
    QList<QLineSeries*> FGridSeries;
    QList<QAbstractSeries*> FOwnSeries;
    QPointer<TPanelButton> actPopup;
    QString FXUnit, FYUnit;
    QValueAxis* FAxisX = nullptr;
    QValueAxis* FAxisY = nullptr;
    QDateTimeAxis* FAxisT = nullptr;
    bool FTimeAxis = false;
    QTimer FRebuild;
    bool FRelabeling = false;
    bool FHasPoints = true; // the last build drew something: the value axes show their scales
    QRectF FLabelledPlot; // the plot the axis labels were spaced for
    // Mouse: the rubber band of a zoom, the right button's scroll.
    QRubberBand* FBand = nullptr;
    QPoint FPressPos, FLastPos;
    bool FLeftDown = false, FRightDown = false, FRightDragged = false, FResending = false;
    bool FContextPending = false;
    QPoint FContextPos, FContextGlobal;
    TBuildState FBuild;
    mutable QList<QList<QPointF>> FPendingPoints; // per grid series
    mutable qsizetype FPendingCount = 0;
    mutable QHash<QString, double> FTimes; // time texts read, per document format
    mutable QString FTimesDateFormat, FTimesTimeFormat;
};

} // namespace jx::touchui
