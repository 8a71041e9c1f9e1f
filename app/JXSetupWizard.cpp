// The setup wizard: which tabs are done and whether the next page may be shown.
#include "app/JXSetupLocal.h"

namespace jx::app {

// ---- TSetupWiz ------------------------------------------------------------------------------------

TSetupWiz::TSetupWiz(TJXSetupFrame* AFrame) : JXSetup(AFrame)
{
    SetActive(true);
    Reset();
}

void TSetupWiz::Reset()
{
    bDUTDone = bCondDone = bSetDone = bOptDone = bTempDone = false;
}

void TSetupWiz::SetActive(bool Val)
{
    FActive = Val;
    TJXSetupFrame* F = JXSetup;
    for (QLabel* L : {F->lbSrNrStar, F->lbOpStar, F->lbTempStar, F->lbCnSetStar, F->lbMandatory, F->lbTempMand})
        L->setVisible(Val);
    for (QLabel* L : {F->lbSrNr, F->lbOp, F->lbTemp}) {
        QFont Fnt = L->font();
        Fnt.setBold(Val);
        L->setFont(Fnt);
    }
}

bool TSetupWiz::IsDone(QWidget* ATab) const
{
    if (!FActive)
        return true;
    const TJXSetupFrame* F = JXSetup;
    if (ATab == F->tbEUTInfo)
        return !F->edSerialNo->text().isEmpty() && !F->edOperator->text().isEmpty();
    if (ATab == F->tbCondition)
        return !F->edInsulationTemp->Text().isEmpty() && bTempDone;
    if (ATab == F->tbSettings)
        return bSetDone;
    return true;
}

bool TSetupWiz::IsAllDone() const
{
    return IsDone(JXSetup->tbEUTInfo) && IsDone(JXSetup->tbCondition) && IsDone(JXSetup->tbSettings);
}

int TSetupWiz::GetTabImageIndex(QWidget* ATab) const
{
    if (!FActive)
        return -1;
    return IsDone(ATab) ? 1 : 0;
}

void TSetupWiz::SetDone(QWidget* ATab)
{
    if (ATab == JXSetup->tbCondition)
        bTempDone = bCondDone = true;
    else if (ATab == JXSetup->tbSettings)
        bSetDone = true;
}

bool TSetupWiz::AllowNextPage(QWidget* AActivePage, QPlainTextEdit* AMemo)
{
    if (!FActive)
        return true;
    TJXSetupFrame* F = JXSetup;
    F->bnAbortMandatory->hide();
    AMemo->hide();
    bCondDone = false;
    bDUTDone = IsDone(F->tbEUTInfo);
    bSetDone = IsDone(F->tbSettings);
    bOptDone = false;
    bTempDone = IsDone(F->tbCondition);
    AMemo->clear();
    bool Result = true;
    if (!bDUTDone && AActivePage == F->tbEUTInfo) {
        if (F->edSerialNo->text().isEmpty())
            AMemo->appendPlainText(QStringLiteral("Please enter Value in Field 'Serial No.'"));
        if (F->edOperator->text().isEmpty())
            AMemo->appendPlainText(QStringLiteral("Please enter Value in Field 'Operator'"));
        Result = false;
    }
    if (!bTempDone && AActivePage == F->tbCondition) {
        AMemo->appendPlainText(QStringLiteral("Please set DUT Insulation Temperature "));
        Result = false;
    }
    if (!bSetDone && AActivePage == F->tbSettings) {
        AMemo->appendPlainText(QStringLiteral("Please check Cn Settings, esp. Value"));
        Result = false;
    }
    if (!Result) {
        if (AMemo == F->txSetupWiz)
            F->PlaceSetupWizMemo();
        QTextCursor C = AMemo->textCursor();
        C.setPosition(0);
        AMemo->setTextCursor(C);
        AMemo->show();
        AMemo->raise();
        AMemo->setFocus();
    }
    bCondDone = bTempDone;
    bOptDone = true;
    return Result;
}

// ---- wizard ---------------------------------------------------------------------------------------

void TJXSetupFrame::SetTabImages()
{
    if (!SetupWiz)
        return;
    for (QWidget* T : {tbEUTInfo, tbCondition, tbSettings}) {
        const int I = PageControl1->indexOf(T);
        const int Img = SetupWiz->GetTabImageIndex(T);
        PageControl1->tabBar()->setTabData(I, Img);
        PageControl1->setTabIcon(I, WizardTabIcon(Img));
    }
    const bool Dut = SetupWiz->IsDone(tbEUTInfo), Cond = SetupWiz->IsDone(tbCondition),
               Set = SetupWiz->IsDone(tbSettings);
    lbMandatory->setVisible(!Dut);
    lbSrNrStar->setVisible(!Dut);
    lbOpStar->setVisible(!Dut);
    lbTempStar->setVisible(!Cond);
    lbTempMand->setVisible(!Cond);
    lbSettingsMandatary->setVisible(!Set);
    lbCnSetStar->setVisible(!Set);
}

void TJXSetupFrame::SetDone(QObject*)
{
    SetupWiz->SetDone(PageControl1->currentWidget());
    SetTabImages();
}

void TJXSetupFrame::LoadFromTemplate()
{
    auto* D = Doc();
    if (!D)
        return;
    const auto S = D->JX().Setup();
    if (S.HasChild("CheckMandatories") && ChildOf(S, "CheckMandatories").HasAttribute("Value") &&
        !SetupWiz->IsAllDone()) {
        const bool Old = Loading;
        Loading = true;
        PageControl1->setCurrentWidget(tbEUTInfo);
        Loading = Old;
        PageControl1Change();
        SetupWiz->Reset();
        SetTabImages();
    }
}

bool TJXSetupFrame::PageControl1Changing(int AFrom, int)
{
    if (Loading)
        return true;
    if (SetupWiz && !FInstrument.State().HVOn)
        return SetupWiz->AllowNextPage(PageControl1->widget(AFrom), txSetupWiz);
    SaveXML();
    return true;
}

void TJXSetupFrame::PlaceSetupWizMemo()
{
    QPlainTextEdit* M = txSetupWiz;
    QWidget* Pages = PageControl1;
    // The tab pages' area: below the tab bar, inside the page control.
    QRect Area = Pages->geometry();
    if (QWidget* Page = PageControl1->currentWidget())
        Area = QRect(Page->mapTo(this, QPoint(0, 0)), Page->size());
    M->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    M->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    M->setFrameShape(QFrame::Box);
    const QFontMetrics FM(M->font());
    const QStringList Lines = M->toPlainText().split('\n');
    int Wide = 0;
    for (const QString& L : Lines)
        Wide = std::max(Wide, FM.horizontalAdvance(L));
    const int Pad = 2 * (int(M->document()->documentMargin()) + M->frameWidth()) + 8;
    const int W = std::min(Area.width() - 16, std::max(Wide + Pad, Area.width() / 2));
    const int H = std::min(Area.height() - 16, int(Lines.size()) * FM.lineSpacing() + Pad);
    QPalette P = M->palette();
    P.setColor(QPalette::Base, QColor(255, 255, 225)); // a note, set off from the fields below it
    P.setColor(QPalette::Text, QColor(160, 0, 0));
    M->setPalette(P);
    M->setGeometry(Area.left() + (Area.width() - W) / 2, Area.bottom() - 8 - H, W, H);
    M->raise();
}

void TJXSetupFrame::bnAbortMandatoryClick()
{
    SetupWiz->SetActive(false);
    txSetupWiz->hide();
    bnAbortMandatory->hide();
    bnEnableMandats->SetState(0);
    DoChangeFields(bnAbortMandatory);
    SetTabImages();
}

} // namespace jx::app
