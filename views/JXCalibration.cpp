// The calibration page: its tabs, grids and files, settings, buttons, messages, the
// factor calculation and the chart; what the page does for its run stands in
// JXCalibrationRun.cpp.
#include "views/JXCalibrationLocal.h"

namespace jx::views {

// ---- creation -----------------------------------------------------------------------------------

TJXCalibrator::TJXCalibrator(QObject* AOwner) : QObject(AOwner)
{
    // The three objects form a chain: the calibrator talks through the device and the device
    // through the board, so each is made before the one that refers to it. All are children of
    // this object and go with it.
    PC488Controller1 = new jx::bus::TPC488Controller(this);
    PC488Controller1->setObjectName(QStringLiteral("PC488Controller1"));
    PC488Controller1->SetIOAddress(696);
    PC488Controller1->SetBoardParams(jx::bus::pcBoard1);
    PC488Device1 = new jx::bus::TPC488Device(this);
    PC488Device1->setObjectName(QStringLiteral("PC488Device1"));
    PC488Device1->SetGPIBBoard(PC488Controller1);
    PC488Device1->SetGPIBAddress(3);
    PC488Device1->SetEOS(jx::bus::eosCR);
    PC488Device1->SetSendWithREN(true);
    Datron4700 = new jx::bus::TDatron4700(this);
    Datron4700->setObjectName(QStringLiteral("Datron4700"));
    Datron4700->SetGPIBDevice(PC488Device1);
}

// Works on its two arguments alone and touches nothing of a page, so the calibrator and the
// instrument can be brought to rest before any page exists.
void TJXCalibFrame::StartIdle(ICalibRunUnit& AUnit, TJXCalibrator& ACalibrator)
{
    ACalibrator.Datron4700->SetPowerOn(false);
    TCalibrationRun::IdleUnit(AUnit);
}

// The page's own part of coming to rest: grids unlocked, buttons back. It does not reach the
// calibrator or the instrument.
void TJXCalibFrame::ShowIdle()
{
    UnlockSeqGrids();
    SetCalButtons(false);
}

TJXCalibFrame::TJXCalibFrame(QWidget* Parent, ICalibPageUnit& AUnit, TJXCalibrator* ACalibrator)
    : QWidget(Parent), FU(AUnit)
{
    setObjectName(QStringLiteral("JXCalibFrame1"));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new jx::touchui::TXPPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    L->addWidget(PageControl1, 1);
    const char* Tabs[] = {"Calibration Data", "Cable Params", "Test Sequence (intern)", "Measuring Results (intern)",
                          "Test Sequence (datron)", "Measuring Results (datron)", "Datron 4700", "Info"};
    const char* TabNames[] = {"tsCalData",   "tsCableParams", "tsSeqIntern", "tsMeasIntern",
                              "tsSeqDatron", "tsMeasDatron",  "tsDatron",    "tsInfo"};
    // The ct constants index this array, so the captions, the object names and those constants
    // must keep the same order.
    QWidget* Pages[8];
    for (int i = 0; i < 8; ++i) {
        Pages[i] = new QWidget(PageControl1);
        Pages[i]->setObjectName(QString::fromLatin1(TabNames[i]));
        PageControl1->addTab(Pages[i], QString::fromUtf8(Tabs[i]));
    }
    // A calibrator handed in stays with its owner; one made here is a child of the page and goes
    // with it.
    TJXCalibrator* Cal = ACalibrator ? ACalibrator : new TJXCalibrator(this);
    PC488Controller1 = Cal->PC488Controller1;
    PC488Device1 = Cal->PC488Device1;
    Datron4700 = Cal->Datron4700;
    // The run keeps working with this calibrator by reference, so it is made before the run and
    // must outlive it.
    FCalibrator = std::make_unique<TDatronCalibrator>(*Datron4700);
    ICalibRunPage& RunPage = *this;
    FRun = std::make_unique<TCalibrationRun>(FU.RunUnit(), *FCalibrator, RunPage);

    BuildCalData(Pages[ctCalData]);
    BuildCableParams(Pages[ctCableParams]);
    BuildSeqTab(Pages[ctSeqIntern], false);
    BuildMeasTab(Pages[ctMeasIntern], false);
    BuildSeqTab(Pages[ctSeqDatron], true);
    BuildMeasTab(Pages[ctMeasDatron], true);
    BuildDatronTab(Pages[ctDatron]);
    auto* Info = new QLabel(Pages[ctInfo]);
    Info->setObjectName(QStringLiteral("imInfo"));
    (new QVBoxLayout(Pages[ctInfo]))->addWidget(Info);

    auto* Bar = new QWidget(this);
    Bar->setObjectName(QStringLiteral("StatusBar1"));
    auto* BL = new QHBoxLayout(Bar);
    BL->setContentsMargins(4, 0, 4, 0);
    for (int i = 0; i < 2; ++i) {
        StatusPanel[i] = new QLabel(Bar);
        StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        BL->addWidget(StatusPanel[i], i == 0 ? 2 : 1);
    }
    L->addWidget(Bar);

    // The separator is set before any grid loads its file, and the results grids are loaded right
    // below.
    for (TFStringGrid* G : {sgCal, sgSeq, sgSeqExt, sgMeas, sgMeasExt})
        G->Core().SetListSeparator(cSep);
    InitResultsGrid(sgMeas, false);
    InitResultsGrid(sgMeasExt, true);

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXCalibFrameHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });

    // A replaceable function: CellClick calls it with the cell's text and takes the changed text
    // back. On cancel it returns false and leaves AValue alone.
    OnKeypad = [this](const QString& ACaption, const QString& AUnit, QString& AValue) {
        double V = 0;
        ReadNum(AValue, V, AUnit);
        jx::touchui::TNumInputForm F(window());
        F.SetParams(V, AUnit, !AUnit.isEmpty(), ACaption, 12, 7, false, 1, true);
        F.SetAllowEmpty(true);
        F.CheckLimits = false;
        F.AllowZero = true;
        if (F.exec() != QDialog::Accepted)
            return false;
        AValue = F.GetValueStr(!AUnit.isEmpty());
        return true;
    };
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The run has no thread of its own on this page: it moves on through ProcessSequence, about
    // five times a second.
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { ProcessSequence(); });
    // Connected after the tabs were added, so building the page raises no store. The page index is
    // among the stored settings, which is why a tab change writes them.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int I) {
        // The calibrator's indicators show the state now, not their design texts.
        if (I == ctDatron)
            ShowDatronState();
        if (!Loading)
            StoreSettings();
    });

    // Needs everything built above: it fills the sequence grids, the edit fields and the factor
    // grid, and reads the wait times into the run.
    LoadSettings();
    ctMeas->SetXSelection(1);
    ctMeas->SetYSelection(15);
    ctMeasExt->SetXSelection(1);
    ctMeasExt->SetYSelection(15);
    // Made with the program's calibrator the page comes after the start-up,
    // which stopped the calibrator and the instrument already (StartIdle).
    if (ACalibrator)
        ShowIdle();
    else
        FRun->Stop();
    ShowDatronState();
    // Started last, so the first tick finds a loaded page and a run at rest.
    Timer1->start();
}

