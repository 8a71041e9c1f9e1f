// The setup page's temperature-correction panel: the table, its tree and the factor.
#include "app/JXSetupLocal.h"

#include <QStyle>

namespace jx::app {

// ---- temperature correction -----------------------------------------------------------------------

bool TJXSetupFrame::LoadTempCorrectionTable()
{
    const TSetupLanguages L = FInstrument.Languages();
    const QString File = TTempCorrTable::TableFileName(L.AppFile, L.Folder, jx::instrument::FWUnit().CFGFolder);
    if (!FTempCorr.Load(File)) {
        if (const int Line = FTempCorr.BadLine())
            Msg(Format(QStringLiteral("The file with temperature correction factors:\r\n%s\r\nline %d must hold the "
                                      "temperature points in %s, rising from left to right."),
                       {File, Line, QString::fromUtf16(Line == 1 ? u"\u00b0C" : u"\u00b0F")}));
        else
            Msg(Format(JXConsts::SErrTempCorrTable(), {File}));
        return false;
    }
    FillTree();
    return true;
}

void TJXSetupFrame::FillTree()
{
    const bool Old = FTreeHandlerOn;
    FTreeHandlerOn = false;
    tvTempCorr->setUpdatesEnabled(false);
    tvTempCorr->clear();
    const auto& Groups = FTempCorr.Groups();
    for (int g = 0; g < int(Groups.size()); ++g) {
        auto* GI = new QTreeWidgetItem(tvTempCorr, QStringList{Groups[size_t(g)].Name});
        GI->setData(0, Qt::UserRole, g);
        GI->setData(0, Qt::UserRole + 1, -1);
        for (int t = 0; t < int(Groups[size_t(g)].Types.size()); ++t) {
            auto* TI = new QTreeWidgetItem(GI, QStringList{Groups[size_t(g)].Types[size_t(t)].Name});
            TI->setData(0, Qt::UserRole, g);
            TI->setData(0, Qt::UserRole + 1, t);
            TI->setData(0, Qt::UserRole + 2, Groups[size_t(g)].Types[size_t(t)].Row);
        }
    }
    tvTempCorr->setUpdatesEnabled(true);
    FTreeHandlerOn = Old;
}

QTreeWidgetItem* TJXSetupFrame::TreeItem(const TTempCorrNode& N) const
{
    if (!N.IsValid() || N.Group >= tvTempCorr->topLevelItemCount())
        return nullptr;
    QTreeWidgetItem* G = tvTempCorr->topLevelItem(N.Group);
    if (N.Type < 0)
        return G;
    return N.Type < G->childCount() ? G->child(N.Type) : nullptr;
}

TTempCorrNode TJXSetupFrame::Set_tvTempCorr(const QString& AnInsulation)
{
    const TTempCorrNode N = FTempCorr.Find(AnInsulation);
    if (N.IsType()) {
        // Selecting the type runs the selection handler (also while loading).
        if (QTreeWidgetItem* I = TreeItem(N)) {
            if (tvTempCorr->currentItem() == I)
                tvTempCorrChange(tvTempCorr == sender() ? tvTempCorr : nullptr);
            else
                tvTempCorr->setCurrentItem(I);
        }
    }
    tvTempCorr->viewport()->update();
    return N;
}

bool TJXSetupFrame::IsInTempCorrList(const QString& AnInsulation)
{
    if (!FTempCorr.IsInTempCorrList(AnInsulation))
        return false;
    Set_tvTempCorr(AnInsulation);
    return true;
}

void TJXSetupFrame::ShowDisplayGrid()
{
    const auto& D = FTempCorr.Display();
    sgTempTable->clearContents();
    sgTempTable->setRowCount(3);
    sgTempTable->setColumnCount(D.ColCount());
    const int H = 2 * QFontMetrics(sgTempTable->font()).height();
    for (int r = 0; r < 3; ++r) {
        sgTempTable->setRowHeight(r, H);
        for (int c = 0; c < D.ColCount(); ++c)
            sgTempTable->setItem(r, c, new QTableWidgetItem(D.Cells(c, r)));
    }
    // Every column as wide as its widest text ("104", "0.670"), with the
    // item's own margins.
    const QFontMetrics FM(sgTempTable->font());
    const int Margin = 2 * (sgTempTable->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, sgTempTable) + 1) + 2;
    int Widest = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < D.ColCount(); ++c)
            Widest = std::max(Widest, FM.horizontalAdvance(D.Cells(c, r).trimmed()) + Margin);
    sgTempTable->horizontalHeader()->setMinimumSectionSize(std::max(Widest, 10));
}