TJXCalibFrame::~TJXCalibFrame()
{
    // Stopped first, since a tick after the reset below would call into a run that is gone.
    Timer1->stop();
    // A page that goes during a run leaves the values of before the run in the sensors, so
    // that whatever stores the configuration later keeps them; the calibrator goes after the run.
    FRun.reset();
}

void TJXCalibFrame::BuildCalData(QWidget* P)
{
    auto* L = new QGridLayout(P);
    sgCal = new TFStringGrid(P);
    sgCal->SetName(QStringLiteral("sgCal"));
    sgCal->setObjectName(QStringLiteral("sgCal"));
    sgCal->SetColCount(CalHeader().size());
    sgCal->SetFixedRows(1);
    // The first column holds the names of shunts and gains, which LoadCalFactors writes and which
    // are not values to edit.
    sgCal->SetFixedCols(1);
    sgCal->SetEditable(true);
    L->addWidget(sgCal, 0, 0, 1, 3);

    auto* gbAvg = new QGroupBox(QStringLiteral("Averaging and Accuracy"), P);
    gbAvg->setObjectName(QStringLiteral("gbAveraging"));
    auto* A = new QGridLayout(gbAvg);
    bnAveraging = new TPanelButton(gbAvg);
    bnAveraging->setObjectName(QStringLiteral("bnAveraging"));
    bnAveraging->AddState(QStringLiteral("Off"), -1);
    bnAveraging->AddState(QStringLiteral("On"), -1);
    bnAveraging->SetStateMax(1);
    bnAveraging->setMinimumSize(80, 30);
    bnAveraging->OnClick = [this](TPanelButton*) { DataChanged(); };
    A->addWidget(bnAveraging, 0, 0, 1, 2);
    // Each entry points to the member that receives its edit field, so one loop makes the fields,
    // labels and object names.
    struct {
        QLineEdit** E;
        const char* Name;
        const char* Caption;
    } Fields[] = {{&edMinAccCount, "edMinAccCount", "Min Deep UST"},
                  {&edMinStdDev, "edMinStdDev", "Min StdDev UST"},
                  {&edAvgDeep, "edAvgDeep", "Avg. Buffer Deep UST"},
                  {&edClearRange, "edClearRange", "Clear Range UST"}};
    int r = 1;
    for (auto& F : Fields) {
        *F.E = Edit(gbAvg, F.Name);
        A->addWidget(new QLabel(QString::fromUtf8(F.Caption), gbAvg), r, 0);
        A->addWidget(*F.E, r++, 1);
    }
    cbMixed = new QCheckBox(QStringLiteral("Mixed"), gbAvg);
    cbMixed->setObjectName(QStringLiteral("cbMixed"));
    cbMinMaxPP = new QCheckBox(QStringLiteral("MinMax Per Period"), gbAvg);
    cbMinMaxPP->setObjectName(QStringLiteral("cbMinMaxPP"));
    lbAvgInfo = new QLabel(gbAvg);
    lbAvgInfo->setObjectName(QStringLiteral("lbAvgInfo"));
    A->addWidget(cbMixed, r, 0);
    A->addWidget(cbMinMaxPP, r++, 1);
    A->addWidget(lbAvgInfo, r, 0, 1, 2);
    L->addWidget(gbAvg, 1, 0);

    auto* gbRef = new QGroupBox(QStringLiteral("Reference Capacitance"), P);
    gbRef->setObjectName(QStringLiteral("gbRefCapacitance"));
    auto* R = new QGridLayout(gbRef);
    edIntCnValue = Edit(gbRef, "edIntCnValue");
    R->addWidget(new QLabel(QStringLiteral("Cn INT"), gbRef), 0, 0);
    R->addWidget(edIntCnValue, 0, 1);
    L->addWidget(gbRef, 1, 1);

    auto* gbMisc = new QWidget(P);
    auto* M = new QGridLayout(gbMisc);
    edRSV = Edit(gbMisc, "edRSV");
    edCnx = Edit(gbMisc, "edCnx");
    edADCVoltOfs = Edit(gbMisc, "edADCVoltOfs");
    edIntWaitTime = Edit(gbMisc, "edIntWaitTime");
    edExtWaitTime = Edit(gbMisc, "edExtWaitTime");
    int m = 0;
    for (auto [E, C] : {std::pair{edRSV, "Rsv"}, {edCnx, "Cnx"}, {edADCVoltOfs, "ADC Voltage Offset"},
                        {edIntWaitTime, "Setup Time intern [s]"}, {edExtWaitTime, "Setup Time datron [s]"}}) {
        M->addWidget(new QLabel(QString::fromUtf8(C), gbMisc), m, 0);
        M->addWidget(E, m++, 1);
    }
    bnSaveCal = Button(gbMisc, "bnSaveCal", QStringLiteral("Save "));
    bnCalDefault = Button(gbMisc, "bnCalDefault", QStringLiteral("Default Values"));
    M->addWidget(bnSaveCal, m, 0);
    M->addWidget(bnCalDefault, m, 1);
    L->addWidget(gbMisc, 1, 2);
    L->setRowStretch(0, 1);

    bnSaveCal->OnClick = [this](TPanelButton*) { bnSaveCalClick(); };
    bnCalDefault->OnClick = [this](TPanelButton*) { bnCalDefaultClick(); };
    // Mixed selects which of two sets of averaging values the fields show. They are filled again
    // at once, because FieldsToData writes them to the set this box names; old texts would land in
    // the other set.
    connect(cbMixed, &QCheckBox::clicked, this, [this] { DataToFields(); });
    // Uses clicked, which Qt emits for the user's click but not for setChecked, so DataToFields
    // can set the box without storing anything.
    connect(cbMinMaxPP, &QCheckBox::clicked, this, [this](bool On) {
        FU.SetMinMaxCalcPerPeriod(On);
        DataChanged();
    });
    // editingFinished does not follow a setText from code, so only the user's entries lead to a
    // store.
    for (QLineEdit* E : {edMinAccCount, edMinStdDev, edAvgDeep, edClearRange, edIntCnValue, edRSV, edCnx,
                         edADCVoltOfs, edIntWaitTime, edExtWaitTime})
        connect(E, &QLineEdit::editingFinished, this, [this] { DataChanged(); });
    connect(sgCal, &QAbstractItemView::clicked, this, [this](const QModelIndex& I) { CellClick(sgCal, I); });
}

void TJXCalibFrame::BuildCableParams(QWidget* P)
{
    auto* L = new QGridLayout(P);
    const char* Names[CableInputs] = {"Input A", "Input B", "Input HV Gnd", "Cn INT", "Cn EXT"};
    for (int i = 0; i < CableInputs; ++i) {
        gbCable[i] = new QGroupBox(QString::fromUtf8(Names[i]), P);
        gbCable[i]->setObjectName(QStringLiteral("gbCable%1").arg(i));
        auto* G = new QGridLayout(gbCable[i]);
        edCableCap[i] = Edit(gbCable[i], "edCableCap");
        edCableRes[i] = Edit(gbCable[i], "edCableRes");
        edCableLen[i] = Edit(gbCable[i], "edCableLen");
        // The length is for display only: DataToFields shows it, and FieldsToData does not read it
        // back.
        edCableLen[i]->setReadOnly(true);
        G->addWidget(new QLabel(QStringLiteral("Coating Capacitance [F/m]"), gbCable[i]), 0, 0);
        G->addWidget(edCableCap[i], 0, 1);
        G->addWidget(new QLabel(QStringLiteral("Coating Resistance [Ohm/m]"), gbCable[i]), 1, 0);
        G->addWidget(edCableRes[i], 1, 1);
        G->addWidget(new QLabel(QStringLiteral("Length [m]"), gbCable[i]), 2, 0);
        G->addWidget(edCableLen[i], 2, 1);
        for (QLineEdit* E : {edCableCap[i], edCableRes[i]})
            connect(E, &QLineEdit::editingFinished, this, [this] { DataChanged(); });
        // Two boxes per row: box 3 stands in row 1, column 1, and box 4 alone in row 2.
        L->addWidget(gbCable[i], i / 2, i % 2);
    }
    // Inputs B, HV ground and the internal Cn exist on the Zavra models only.
    for (int i : {1, 2, 3})
        gbCable[i]->setVisible(FU.IsZavra());
}