void TJXSetupFrame::tvTempCorrChange(QObject* Sender)
{
    lbInsulation->setText(JXConsts::SInsNotDefined());
    QTreeWidgetItem* I = tvTempCorr->currentItem();
    TTempCorrNode N;
    if (I)
        N = {I->data(0, Qt::UserRole).toInt(), I->data(0, Qt::UserRole + 1).toInt()};
    FTempCorr.SetSelected(N);
    if (N.IsType())
        lbInsulation->setText(FTempCorr.InsulationText(N));
    ShowDisplayGrid();
    CalcTempCorrFact(Sender);
    if (Sender == tvTempCorr && IsShowing()) {
        DoChangeFields(Sender);
        DoSaveXML(Sender);
    }
}

void TJXSetupFrame::SetCorrFactLabel(bool Valid, double K)
{
    QPalette P = lbCorrFact->palette();
    if (Valid) {
        P.setColor(QPalette::Window, palette().color(QPalette::Button));
        lbCorrFact->setText(FloatToStr(K));
    } else {
        P.setColor(QPalette::Window, Qt::red);
        lbCorrFact->setText(Format(QStringLiteral("1 %s"), {JXConsts::SInsNotDefined()}));
    }
    lbCorrFact->setPalette(P);
}

void TJXSetupFrame::CalcTempCorrFact(QObject* Sender)
{
    if (Loading)
        return;
    double K = 1.0;
    SetCorrFactLabel(false, K);
    if (!lbInsulation->text().isEmpty()) {
        const bool Celsius = edInsulationTemp->UnitStr().contains(u'C');
        const TTempCorrResult R = FTempCorr.CalcFactor(edInsulationTemp->Value(), Celsius);
        sgTempTable->clearSelection();
        if (R.SelLeft >= 0) {
            sgTempTable->setRangeSelected(QTableWidgetSelectionRange(2, R.SelLeft, 2, R.SelRight), true);
            // The factors used in view where the table scrolls.
            if (QTableWidgetItem* I = sgTempTable->item(2, R.SelLeft))
                sgTempTable->scrollToItem(I);
        }
        if (R.Valid) {
            K = R.K;
            SetCorrFactLabel(true, K);
        }
        TempCorrFactIsValid = R.Valid;
    }
    if (!TempCorrFactIsValid) {
        if (!RemoteControlled() && IsShowing() && SetupWiz->Active())
            Msg(JXConsts::STempCorrError());
        SetCorrFactLabel(false, 1.0);
        K = 1.0;
    }
    if (auto* D = Doc())
        SetVal(D->JX().Setup(), "TempCorrection", FloatToStr(K));
    FInstrument.SetTemperatureCorrection(K);
    if (Sender == edInsulationTemp) {
        DoSaveXML(Sender);
        DoChangeFields(Sender);
    }
    SetupWiz->SetDone(PageControl1->currentWidget());
    SetTabImages();
}

void TJXSetupFrame::bnTempUnitClick()
{
    if (Loading)
        return;
    if (bnTempUnit->State() == 0 && IsFahrenheit())
        ChangeTemperatureUnits(true);
    else if (bnTempUnit->State() == 1 && IsCelsius())
        ChangeTemperatureUnits(false);
    StoreTemperaturesInUnit();
}

void TJXSetupFrame::ChangeTemperatureUnits(bool ToCelsius)
{
    const bool Old = Loading;
    Loading = true;
    bnTempUnit->SetState(ToCelsius ? 0 : 1);
    const QString Unit = ToCelsius ? DegC : DegF;
    auto Conv = [ToCelsius](double T) { return ToCelsius ? (T - 32) * 5 / 9 : T * 9 / 5 + 32; };
    // The record's temperatures change their unit with the record's unit text.
    FInstrument.ChangeTemperatureUnit(ToCelsius);
    for (TNumEdit* E : {edInsulationTemp, edAmbientTemp}) {
        const double V = Conv(E->Value());
        const double Mn = E->Min(), Mx = E->Max();
        // The limits follow the unit so that the converted value is taken.
        E->SetMin(std::min(Mn, Conv(Mn)));
        E->SetMax(std::max(Mx, Conv(Mx)));
        E->SetUnitStr(Unit);
        E->SetValue(V);
    }
    for (TNumEdit* E : {edCableCxLength, edExtCableCnLen}) {
        const double V = ToCelsius ? E->Value() * FootInMetres : E->Value() / FootInMetres;
        E->SetMax(ToCelsius ? 100 : 100 / FootInMetres);
        E->SetUnitStr(ToCelsius ? QStringLiteral("m") : QStringLiteral("ft"));
        E->SetValue(V);
    }
    Loading = Old;
}

} // namespace jx::app