// Called once for the internal and once for the external sequence; AExt picks the names, the
// members to fill and the run the button starts.
void TJXCalibFrame::BuildSeqTab(QWidget* P, bool AExt)
{
    auto* L = new QVBoxLayout(P);
    auto* G = new TFStringGrid(P);
    G->SetName(AExt ? QStringLiteral("sgSeqExt") : QStringLiteral("sgSeq"));
    G->setObjectName(G->Name());
    G->SetEditable(true);
    auto* N = new jx::touchui::TSGNavigator(P);
    N->setObjectName(AExt ? QStringLiteral("navSeqExt") : QStringLiteral("navSeq"));
    N->SetDataSource(G);
    auto* B = new TPanelButton(P);
    B->setObjectName(AExt ? QStringLiteral("bnCalibrationExt") : QStringLiteral("bnShuntTest"));
    // The position in this list is the state that CalibrationClick receives, so entries cannot be
    // moved without changing it there.
    for (const char* S : {"Calibration", "Calibration Start", "Calibration At", "Verification Start",
                          "Verification At", "Stop Test "})
        B->AddState(QString::fromUtf8(S), -1);
    B->setMinimumSize(160, 40);
    B->OnClick = [this, AExt](TPanelButton* S) { CalibrationClick(AExt, S->State()); };
    auto* H = new QHBoxLayout;
    H->addWidget(N, 1);
    H->addWidget(B);
    L->addWidget(G, 1);
    L->addLayout(H);
    if (AExt) {
        sgSeqExt = G;
        navSeqExt = N;
        bnCalibrationExt = B;
    } else {
        sgSeq = G;
        navSeq = N;
        bnShuntTest = B;
    }
    connect(G, &QAbstractItemView::clicked, this, [this, G](const QModelIndex& I) { CellClick(G, I); });
    // The row in work on blue.
    G->OnDrawCell = [this, G, AExt](QPainter& Pt, int C, int R, const QRect& Rc, bool Sel) {
        // Marks the row only in the grid whose kind of run is going on, as both grids have a row
        // with that number. The test for FRun covers a repaint after the destructor has let the
        // run go.
        if (FRun && FRun->IsRunning() && FRun->ExtCalibration() == AExt && R == FRun->ActRow()) {
            Pt.fillRect(Rc, QColor(0, 128, 255));
            Pt.setPen(G->palette().color(QPalette::HighlightedText));
            Pt.drawText(Rc.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, G->Cells(C, R));
            return;
        }
        G->DefaultDrawCell(Pt, C, R, Rc, Sel);
    };
}

// The twin of BuildSeqTab for results: grid, chart, navigator and calculation button, with AExt
// choosing the members to fill.
void TJXCalibFrame::BuildMeasTab(QWidget* P, bool AExt)
{
    auto* L = new QVBoxLayout(P);
    auto* G = new TFStringGrid(P);
    G->SetName(AExt ? QStringLiteral("sgMeasExt") : QStringLiteral("sgMeas"));
    G->setObjectName(G->Name());
    auto* C = new jx::touchui::TFChart(P);
    C->setObjectName(AExt ? QStringLiteral("ctMeasExt") : QStringLiteral("ctMeas"));
    // The chart draws from the grid beside it, so rows added to the grid are its data and no
    // second copy is kept.
    C->SetFStringGrid(G);
    C->OnAfterDraw = [this](jx::touchui::TFChart* Ch) { ChartAfterDraw(Ch); };
    auto* N = new jx::touchui::TSGNavigator(P);
    N->setObjectName(AExt ? QStringLiteral("navMeasExt") : QStringLiteral("navMeas"));
    N->SetDataSource(G);
    auto* B = Button(P, AExt ? "bnCalcCalExt" : "bnCalcCal", QStringLiteral("Calc Calibration "));
    B->OnClick = [this, AExt](TPanelButton*) {
        if (AExt)
            CalcExtCalibration();
        else
            CalcCalibration();
    };
    auto* H = new QHBoxLayout;
    H->addWidget(N, 1);
    H->addWidget(B);
    // The chart gets the larger share: its axes need room for their labels.
    L->addWidget(G, 1);
    L->addWidget(C, 2);
    L->addLayout(H);
    // The rows of one calibration run are one series (one legend entry, not one per row).
    C->NewMeasSeriesAt = jx::touchui::nmNone;
    if (AExt) {
        sgMeasExt = G;
        ctMeasExt = C;
        navMeasExt = N;
        bnCalcCalExt = B;
    } else {
        sgMeas = G;
        ctMeas = C;
        navMeas = N;
        bnCalcCal = B;
    }
}

void TJXCalibFrame::BuildDatronTab(QWidget* P)
{
    auto* L = new QVBoxLayout(P);
    // The first three carry no caption here; ShowDatronState gives them text and pressed state.
    // The first two have no click handler and serve purely as indicators.
    bnIEEE488 = Button(P, "bnIEEE488", QString());
    bnDatronPresent = Button(P, "bnDatronPresent", QString());
    bnDatronActivate = Button(P, "bnDatronActivate", QString());
    bnDatronCheck = Button(P, "bnDatronCheck", QStringLiteral("Check Datron"));
    for (TPanelButton* B : {bnIEEE488, bnDatronPresent, bnDatronActivate, bnDatronCheck})
        L->addWidget(B);
    bnDatronActivate->OnClick = [this](TPanelButton*) { bnDatronActivateClick(); };
    bnDatronCheck->OnClick = [this](TPanelButton*) { bnDatronCheckClick(); };
    auto* Bar = new QWidget(P);
    Bar->setObjectName(QStringLiteral("StatusBar2"));
    auto* BL = new QHBoxLayout(Bar);
    for (int i = 0; i < 2; ++i) {
        DatronStatusPanel[i] = new QLabel(Bar);
        DatronStatusPanel[i]->setObjectName(QStringLiteral("DatronStatusPanel%1").arg(i));
        BL->addWidget(DatronStatusPanel[i]);
    }
    L->addStretch(1);
    L->addWidget(Bar);
}

void TJXCalibFrame::resizeEvent(QResizeEvent* E)
{
    QWidget::resizeEvent(E);
    // A resize can arrive before BuildCalData has made the grid.
    if (sgCal)
        sgCal->AdjustWidths(true, true);
}

// ---- grids and files --------------------------------------------------------------------------

QString TJXCalibFrame::CalibFile(const QString& AName) const
{
    // The page's files live beside the configuration file: with "/data/app.ini" the name
    // "TestSequence.csv" gives "/data/TestSequence.csv".
    return QFileInfo(FU.ConfigFileName()).absolutePath() + u'/' + AName;
}

void TJXCalibFrame::InitSeqGrid(TFStringGrid* G, bool AExt)
{
    const QString F = CalibFile(AExt ? QStringLiteral("TestSequence extern.csv") : QStringLiteral("TestSequence.csv"));
    // The name is set even if the file is not there yet, so a later save knows where to write.
    G->SetFileName(F);
    // A missing file and one that does not load end alike: a header and one blank row to type
    // into.
    if (!QFileInfo::exists(F) || !G->LoadAsCSV(F, cSep, false)) {
        G->SetColCount(SeqCols);
        G->SetRowCount(2);
        for (int c = 0; c < SeqCols; ++c)
            G->SetCells(c, 1, QString());
    }
    // A file with too few columns is widened, since the header loop writes SeqCols cells; extra
    // columns in the file are kept.
    if (G->ColCount() < SeqCols)
        G->SetColCount(SeqCols);
    if (G->RowCount() < 2)
        G->SetRowCount(2);
    G->SetFixedRows(1);
    G->SetFixedCols(0);
    // The titles come from the program each time and overwrite whatever the file had in row 0.
    const QStringList H = SeqHeader(AExt);
    for (int c = 0; c < SeqCols; ++c)
        G->SetCells(c, 0, H[c]);
    G->SetColWidths(0, 90);
    G->SetColWidths(1, 80);
    for (int c = 2; c < SeqCols; ++c)
        G->SetColWidths(c, 80);
    // Filling the grid is no edit by the user, so the mark is taken back at the end.
    G->SetModified(false);
}

// Called once per grid from the constructor, unlike InitSeqGrid, which runs on every LoadSettings.
// Reloading the settings therefore leaves the results on screen alone.
void TJXCalibFrame::InitResultsGrid(TFStringGrid* G, bool AExt)
{
    const QString F = CalibFile(AExt ? QStringLiteral("TestResults Extern.csv") : QStringLiteral("TestResults.csv"));
    G->SetFileName(F);
    // The empty size comes first and is what remains when there is no file; after a load the
    // minimum is enforced again, as the file may have been smaller.
    G->SetColCount(MeasCols);
    G->SetRowCount(2);
    G->SetFixedRows(1);
    G->SetFixedCols(0);
    if (QFileInfo::exists(F))
        G->LoadAsCSV(F, cSep, false);
    if (G->ColCount() < MeasCols)
        G->SetColCount(MeasCols);
    if (G->RowCount() < 2)
        G->SetRowCount(2);
    const QStringList H = MeasHeader(AExt);
    for (int c = 0; c < MeasCols; ++c)
        G->SetCells(c, 0, H[c]);
    G->SetModified(false);
}

void TJXCalibFrame::UpdateSeqHints()
{
    // Lists the test sensor's shunts with their index, one per line, starting at 0.
    QString H = QStringLiteral("Shunt Values\r\n");
    for (int k = 0; k < int(Test().Shunts.size()); ++k)
        H += Format(QStringLiteral("%d - %s\r\n"), {k, Test().Shunts[size_t(k)]->Name});
    sgSeq->setToolTip(H);
    sgSeqExt->setToolTip(H);
}

void TJXCalibFrame::AppendSeparator(bool AExt)
{
    TFStringGrid* G = MeasGrid(AExt);
    // The added row stays empty and goes to the file at once, so the grid on screen and the file
    // keep the same rows.
    G->SetRowCount(G->RowCount() + 1);
    G->SetModified(true);
    G->SaveAsCSV(G->FileName(), cSep, false, false, true);
}

TCalibFactorCalc::TTable TJXCalibFrame::TableOf(TFStringGrid* G) const
{
    // A copy of every row, the header at index 0 included. The calculation works on this copy and
    // not on the grid itself.
    TCalibFactorCalc::TTable T;
    for (int r = 0; r < G->RowCount(); ++r)
        T.append(G->Rows(r));
    return T;
}

// ---- settings ---------------------------------------------------------------------------------

void TJXCalibFrame::LoadSettings()
{
    // Restoring the page index below raises the tab handler; without this flag it would store the
    // settings halfway through loading them.
    Loading = true;
    InitSeqGrid(sgSeq, false);
    InitSeqGrid(sgSeqExt, true);
    UpdateSeqHints();
    jx::platform::TMemIniFile Ini(FU.ConfigFileName());
    const int Page = Ini.ReadInteger(cSection, "PageIndex", 0);
    // The present value serves as default, so a missing entry changes nothing. Negative entries
    // become 0 before the cast, which would otherwise turn -5 into a huge unsigned wait.
    FRun->IntWaitTime = uint32_t(std::max(0, Ini.ReadInteger(cSection, "IntWaitTime", int(FRun->IntWaitTime))));
    FRun->ExtWaitTime = uint32_t(std::max(0, Ini.ReadInteger(cSection, "ExtWaitTime", int(FRun->ExtWaitTime))));
    // A stored index may come from a page with other tabs; outside the range the current tab
    // stays.
    if (Page >= 0 && Page < PageControl1->count())
        PageControl1->setCurrentIndex(Page);
    Loading = false;
    DataToFields();
    LoadCalFactors();
}

void TJXCalibFrame::StoreSettings()
{
    // The fields go into the data first: the wait times written below are read from the run, where
    // FieldsToData puts them.
    FieldsToData();
    jx::platform::TMemIniFile Ini(FU.ConfigFileName());
    Ini.WriteInteger(cSection, "PageIndex", PageControl1->currentIndex());
    Ini.WriteInteger(cSection, "IntWaitTime", int(FRun->IntWaitTime));
    Ini.WriteInteger(cSection, "ExtWaitTime", int(FRun->ExtWaitTime));
    // The entries are collected in memory, and this call writes them to the file.
    Ini.UpdateFile();
    SaveSeqGrids();
}

void TJXCalibFrame::DataChanged()
{
    if (!Loading)
        StoreSettings();
}

// The loops over the cable boxes also index the setup's cable array, so the two counts must be
// equal to stay within it and leave no cable out.
static_assert(TJXCalibFrame::CableInputs == ICalibPageUnit::TAveragingSetup::Cables);

void TJXCalibFrame::DataToFields()
{
    // A plain flag, not a counter: this method clears it at its end, so a caller that set it
    // itself finds it off afterwards. LoadSettings calls this only once its own guarded part is
    // over.
    Loading = true;
    // A copy taken under the working record's lock: the cycle writes the record meanwhile.
    const auto S = FU.AveragingSetup(cbMixed->isChecked());
    bnAveraging->SetState(S.EnableAveraging ? 1 : 0);
    edAvgDeep->setText(Num(S.Deep));
    // Angles are shown multiplied by cDeg, and FieldsToData divides by the same factor; both sides
    // have to change together.
    ShowRounded(edClearRange, S.ClearRange * cDeg);
    ShowRounded(edMinStdDev, S.MinStdDev * cDeg);
    // Kept as a fraction and shown in percent: 0.25 reads 25 and is divided by 100 on the way
    // back.
    edMinAccCount->setText(Num(S.MinAccCount * 100));
    cbMinMaxPP->setChecked(FU.MinMaxCalcPerPeriod());
    // The run counts in milliseconds, the field in seconds: 1500 shows as 1.5.
    edIntWaitTime->setText(Num(FRun->IntWaitTime / 1000.0));
    edExtWaitTime->setText(Num(FRun->ExtWaitTime / 1000.0));
    for (int i = 0; i < CableInputs; ++i) {
        edCableCap[i]->setText(Num(S.Cable[i].CapCoating));
        edCableRes[i]->setText(Num(S.Cable[i].ResCoating));
        edCableLen[i]->setText(Num(S.Cable[i].Len));
    }
    ShowSI(edRSV, Ref().Rsv(), QStringLiteral("\u03a9"));
    ShowSI(edCnx, FU.Cnx(), QStringLiteral("F"));
    ShowSI(edADCVoltOfs, FU.ADCOfsCompensation(), QStringLiteral("V"));
    ShowSI(edIntCnValue, FU.InternalCn(), QStringLiteral("F"));
    Loading = false;
}

void TJXCalibFrame::FieldsToData()
{
    {
        // The fields over a copy of the settings (a field that does not read keeps its
        // value); the module takes the edited copy under the record's lock.
        const bool Mixed = cbMixed->isChecked();
        auto S = FU.AveragingSetup(Mixed);
        // At least one value is kept in the buffer, so an entry of 0 or below becomes 1. Decimals
        // are cut off: 2.7 gives 2.
        S.Deep = std::max(1, int(EditValue(edAvgDeep, S.Deep)));
        // The fallback is given in the field's own scale, so that an unreadable entry comes out of
        // the division as the old value.
        S.ClearRange = EditValue(edClearRange, S.ClearRange * cDeg) / cDeg;
        S.MinStdDev = EditValue(edMinStdDev, S.MinStdDev * cDeg) / cDeg;
        S.MinAccCount = EditValue(edMinAccCount, S.MinAccCount * 100) / 100;
        for (int i = 0; i < CableInputs; ++i) {
            S.Cable[i].CapCoating = EditValue(edCableCap[i], S.Cable[i].CapCoating);
            S.Cable[i].ResCoating = EditValue(edCableRes[i], S.Cable[i].ResCoating);
        }
        S.EnableAveraging = bnAveraging->State() == 1;
        FU.SetAveragingSetup(Mixed, S);
    }
    auto& Run = *FRun;
    // Negative times become 0 before the cast to unsigned, and the added 0.5 rounds to the nearest
    // millisecond: 0.0126 s gives 12.6 + 0.5, cut to 13.
    Run.IntWaitTime = uint32_t(std::max(0.0, EditValue(edIntWaitTime, Run.IntWaitTime / 1000.0)) * 1000 + 0.5);
    Run.ExtWaitTime = uint32_t(std::max(0.0, EditValue(edExtWaitTime, Run.ExtWaitTime / 1000.0)) * 1000 + 0.5);
    Ref().SetRsv(EditValue(edRSV, Ref().Rsv(), QStringLiteral("\u03a9")));
    // There is one field for both sensors: the test sensor takes the value the reference sensor
    // now holds.
    Test().SetRsv(Ref().Rsv());
    FU.SetCnx(EditValue(edCnx, FU.Cnx(), QStringLiteral("F")));
    FU.SetADCOfsCompensation(EditValue(edADCVoltOfs, FU.ADCOfsCompensation(), QStringLiteral("V")));
    const double Cn = EditValue(edIntCnValue, FU.InternalCn(), QStringLiteral("F"));
    // A capacitance of zero, below zero or above 0.999 F is not taken over, and the former one
    // stays in force.
    if (Cn > 0 && Cn <= 0.999)
        FU.SetInternalCn(Cn);
    FU.SetMinMaxCalcPerPeriod(cbMinMaxPP->isChecked());
    FU.RunUnit().SettingsChanged(true, 0);
}

void TJXCalibFrame::LoadCalFactors()
{
    // One header row plus one row per shunt and gain of both sensors: with 4 shunts and 3 gains
    // each that makes 15.
    int Rows = 1;
    for (TCurrentSensor* S : {&Ref(), &Test()})
        Rows += int(S->Shunts.size() + S->Gains.size());
    sgCal->SetRowCount(Rows);
    sgCal->SetColCount(CalHeader().size());
    for (int c = 0; c < CalHeader().size(); ++c)
        sgCal->SetCells(c, 0, CalHeader()[c]);
    int r = 1;
    // The order is Ref shunts, Ref gains, Test shunts, Test gains. StoreCalFactors finds its rows
    // by counting in the same order and does not read the names, so both loops must change
    // together.
    for (auto [S, Name] : {std::pair{&Ref(), "Ref"}, {&Test(), "Test"}}) {
        for (size_t k = 0; k < S->Shunts.size(); ++k, ++r) {
            const auto& A = *S->Shunts[k];
            sgCal->SetRows(r, {QStringLiteral("%1.Shunts[%2]").arg(QString::fromLatin1(Name)).arg(k), Num(A.Shunt),
                               Num(A.Ls), Num(A.Rs), Num(A.GainInit), Num(A.GainFact), Num(A.Phase * cDeg),
                               Num(A.PhaseExt * cDeg)});
        }
        // A gain stage has no shunt value, Ls, Rs or external phase; those cells stay blank, and
        // StoreCalFactors skips them.
        for (size_t l = 0; l < S->Gains.size(); ++l, ++r) {
            const auto& A = *S->Gains[l];
            sgCal->SetRows(r, {QStringLiteral("%1.Gains[%2]").arg(QString::fromLatin1(Name)).arg(l), QString(),
                               QString(), QString(), Num(A.GainInit), Num(A.GainFact), Num(A.Phase * cDeg),
                               QString()});
        }
    }
    sgCal->SetModified(false);
}

void TJXCalibFrame::StoreCalFactors()
{
    // A cell that does not read as a number leaves the sensor's value as it is. Scale undoes the
    // factor used for display, so the phases pass cDeg.
    const auto Read = [this](int C, int R, double& V, double Scale = 1) {
        double X = 0;
        if (ReadNum(sgCal->Cells(C, R), X))
            V = X / Scale;
    };
    int r = 1;
    for (TCurrentSensor* S : {&Ref(), &Test()}) {
        // The row counter runs on across both sensors and is captured by reference, so the edit
        // has to happen inside the call, before the loop moves on.
        for (int k = 0; k < int(S->Shunts.size()); ++k, ++r)
            S->EditShunt(k, [&](jx::instrument::TShunt& A) {
                Read(1, r, A.Shunt);
                Read(2, r, A.Ls);
                Read(3, r, A.Rs);
                Read(4, r, A.GainInit);
                Read(5, r, A.GainFact);
                Read(6, r, A.Phase, cDeg);
                Read(7, r, A.PhaseExt, cDeg);
            });
        // Goes on at the row behind the sensor's last shunt and reads columns 4 to 6, the ones
        // LoadCalFactors fills for a gain.
        for (int l = 0; l < int(S->Gains.size()); ++l, ++r)
            S->EditGain(l, [&](jx::instrument::TAmplifier& A) {
                Read(4, r, A.GainInit);
                Read(5, r, A.GainFact);
                Read(6, r, A.Phase, cDeg);
            });
    }
}

void TJXCalibFrame::CellClick(TFStringGrid* G, const QModelIndex& Index)
{
    // The on-screen keypad takes the place of typing on a touch screen.
    if (!jx::platform::TouchOperation || !G->Editable() || !Index.isValid())
        return;
    const int C = Index.column(), R = Index.row();
    // Header rows hold the titles, which are not for entry.
    if (R < G->FixedRows())
        return;
    QString Unit;
    // In the factor grid columns 1 and 3 are resistances and column 2 an inductance. In a sequence
    // column 0 is a current for the external calibrator and a voltage for the internal run, and
    // column 1 is the frequency.
    if (G == sgCal)
        Unit = C == 1 || C == 3 ? QStringLiteral("Ohm") : C == 2 ? QStringLiteral("H") : QString();
    else
        Unit = C == 0 ? (G == sgSeqExt ? QStringLiteral("A") : QStringLiteral("V")) : C == 1 ? QStringLiteral("Hz")
                                                                                            : QString();
    QString V = G->Cells(C, R);
    if (OnKeypad(G->Cells(C, 0), Unit, V)) {
        // The factor grid keeps bare numbers, because StoreCalFactors reads its cells without a
        // unit; a sequence cell keeps the text as the keypad returned it.
        if (G == sgCal) {
            double X = 0;
            if (ReadNum(V, X, Unit))
                V = Num(X);
        }
        G->SetCells(C, R, V);
        G->SetModified(true);
        // Factors go straight into the sensors, where they take effect without being saved as
        // settings here; sequence entries go to their files.
        if (G == sgCal)
            StoreCalFactors();
        else
            SaveSeqGrids();
    }
}

// ---- buttons ----------------------------------------------------------------------------------

void TJXCalibFrame::bnSaveCalClick()
{
    // The grid goes into the sensors before anything is saved, so that the two stores below work
    // on the factors the operator sees.
    StoreCalFactors();
    // The operator stores what the grid shows.
    FRun->KeepStoredFactors(false);
    FU.StoreSettings();
    FU.SaveToFactorySettings();
    FU.RunUnit().ResetAverages();
}

void TJXCalibFrame::bnCalDefaultClick()
{
    const int A = jx::platform::UiServices().MessageBox(
        QStringLiteral("Attention\r\n***********\r\nDo you want to use Default Values?\r\nAll Values are "
                       "overridden.\r\nCalibration has to be done again!"),
        QString(), {jx::platform::mbOK, jx::platform::mbCancel}, jx::platform::mtWarning, jx::platform::mbCancel);
    if (A != jx::platform::mrOk)
        return;
    // During a run the setting is left alone, as the run still depends on it.
    if (!FRun->IsRunning())
        FRun->KeepStoredFactors(false);
    FU.RunUnit().DefaultSensorValues(jx::instrument::rsAll, true);
    // The grid has to follow the sensors: left with the old factors, it would write them back on
    // the next save.
    LoadCalFactors();
}

void TJXCalibFrame::ShowDatronState()
{
    // Each state is asked for only if the one before holds, so without a board the calibrator is
    // not addressed at all. A state that is off shows as an empty, released button.
    const bool Board = jx::platform::GpibBoard().BoardPresent() != 0;
    const bool Present = Board && Datron4700->GetActive();
    const bool Remote = Present && Datron4700->GetRemoteActive();
    bnIEEE488->SetCaption(Board ? QStringLiteral("IEEE 488  Present") : QString());
    bnIEEE488->SetPressed(Board);
    bnDatronPresent->SetCaption(Present ? QStringLiteral("Datron  Present") : QString());
    bnDatronPresent->SetPressed(Present);
    bnDatronActivate->SetCaption(Remote ? QStringLiteral("Datron  Remote") : QString());
    bnDatronActivate->SetPressed(Remote);
}

void TJXCalibFrame::bnDatronActivateClick()
{
    // The current goes to 0 first, before the device is given up and remote control ends. The
    // indicators are refreshed last, so they show the result.
    Datron4700->SetACCurrent(0);
    Datron4700->SetActive(false);
    Datron4700->SetRemoteActive(false);
    ShowDatronState();
}

void TJXCalibFrame::bnDatronCheckClick() { FRun->CheckDatron(); }

// ---- messages ---------------------------------------------------------------------------------

void TJXCalibFrame::HandleMessage(jx::platform::TMessage& M)
{
    // A settings message that arrives while Loading is set is passed over, since the fields are
    // being filled at that moment.
    if (M.Msg == WM_NEW_RESULTS)
        WMNewResults();
    else if (M.Msg == WM_LOAD_SETTINGS)
        LoadSettings();
    else if (M.Msg == WM_SETTINGS_CHANGED && !Loading)
        DataToFields();
    else if (M.Msg == WM_LANGUAGE_CHANGED)
        // A translation writes the indicators' design texts ("... Present"):
        // they are set again from the state once it is done.
        QTimer::singleShot(0, this, [this] { ShowDatronState(); });
}

void TJXCalibFrame::WMNewResults()
{
    // The run gets its results on every message; what follows only serves the info line.
    FRun->NewResults();
    ICalibPageUnit::TPhaseAverageInfo A;
    // Without average data the label keeps its last text.
    if (!FU.PhaseAverageInfo(FU.MixedPhiSensor(), A))
        return;
    QString S = Format(QStringLiteral("Avg %d %.5f %.5f %.5f %d"),
                       {A.Count, A.LastVal, A.MeanVal, A.StdDev, int(A.Accuracy)});
    // The mixed count makes sense only for the mixed sensor and is added at the end, as in "Avg 8
    // 0.01234 0.01230 0.00005 1 - 4".
    if (FU.MixedPhiSensor())
        S += Format(QStringLiteral(" - %d"), {A.MixedCount});
    lbAvgInfo->setText(S);
}

// ---- the factor calculation -------------------------------------------------------------------

void TJXCalibFrame::CalcCalibration() { FRun->CalcCalibration(TableOf(sgMeas)); }

// Hands the run a copy of the external results, header row included; the internal calculation does
// the same with its own grid.
void TJXCalibFrame::CalcExtCalibration() { FRun->CalcExtCalibration(TableOf(sgMeasExt)); }

// ---- chart ------------------------------------------------------------------------------------

QString TJXCalibFrame::ChartStatistics(jx::touchui::TFChart* AChart)
{
    jx::touchui::TCalcResults R;
    // No chart, or nothing it can calculate from the selection, gives an empty text.
    if (!AChart || !AChart->CalcSelected(R))
        return QString();
    // The unit of the Y axis goes with all four values; the count stands without one.
    const QString U = AChart->YUnit();
    return Format(QStringLiteral("Nr: %s Min: %s Max: %s Mean: %s StdDev: %s"),
                  {QString::number(R.Count), ChartNumber(R.Min, U), ChartNumber(R.Max, U), ChartNumber(R.Mean, U),
                   ChartNumber(R.StdDev, U)});
}

} // namespace jx::views
