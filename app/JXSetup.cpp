// The setup page: its construction, helpers, page settings and messages.
#include "app/JXSetupLocal.h"

namespace jx::app {

TJXSetupFrame* JXSetupFrame = nullptr;

// ---- construction ---------------------------------------------------------------------------------

TJXSetupFrame::TJXSetupFrame(QWidget* AOwner, TJXFWInstrument& AFW) : QWidget(AOwner), FI(AFW), FW(AFW.FW)
{
    setObjectName(QStringLiteral("JXSetupFrame1"));
    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new jx::touchui::TXPPageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    {
        QFont Fnt(jx::platform::ProgramFontFamily());
        Fnt.setPixelSize(13);
        PageControl1->tabBar()->setFont(Fnt);
        // On the tab bar alone: a style sheet on the page control would restyle
        // (and polish again) every control of every tab below it.
        PageControl1->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: 33px; width: 120px; }"));
    }
    Main->addWidget(PageControl1, 1);
    auto Tab = [this](const char* Name) {
        auto* W = new QWidget(PageControl1);
        W->setObjectName(QString::fromLatin1(Name));
        return W;
    };
    tbEUTInfo = Tab("tbEUTInfo");
    tbCondition = Tab("tbCondition");
    tbSettings = Tab("tbSettings");
    tbOptions = Tab("tbOptions");
    tbAuxiliary = Tab("tbAuxiliary");
    tbXML = Tab("tbXML");

    // ---- DUT Info
    {
        auto* L = new QGridLayout(tbEUTInfo);
        gbDUT = Group(tbEUTInfo, "gbDUT", " Device Under Test (DUT) Information ");
        gbTestInfo = Group(tbEUTInfo, "gbTestInfo", " Test Information ");
        gbNotes = Group(tbEUTInfo, "gbNotes", " Notes ");
        auto* GD = new QGridLayout(gbDUT);
        auto* GT = new QGridLayout(gbTestInfo);
        struct TDef {
            TAscEdit** Field;
            const char* Name;
            const char* Label;
            const char* Section;
            const char* HintLabel;
            QGroupBox* Box;
        };
        const TDef Defs[] = {
            {&edType, "edType", "Type", "frJXSetupX.edType", "Type", gbDUT},
            {&edBuilt, "edBuilt", "Built", "frJXSetupX.edBuilt", "Built", gbDUT},
            {&edSerialNo, "edSerialNo", "Serial No.", "frJXSetupX.edSerialNo", "Serial No.", gbDUT},
            {&edManufacturer, "edManufacturer", "Manufacturer", "edManufacturer", "Manufacturer", gbDUT},
            {&edDescription, "edDescription", "Description", "frJXSetupX.edDescription", "Description", gbDUT},
            {&edUser, "edUser", "User", "frJXSetupX.edUser", "User", gbDUT},
            {&edLocation, "edLocation", "Location", "frJXSetupX.edLocation", "Location", gbDUT},
            {&edInventoryNo, "edInventoryNo", "Inventory No.", "frJXSetupX.edInventoryNo", "Inventory No.", gbDUT},
            {&edOperator, "edOperator", "Operator", "frJXSetupX.Operator", "Operator", gbTestInfo},
            {&edSupervisor, "edSupervisor", "Supervisor", "frJXSetupX.Operator", "SuperVisor", gbTestInfo},
            {&edJobNo, "edJobNo", "Job #", "frJXSetupX.edJobNo", "Job#", gbTestInfo},
        };
        int RowD = 0, RowT = 0;
        for (const TDef& D : Defs) {
            auto* E = new TAscEdit(D.Box);
            E->setObjectName(QString::fromLatin1(D.Name));
            E->SetSectionName(QString::fromLatin1(D.Section));
            E->SetInsertMode(jx::touchui::imAskBeforeInsert);
            const QString Hint = QStringLiteral("Please Enter Text for \"%1\"").arg(QString::fromLatin1(D.HintLabel));
            E->OnChange = [this](TAscEdit* S) { DoChangeFields(S); };
            *D.Field = E;
            QLabel* Lb = new QLabel(QString::fromLatin1(D.Label), D.Box);
            QWidget* Pn = InPanel(D.Box, E);
            if (E == edLocation)
                Pn->setToolTip(Hint);
            else
                E->setToolTip(Hint);
            QLabel* Star = nullptr;
            if (E == edSerialNo) {
                lbSrNr = Lb;
                lbSrNr->setObjectName(QStringLiteral("lbSrNr"));
                Star = lbSrNrStar = Label(D.Box, "lbSrNrStar", QStringLiteral("*"));
            } else if (E == edOperator) {
                lbOp = Lb;
                lbOp->setObjectName(QStringLiteral("lbOp"));
                Star = lbOpStar = Label(D.Box, "lbOpStar", QStringLiteral("*"));
            }
            QGridLayout* G = D.Box == gbDUT ? GD : GT;
            int& Row = D.Box == gbDUT ? RowD : RowT;
            if (Star) {
                RedStar(Star);
                G->addWidget(Star, Row, 0);
            }
            G->addWidget(Lb, Row, 1);
            G->addWidget(Pn, Row, 2);
            ++Row;
        }
        edNotes = new TAscMemo(gbNotes);
        edNotes->setObjectName(QStringLiteral("edNotes"));
        auto* GN = new QVBoxLayout(gbNotes);
        GN->addWidget(InPanel(gbNotes, edNotes));
        lbMandatory = Label(tbEUTInfo, "lbMandatory",
                            QStringLiteral("The information preceeded by an asteriks (*) is mandatory"));
        lbMandatory->setStyleSheet(QStringLiteral("color: red; font-size: 11px;"));
        L->addWidget(gbDUT, 0, 0, 2, 1);
        L->addWidget(gbTestInfo, 0, 1);
        L->addWidget(gbNotes, 1, 1);
        L->addWidget(lbMandatory, 2, 0, 1, 2);
    }

    // ---- Conditions
    {
        auto* L = new QGridLayout(tbCondition);
        tvTempCorr = new QTreeWidget(tbCondition);
        tvTempCorr->setObjectName(QStringLiteral("tvTempCorr"));
        tvTempCorr->setHeaderHidden(true);
        tvTempCorr->setIndentation(35);
        tvTempCorr->setEditTriggers(QAbstractItemView::NoEditTriggers);
        sgTempTable = new QTableWidget(3, 1, tbCondition);
        sgTempTable->setObjectName(QStringLiteral("sgTempTable"));
        sgTempTable->horizontalHeader()->hide();
        sgTempTable->verticalHeader()->hide();
        // The three cells fill their box instead of a small grid in its corner.
        sgTempTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        sgTempTable->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        sgTempTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
        sgTempTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sgTempTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        sgTempTable->setFocusPolicy(Qt::NoFocus);
        sgTempTable->setSelectionMode(QAbstractItemView::ContiguousSelection);
        lbInsulation = Label(tbCondition, "lbInsulation", QStringLiteral("not defined"));
        lbCorrFact = Label(tbCondition, "lbCorrFact", QStringLiteral("1.00"));
        lbCorrFact->setAutoFillBackground(true);
        // The factor stands off the edge of its coloured field like the values of the edits.
        lbCorrFact->setIndent(6);
        lbCorrFact->setMinimumHeight(26);
        lbTemp = Label(tbCondition, "lbTemp", QStringLiteral("Temperature"));
        lbTempStar = Label(tbCondition, "lbTempStar", QStringLiteral("*"));
        RedStar(lbTempStar);
        lbTempMand = Label(tbCondition, "lbTempMand",
                           QStringLiteral("The information preceeded by an asteriks (*) is mandatory"));
        lbTempMand->setStyleSheet(QStringLiteral("color: red; font-size: 11px;"));
        edInsulationTemp = NumEdit(tbCondition, "edInsulationTemp", "Oil temp.", DegC, 6, 1, -15.0, 100.0);
        edAmbientTemp = NumEdit(tbCondition, "edAmbientTemp", "Ambient temp.", DegC, 6, 1, -15.0, 100.0);
        edHumidity = NumEdit(tbCondition, "edHumidity", "Humidity", QStringLiteral("% r.h."), 6, 0, 0, 100);
        edInsulationTemp->OnChange = [this](TNumEdit* S) { CalcTempCorrFact(S); };
        edInsulationTemp->OnClick = [this](TNumEdit* S) { CalcTempCorrFact(S); };
        edAmbientTemp->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        edHumidity->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        bnTempUnit = Choice(tbCondition, "bnTempUnit", {"Celsius      \u00b0C", "Fahrenheit \u00b0F"});
        bnTempUnit->OnClick = [this](TPanelButton*) { bnTempUnitClick(); };
        connect(tvTempCorr, &QTreeWidget::currentItemChanged, this, [this] {
            if (FTreeHandlerOn)
                tvTempCorrChange(tvTempCorr);
        });
        L->addWidget(tvTempCorr, 0, 0, 6, 1);
        L->addWidget(lbInsulation, 0, 1, 1, 3);
        L->addWidget(sgTempTable, 1, 1, 1, 3);
        L->addWidget(lbTempStar, 2, 1);
        L->addWidget(lbTemp, 2, 2);
        L->addWidget(InPanel(tbCondition, edInsulationTemp), 2, 3);
        L->addWidget(Label(tbCondition, "lbK", QStringLiteral("K")), 3, 2);
        L->addWidget(lbCorrFact, 3, 3);
        L->addWidget(Label(tbCondition, "lbAmbientTemp", edAmbientTemp->LabelStr()), 4, 2);
        L->addWidget(InPanel(tbCondition, edAmbientTemp), 4, 3);
        L->addWidget(Label(tbCondition, "lbHumidity", edHumidity->LabelStr()), 5, 2);
        L->addWidget(InPanel(tbCondition, edHumidity), 5, 3);
        L->addWidget(bnTempUnit, 6, 3);
        L->addWidget(lbTempMand, 7, 0, 1, 4);
    }

    // ---- Settings
    {
        auto* L = new QVBoxLayout(tbSettings);
        auto* Panel2 = new QWidget(tbSettings);
        Panel2->setObjectName(QStringLiteral("Panel2"));
        auto* P2 = new QGridLayout(Panel2);
        L->addWidget(Panel2);

        gbExternalCnList = Group(Panel2, "gbExternalCnList", " Standard Capacitor Cn     ");
        bnCnList = Choice(gbExternalCnList, "bnCnList", {"Cn = 100.3233 pF, 2 m", "Cn = 340.3233 pF, 20 m"});
        bnCnList->Selection = jx::touchui::fsSingle;
        bnCnList->OnClick = [this](TPanelButton*) { bnCnListClick(); };
        (new QVBoxLayout(gbExternalCnList))->addWidget(bnCnList);
        gbExternalCnList->hide();

        gbExtCn = Group(Panel2, "gbExtCn", " Standard Capacitor Cn     ");
        auto* GC = new QGridLayout(gbExtCn);
        lbCnIntern1 = Label(gbExtCn, "lbCnIntern1", QStringLiteral("Value Cn internal"));
        lbCnIntern = Label(gbExtCn, "lbCnIntern", QStringLiteral("100.03456 pF"));
        imCnIntern = Label(gbExtCn, "imCnIntern", QString());
        edExtCnValue = NumEdit(gbExtCn, "edExtCnValue", "External Cn", QStringLiteral("F"), 0, 10, 1e-12, 0.999);
        edExtCnValue->SetKillZeros(true);
        edExtCnValue->SetValue(190e-9);
        edTgDCn50Hz = NumEdit(gbExtCn, "edTgDCn50Hz", "DF (tanD) of ext. Cn", QString(), 0, 6, 0, 0);
        edTgDCn50Hz->SetValue(10);
        edExtCableCnLen = NumEdit(gbExtCn, "edExtCableCnLen", "Cable length Cn path", QStringLiteral("m"), 0, 0, 0, 100);
        edExtCableCnLen->SetValue(2);
        bnExtCn = TwoState(gbExtCn, "bnExtCn", "use external Cn");
        lbCnSetStar = Label(gbExtCn, "lbCnSetStar", QStringLiteral("*"));
        RedStar(lbCnSetStar);
        lbSettingsMandatary = Label(tbSettings, "lbSettingsMandatary",
                                    QStringLiteral("The information preceeded by an asteriks (*) is mandatory"));
        lbSettingsMandatary->setStyleSheet(QStringLiteral("color: red; font-size: 11px;"));
        GC->addWidget(lbCnIntern1, 0, 0);
        GC->addWidget(lbCnIntern, 0, 1);
        GC->addWidget(imCnIntern, 0, 2);
        {
            // The value's caption beside the mandatory star (the keypad's title of the field).
            auto* Cap = new QWidget(gbExtCn);
            auto* CL = new QHBoxLayout(Cap);
            CL->setContentsMargins(0, 0, 0, 0);
            CL->setSpacing(2);
            lbCnSetStar->setParent(Cap);
            CL->addWidget(lbCnSetStar);
            CL->addWidget(new QLabel(QStringLiteral("External Cn"), Cap), 1);
            GC->addWidget(Cap, 1, 0);
        }
        GC->addWidget(InPanel(gbExtCn, edExtCnValue), 1, 1, 1, 2);
        GC->addWidget(new QLabel(QString::fromUtf16(u"DF (tan\u03b4) @ 50Hz"), gbExtCn), 2, 0);
        GC->addWidget(InPanel(gbExtCn, edTgDCn50Hz), 2, 1, 1, 2);
        GC->addWidget(new QLabel(QStringLiteral("Cable to Cn"), gbExtCn), 3, 0);
        GC->addWidget(InPanel(gbExtCn, edExtCableCnLen), 3, 1, 1, 2);
        GC->addWidget(bnExtCn, 4, 1);
        edExtCnValue->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        edExtCnValue->OnClick = [this](TNumEdit* S) { SetDone(S); };
        edTgDCn50Hz->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        edExtCableCnLen->OnChange = [this](TNumEdit*) { edExtCableCnLenChange(); };
        bnExtCn->OnClick = [this](TPanelButton*) { bnExtCnClick(); };

        gbStandardConns = Group(Panel2, "gbStandardConns", "Standard Connections");
        bnTestCircuits = Choice(gbStandardConns, "bnTestCircuits", {"Test Circuits Information"});
        bnTestCircuits->SetImgIndexOf(0, -1);
        bnTestCircuits->OnClick = [this](TPanelButton*) { bnCCConfigurationClick(); };
        (new QVBoxLayout(gbStandardConns))->addWidget(bnTestCircuits);

        gbMeasuringCable = Group(Panel2, "gbMeasuringCable", " Measuring Cables ");
        edCableCxLength = NumEdit(gbMeasuringCable, "edCableCxLength", "Cable length A, B", QStringLiteral("m"), 0, 0, 0, 100);
        edCableCxLength->SetValue(20);
        edCableCxLength->OnChange = [this](TNumEdit*) { edCableCxLengthChange(); };
        lbZavraLen = Label(gbMeasuringCable, "lbZavraLen", QStringLiteral("A, B, HVGND  "));
        auto* GM = new QHBoxLayout(gbMeasuringCable);
        GM->addWidget(lbZavraLen);
        GM->addWidget(InPanel(gbMeasuringCable, edCableCxLength));

        gbExtGSTAccurracy = Group(Panel2, "gbExtGSTAccurracy", "Stray Error Correction (Extended GST Accuracy) ");
        edStrayCap = NumEdit(gbExtGSTAccurracy, "edStrayCap", "Stray Cap", QStringLiteral("F"), 6, 2, 0, 0.999);
        edStrayCap->SetValue(7e-12);
        edStrayCap->setEnabled(false);
        edStrayTanD = NumEdit(gbExtGSTAccurracy, "edStrayTanD", "Stray TanD", QStringLiteral("%"), 0, 4, 0, 0);
        edStrayTanD->SetFixedLen(true);
        edStrayTanD->SetValue(0.003);
        edStrayVolt = NumEdit(gbExtGSTAccurracy, "edStrayVolt", "Stray Test Voltage", QStringLiteral("V"), 2, 1, 0, 6e6);
        edStrayVolt->SetValue(15000);
        bnDetStrayPar = Choice(gbExtGSTAccurracy, "bnDetStrayPar", {"Evaluate Parameters"}, 103);
        bnStrayCalc = TwoState(gbExtGSTAccurracy, "bnStrayCalc", "Enable");
        bnStrayCalc->SetState(1);
        for (TNumEdit* E : {edStrayCap, edStrayTanD, edStrayVolt})
            E->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        bnStrayCalc->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
        bnDetStrayPar->OnClick = [this](TPanelButton*) { bnDetStrayParClick(); };
        auto* GS = new QGridLayout(gbExtGSTAccurracy);
        GS->addWidget(InPanel(gbExtGSTAccurracy, edStrayCap), 0, 0);
        GS->addWidget(InPanel(gbExtGSTAccurracy, edStrayTanD), 0, 1);
        GS->addWidget(new QLabel(QStringLiteral("@"), gbExtGSTAccurracy), 1, 0);
        GS->addWidget(InPanel(gbExtGSTAccurracy, edStrayVolt), 1, 1);
        GS->addWidget(bnDetStrayPar, 2, 0);
        GS->addWidget(bnStrayCalc, 2, 1);

        gbACSupply = Group(Panel2, "gbACSupply", " AC Supply ");
        bnExtACSupply = TwoState(gbACSupply, "bnExtACSupply", "use external Supply");
        bnExtACSupply->OnClick = [this](TPanelButton*) { bnExtACSupplyClick(); };
        (new QVBoxLayout(gbACSupply))->addWidget(bnExtACSupply);
        gbCurrentBooster = Group(Panel2, "gbCurrentBooster", "Current Booster ");
        bnCurrentBooster = TwoState(gbCurrentBooster, "bnCurrentBooster", "use 7716");
        bnCurrentBooster->OnClick = [this](TPanelButton*) { bnCurrentBoosterClick(); };
        (new QVBoxLayout(gbCurrentBooster))->addWidget(bnCurrentBooster);
        gbInductance = Group(Panel2, "gbInductance", "Resonating Inductor");
        bnInductance = TwoState(gbInductance, "bnInductance", "use external Inductor (7721A,  7722)");
        bnInductance->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
        (new QVBoxLayout(gbInductance))->addWidget(bnInductance);
        gbTestFrequency = Group(Panel2, "gbTestFrequency", "Test Frequency Detection");
        edTestFreq = NumEdit(gbTestFrequency, "edTestFreq", "Detect Test Frequency @", QStringLiteral("Hz"), 0, 0, 0, 1000);
        edTestFreq->SetValue(20);
        edTestFreq->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        bnTestFreqEnable = TwoState(gbTestFrequency, "bnTestFreqEnable", "Enable");
        bnTestFreqEnable->SetState(1);
        bnTestFreqEnable->OnClick = [this](TPanelButton*) { bnTestFreqEnableClick(); };
        auto* GF = new QHBoxLayout(gbTestFrequency);
        GF->addWidget(new QLabel(QStringLiteral("Detect Frequency @"), gbTestFrequency));
        GF->addWidget(InPanel(gbTestFrequency, edTestFreq));
        GF->addWidget(bnTestFreqEnable);

        // Groups that only some models or set-ups show share a column with
        // their neighbours, so that a hidden one leaves no empty area: the
        // external Cn list above the Cn group, the AC supply (Zavra) in the
        // place of the standard connections (other models).
        auto Column = [Panel2](std::initializer_list<QWidget*> AGroups, int AStretchLast) {
            auto* W = new QWidget(Panel2);
            auto* V = new QVBoxLayout(W);
            V->setContentsMargins(0, 0, 0, 0);
            for (QWidget* G : AGroups)
                V->addWidget(G, G == *(AGroups.end() - 1) ? AStretchLast : 0);
            return W;
        };
        P2->addWidget(Column({gbExternalCnList, gbExtCn}, 1), 0, 0, 3, 1);
        P2->addWidget(Column({gbStandardConns, gbACSupply}, 0), 0, 1);
        P2->addWidget(gbMeasuringCable, 1, 1);
        P2->addWidget(gbExtGSTAccurracy, 2, 1);
        P2->addWidget(gbCurrentBooster, 0, 2);
        P2->addWidget(gbInductance, 1, 2, 2, 1);
        P2->addWidget(gbTestFrequency, 3, 0, 1, 3);

        gbCurrentTrafo = Group(tbSettings, "gbCurrentTrafo",
                               " Current Comparator (Lorvex 9353, 9354, 9356, 9358, 9352)");
        auto* GT = new QGridLayout(gbCurrentTrafo);
        auto PathButton = [this](const char* Name, const char* Caption) {
            auto* B = new TStateButton(gbCurrentTrafo);
            B->setObjectName(QString::fromLatin1(Name));
            B->AddState(QString::fromLatin1(Caption), 50);
            B->AddState(QString::fromLatin1(Caption), 51);
            B->AddState(QStringLiteral("Enable"), 50);
            B->AddState(QStringLiteral("Enable"), 51);
            B->SetStateMax(3);
            B->OnClick = [this](TPanelButton* S) {
                if (IsShowing() && !Loading)
                    DoChangeFields(S);
            };
            return B;
        };
        cbCT_XEnable = PathButton("cbCT_XEnable", "X-Path");
        edCT_XRatioHgh = NumEdit(gbCurrentTrafo, "edCT_XRatioHgh", "IPX", QStringLiteral("A"), 4, 3, 0, 100000);
        edCT_XRatioLow = NumEdit(gbCurrentTrafo, "edCT_XRatioLow", "ISX", QStringLiteral("A"), 4, 3, 0, 100000);
        lbXRatio = Label(gbCurrentTrafo, "lbXRatio", QStringLiteral("25"));
        cbCT_XPhaseShift180 = TwoState(gbCurrentTrafo, "cbCT_XPhaseShift180", "Invert");
        cbCT_XPhaseShift180->hide();
        bnPhaseShift180 = Choice(gbCurrentTrafo, "bnPhaseShift180", {"Capacitive", "Inductive (signal inverted)"});
        bnPhaseShift180->hide();
        pnNPath = new QWidget(gbCurrentTrafo);
        pnNPath->setObjectName(QStringLiteral("pnNPath"));
        auto* GN = new QHBoxLayout(pnNPath);
        cbCT_NEnable = PathButton("cbCT_NEnable", "N-Path");
        cbCT_NEnable->setParent(pnNPath);
        edCT_NRatioHgh = NumEdit(pnNPath, "edCT_NRatioHgh", "IPN", QStringLiteral("A"), 4, 3, 0, 100000);
        edCT_NRatioLow = NumEdit(pnNPath, "edCT_NRatioLow", "ISN", QStringLiteral("A"), 4, 3, 0, 100000);
        lbNRatio = Label(pnNPath, "lbNRatio", QString());
        GN->addWidget(cbCT_NEnable);
        GN->addWidget(edCT_NRatioHgh);
        GN->addWidget(edCT_NRatioLow);
        GN->addWidget(lbNRatio);
        pnNPath->hide();
        for (TNumEdit* E : {edCT_XRatioHgh, edCT_XRatioLow, edCT_NRatioHgh, edCT_NRatioLow}) {
            E->SetKillZeros(true);
            E->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        }
        bnCCConfiguration = Choice(gbCurrentTrafo, "bnCCConfiguration",
                                   {"Configuration", "Configuration A", "Configuration B", "Configuration C",
                                    "Configuration D"});
        for (int i = 1; i <= 4; ++i)
            bnCCConfiguration->SetImgIndexOf(i, i - 1);
        bnCCConfiguration->PopupWidth = 250;
        bnCCConfiguration->PopupHeight = 145;
        bnCCConfiguration->PopupStateMin = 1;
        bnCCConfiguration->OnClick = [this](TPanelButton*) { bnCCConfigurationClick(); };
        lbCCConfiguration = Label(gbCurrentTrafo, "lbCCConfiguration", QStringLiteral("Source grounded; DUT ungrounded"));
        imCCInfo = Label(gbCurrentTrafo, "imCCInfo", QString());
        pnHVCableResistor = new QWidget(gbCurrentTrafo);
        pnHVCableResistor->setObjectName(QStringLiteral("pnHVCableResistor"));
        lbHVCableResistor = Label(pnHVCableResistor, "lbHVCableResistor", QStringLiteral("HV Cable Resistance (total) "));
        edCableResistor = NumEdit(pnHVCableResistor, "edCableResistor", "HV Cable Resistor", QStringLiteral("Ohm"), 2, 3,
                                  0.001, 100);
        edCableResistor->AllowZero = true;
        edCableResistor->SetValue(1);
        edCableResistor->OnChange = [this](TNumEdit* S) { DoChangeFields(S); };
        auto* GR = new QHBoxLayout(pnHVCableResistor);
        GR->addWidget(lbHVCableResistor);
        GR->addWidget(edCableResistor);
        GT->addWidget(cbCT_XEnable, 0, 0);
        GT->addWidget(edCT_XRatioHgh, 0, 1);
        GT->addWidget(edCT_XRatioLow, 0, 2);
        GT->addWidget(lbXRatio, 0, 3);
        GT->addWidget(cbCT_XPhaseShift180, 0, 4);
        GT->addWidget(bnPhaseShift180, 0, 5);
        GT->addWidget(pnNPath, 1, 0, 1, 4);
        GT->addWidget(bnCCConfiguration, 2, 0);
        GT->addWidget(lbCCConfiguration, 2, 1, 1, 2);
        GT->addWidget(imCCInfo, 2, 3);
        GT->addWidget(pnHVCableResistor, 3, 0, 1, 4);
        L->addWidget(gbCurrentTrafo);
        L->addWidget(lbSettingsMandatary);
    }

    // ---- Options
    {
        auto* L = new QGridLayout(tbOptions);
        bnLanguage = Choice(tbOptions, "bnLanguage", {"English"});
        bnLanguage->SetPopup(true);
        bnStartup = Choice(tbOptions, "bnStartup", {"Select Start Up", "Quick Start Up", "File Manager", "Load Last File"});
        bnLinePrinter = Choice(tbOptions, "bnLinePrinter", {"No Printing", "Always", "Only At Manual", "Only At Sequence"});
        lbLinePrint = Label(tbOptions, "lbLinePrint", QStringLiteral("Line Print"));
        bnEnableMandats = TwoState(tbOptions, "bnEnableMandats", "Enable Mandatories");
        bnFactorySettings = Choice(tbOptions, "bnFactorySettings", {"Load Factory Settings"}, 134);
        sbUserInterface = Choice(tbOptions, "sbUserInterface", {"External", "Touchscreen"});
        sbUserInput = Choice(tbOptions, "sbUserInput", {"No Input Lists", "Use Input Lists"});
        for (TPanelButton* B : {bnLanguage, bnStartup, bnLinePrinter, sbUserInterface, sbUserInput})
            B->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
        bnEnableMandats->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
        bnFactorySettings->OnClick = [this](TPanelButton*) { bnFactorySettingsClick(); };

        gbRemoteAccess = Group(tbOptions, "gbRemoteAccess", "Remote Access ");
        auto* GR = new QGridLayout(gbRemoteAccess);
        bnRemoteEnable = TwoState(gbRemoteAccess, "bnRemoteEnable", "Enable");
        bnGoToLocal = Choice(gbRemoteAccess, "bnGoToLocal", {"Go To Local"}, 130);
        bnRemoteSetup = Choice(gbRemoteAccess, "bnRemoteSetup", {"Config"}, 16);
        edRemotePassword = new TAscEdit(gbRemoteAccess);
        edRemotePassword->setObjectName(QStringLiteral("edRemotePassword"));
        edRemotePassword->SetSectionName(QStringLiteral("JXSetupFrame.TntAscEdit1"));
        // The password never goes to an entry list or the clipboard.
        edRemotePassword->SetInsertMode(jx::touchui::imNoInsert);
        edRemotePassword->setEchoMode(QLineEdit::Password);
        edRemotePassword->setContextMenuPolicy(Qt::NoContextMenu);
        edRemotePassword->setPlaceholderText(QStringLiteral("****"));
        pnLan = new QWidget(gbRemoteAccess);
        pnLan->setObjectName(QStringLiteral("pnLan"));
        auto* GL = new QGridLayout(pnLan);
        lbServerName = Label(pnLan, "lbServerName", QString());
        lbIPAddress = Label(pnLan, "lbIPAddress", QStringLiteral("--"));
        lbPort = Label(pnLan, "lbPort", QString());
        GL->addWidget(new QLabel(QStringLiteral("Server:"), pnLan), 0, 0);
        GL->addWidget(lbServerName, 0, 1);
        GL->addWidget(new QLabel(QStringLiteral("IP Address:"), pnLan), 1, 0);
        GL->addWidget(lbIPAddress, 1, 1);
        GL->addWidget(new QLabel(QStringLiteral("Port:"), pnLan), 2, 0);
        GL->addWidget(lbPort, 2, 1);
        pnRS232 = new QWidget(gbRemoteAccess);
        pnRS232->setObjectName(QStringLiteral("pnRS232"));
        lbRS232Info = Label(pnRS232, "lbRS232Info", QString());
        (new QVBoxLayout(pnRS232))->addWidget(lbRS232Info);
        pnRS232->hide();
        GR->addWidget(bnRemoteEnable, 0, 0);
        GR->addWidget(bnGoToLocal, 0, 1);
        GR->addWidget(bnRemoteSetup, 0, 2);
        GR->addWidget(new QLabel(QStringLiteral("REN Password"), gbRemoteAccess), 1, 0);
        GR->addWidget(InPanel(gbRemoteAccess, edRemotePassword), 1, 1, 1, 2);
        GR->addWidget(pnLan, 2, 0, 1, 3);
        GR->addWidget(pnRS232, 3, 0, 1, 3);
        bnRemoteEnable->OnClick = [this](TPanelButton* S) { DoChangeFields(S); };
        bnGoToLocal->OnClick = [this](TPanelButton*) { bnGoToLocalClick(); };
        bnRemoteSetup->OnClick = [this](TPanelButton*) { bnRemoteSetupClick(); };
        edRemotePassword->OnChange = [this](TAscEdit*) { edRemotePasswordChange(); };

        GroupBox6 = Group(tbOptions, "GroupBox6", " Data Directory");
        auto* GP = new QHBoxLayout(GroupBox6);
        lbQVOXPath = Label(GroupBox6, "lbQVOXPath", QStringLiteral("Zavra Data Path:"));
        bnDataPath = Choice(GroupBox6, "bnDataPath", {"Browse"}, 16);
        bnDataPath->OnClick = [this](TPanelButton*) { bnDataPathClick(); };
        GP->addWidget(new QLabel(QStringLiteral("Path:"), GroupBox6));
        GP->addWidget(lbQVOXPath, 1);
        GP->addWidget(bnDataPath);

        L->addWidget(new QLabel(QStringLiteral("Language"), tbOptions), 0, 0);
        L->addWidget(bnLanguage, 0, 1);
        L->addWidget(new QLabel(QStringLiteral("Start Up"), tbOptions), 1, 0);
        L->addWidget(bnStartup, 1, 1);
        L->addWidget(lbLinePrint, 2, 0);
        L->addWidget(bnLinePrinter, 2, 1);
        L->addWidget(bnEnableMandats, 3, 1);
        L->addWidget(bnFactorySettings, 4, 1);
        L->addWidget(new QLabel(QStringLiteral("Keyboard"), tbOptions), 5, 0);
        L->addWidget(sbUserInterface, 5, 1);
        L->addWidget(new QLabel(QStringLiteral("User Input"), tbOptions), 6, 0);
        L->addWidget(new QLabel(QStringLiteral("DUT, Conditions,.."), tbOptions), 7, 0);
        L->addWidget(sbUserInput, 6, 1);
        L->addWidget(gbRemoteAccess, 0, 2, 5, 1);
        L->addWidget(GroupBox6, 5, 2, 2, 1);
    }

    // ---- Auxiliary
    {
        auto* L = new QGridLayout(tbAuxiliary);
        for (int i = 0; i < 7; ++i) {
            edAuxTitle[i] = new TAscEdit(tbAuxiliary);
            edAuxTitle[i]->setObjectName(QStringLiteral("edAuxTitle%1").arg(i + 1));
            edAuxTitle[i]->setText(QStringLiteral("AuxiliaryTitle"));
            edAuxTitle[i]->SetSectionName(QStringLiteral("frJXSetup.edAuxTitle%1").arg(i + 1));
            edAuxText[i] = new TAscEdit(tbAuxiliary);
            edAuxText[i]->setObjectName(QStringLiteral("edAuxText%1").arg(i + 1));
            edAuxText[i]->setToolTip(QStringLiteral("Please Enter Text"));
            // Empty pairs say what belongs into them.
            edAuxTitle[i]->setPlaceholderText(QStringLiteral("Auxiliary Title"));
            edAuxText[i]->setPlaceholderText(QStringLiteral("Please Enter Text"));
            edAuxText[i]->SetSectionName(QStringLiteral("frJXSetup.edAuxText%1").arg(i + 1));
            L->addWidget(InPanel(tbAuxiliary, edAuxTitle[i]), i, 0);
            L->addWidget(InPanel(tbAuxiliary, edAuxText[i]), i, 1);
        }
    }

    // ---- XML
    mmXML = new QPlainTextEdit(tbXML);
    mmXML->setObjectName(QStringLiteral("mmXML"));
    mmXML->setReadOnly(true);
    (new QVBoxLayout(tbXML))->addWidget(mmXML);

    PageControl1->addTab(tbEUTInfo, QStringLiteral("DUT Info"));
    PageControl1->addTab(tbCondition, QStringLiteral("Conditions"));
    PageControl1->addTab(tbSettings, QStringLiteral("Settings"));
    PageControl1->addTab(tbOptions, QStringLiteral("Options"));
    PageControl1->addTab(tbAuxiliary, QStringLiteral("Auxiliary"));
    PageControl1->addTab(tbXML, QStringLiteral("XML"));
    PageControl1->OnChanging = [this](int F, int T) { return PageControl1Changing(F, T); };
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) { PageControl1Change(); });

    txSetupWiz = new QPlainTextEdit(this);
    txSetupWiz->setObjectName(QStringLiteral("txSetupWiz"));
    txSetupWiz->setFrameShape(QFrame::NoFrame);
    txSetupWiz->setReadOnly(true);
    txSetupWiz->hide();
    bnAbortMandatory = Choice(this, "bnAbortMandatory", {"Abort Mandatory (*)"});
    bnAbortMandatory->OnClick = [this](TPanelButton*) { bnAbortMandatoryClick(); };
    bnAbortMandatory->hide();
    Main->addWidget(bnAbortMandatory);

    // The language button lists the languages of the language manager.
    if (FW.LM() && !FW.LM()->LanguageList().isEmpty()) {
        bnLanguage->SetCaptionItems(QStringList());
        for (const QString& N : FW.LM()->LanguageList())
            bnLanguage->AddState(QFileInfo(N).completeBaseName(), -1);
        bnLanguage->SetStateMax(bnLanguage->StateCount() - 1);
        bnLanguage->PopupStateMax = bnLanguage->StateCount() - 1;
    }

    // Texts composed at run time are not written to the language files.
    for (QWidget* W : std::initializer_list<QWidget*>{
             lbInsulation, lbCorrFact, lbCnIntern, lbXRatio, lbNRatio, lbCCConfiguration, lbHVCableResistor,
             lbQVOXPath, lbServerName, lbIPAddress, lbPort, lbRS232Info, bnCnList, bnLanguage, gbExtCn, txSetupWiz,
             mmXML,
             // their units follow the temperature unit, not the language
             edInsulationTemp, edAmbientTemp, edCableCxLength, edExtCableCnLen})
        W->setProperty("Tag", 98);

    FHandle = new jx::platform::TNotifyTarget(this);
    FHandle->setObjectName(QStringLiteral("JXSetupFrameHandle"));
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });

    SetupWiz = new TSetupWiz(this);
    JXSetupFrame = this;
    LoadSettings();
    Loading = false;
}

TJXSetupFrame::~TJXSetupFrame()
{
    StoreSettings();
    delete SetupWiz;
    SetupWiz = nullptr;
    if (JXSetupFrame == this)
        JXSetupFrame = nullptr;
}

// ---- helpers --------------------------------------------------------------------------------------

jx::document::TQVXML* TJXSetupFrame::Doc() const { return FI.Document(); }

bool TJXSetupFrame::RemoteControlled() const { return FI.RemoteControlled(); }

bool TJXSetupFrame::IsShowing() const { return isVisible(); }

bool TJXSetupFrame::IsFahrenheit() const
{
    std::lock_guard<jx::signal::TJXResultsExt> G(*FW.JXResults());
    return FW.JXResults()->TemperatureUnit.contains(QStringLiteral("F"));
}

bool TJXSetupFrame::IsCelsius() const
{
    std::lock_guard<jx::signal::TJXResultsExt> G(*FW.JXResults());
    return FW.JXResults()->TemperatureUnit.contains(QStringLiteral("C"));
}

// A temperature of the document in the page's unit: a text that names the
// other unit is converted, a bare number is taken as it stands.
bool TJXSetupFrame::TemperatureOf(const QString& Text, double& V) const
{
    if (!NumberOf(Text, V))
        return false;
    const bool F = IsFahrenheit();
    if (F && Text.contains(DegC))
        V = V * 9 / 5 + 32;
    else if (!F && Text.contains(DegF))
        V = (V - 32) * 5 / 9;
    return true;
}

// A temperature field as the document keeps it: the number with its unit,
// whatever the field shows while it is being edited.
QString TJXSetupFrame::TemperatureText(const TNumEdit* E) const
{
    if (E->Text().trimmed().isEmpty())
        return QString();
    return jx::platform::FloatToStrF(E->Value(), jx::platform::ffFixed, 7, 1) + QLatin1Char(' ') + E->UnitStr();
}

// The unit of every results record (the readers' copy answers the host).
void TJXSetupFrame::SetRecordsUnit(const QString& AUnit)
{
    for (jx::signal::TJXResultsExt* R : {FW.JXResults(), FW.CopyJXResults(), FW.MixedResults()}) {
        if (!R)
            continue;
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*R);
        R->TemperatureUnit = AUnit;
    }
}

// The document's temperatures follow a change of the unit at once, so that
// a re-read or a store before the page writes its fields finds them in the
// unit in force.
void TJXSetupFrame::StoreTemperaturesInUnit()
{
    auto* D = Doc();
    if (!D)
        return;
    const auto S = D->JX().Setup();
    const QString Unit = IsFahrenheit() ? DegF : DegC;
    for (const char* N : {"InsulationTemp", "AmbientTemp"}) {
        double V = 0;
        const QString T = Val(S, N);
        if (!T.trimmed().isEmpty() && TemperatureOf(T, V))
            SetVal(S, N, jx::platform::FloatToStrF(V, jx::platform::ffFixed, 7, 1) + QLatin1Char(' ') + Unit);
    }
}

double TJXSetupFrame::LenToField(double Metres) const { return IsFahrenheit() ? Metres / FootInMetres : Metres; }
double TJXSetupFrame::FieldToLen(double Value) const { return IsFahrenheit() ? Value * FootInMetres : Value; }

void TJXSetupFrame::SetLengthUnits(bool Feet)
{
    for (TNumEdit* E : {edCableCxLength, edExtCableCnLen})
        E->SetUnitStr(Feet ? QStringLiteral("ft") : QStringLiteral("m"));
}

QString TJXSetupFrame::Msg(const QString& Text)
{
    jx::platform::UiServices().MessageBox(Text, FI.ModelName(), {jx::platform::mbOK}, jx::platform::mtWarning,
                                          jx::platform::mbOK);
    return Text;
}

bool TJXSetupFrame::Ask(const QString& Text)
{
    return jx::platform::UiServices().MessageBox(Text, FI.ModelName(), {jx::platform::mbOK, jx::platform::mbCancel},
                                                 jx::platform::mtConfirmation, jx::platform::mbOK) == jx::platform::mrOk;
}

TCapSwitch TJXSetupFrame::ShownCap() const
{
    // Beside the internal capacitor the fields show the external one.
    return FW.NominalCapSwitch() == sig::capIntern || FW.NominalCapSwitch() == jx::signal::capNone ? sig::capExtern
                                                                                             : FW.NominalCapSwitch();
}

void TJXSetupFrame::ShowCnFields(TCapSwitch C, bool WithCxLength)
{
    double CnLen = 0, CxLen = 0;
    {
        std::lock_guard<jx::signal::TJXResultsExt> Lk(*FW.JXResults());
        CnLen = FW.JXResults()->CableCnLen[C];
        CxLen = FW.JXResults()->CableCxLen;
    }
    edExtCnValue->SetValue(FW.GetCalcSettings().RefComponent[C]);
    edExtCableCnLen->SetValue(LenToField(CnLen));
    edTgDCn50Hz->SetValue(FW.GetCalcSettings().RefTgDelta[C]);
    if (WithCxLength)
        edCableCxLength->SetValue(LenToField(CxLen));
}

void TJXSetupFrame::SetRatioLabel(QLabel* L, double Hgh, double Low) { L->setText(RatioText(Hgh, Low)); }

void TJXSetupFrame::EnableGroup(QWidget* Group, bool Enabled, bool WithTextEdits)
{
    for (QWidget* W : Group->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(W) || dynamic_cast<TPanelButton*>(W) || dynamic_cast<TNumEdit*>(W) ||
            (WithTextEdits && dynamic_cast<TAscEdit*>(W)))
            W->setEnabled(Enabled);
    }
}

void TJXSetupFrame::SetCableResistorView(bool Show)
{
    edCableResistor->setVisible(Show);
    lbHVCableResistor->setVisible(Show);
    pnHVCableResistor->setVisible(Show);
}

void TJXSetupFrame::ShowXML()
{
    if (Doc() && !tbXML->isHidden())
        mmXML->setPlainText(Doc()->XMLFormat());
}

void TJXSetupFrame::SaveXML() { FW.WinMsgList()->SendNotifyAll(WM_DOC_WRITE, 2, 0); }

void TJXSetupFrame::DoSaveXML(QObject* Sender)
{
    if (IsShowing() && !Loading) {
        FieldsToData(Sender);
        SaveXML();
    }
}

void TJXSetupFrame::DoChangeFields(QObject* Sender)
{
    if (!IsShowing() || Loading)
        return;
    Loading = true;
    FieldsToData(Sender);
    FW.SettingsChanged(true, 0);
    Loading = false;
}

// ---- settings of the page -------------------------------------------------------------------------

void TJXSetupFrame::LoadSettings()
{
    jx::platform::TMemIniFile Ini(FI.CFGFileName());
    const QString Sec = QStringLiteral("JXSetup");
    const int Page = Ini.ReadInteger(Sec, QStringLiteral("ActivePageIndex"), PageControl1->currentIndex());
    const int Count = Ini.ReadInteger(Sec, QStringLiteral("ExternalCnList.Count"), FExternalCnListCount);
    if (Count > 0 && Count <= 100) {
        FExternalCnListCount = Count;
        ExternalCnList.resize(size_t(Count));
        for (int i = 0; i < Count; ++i) {
            TCnParams& P = ExternalCnList[size_t(i)];
            P.Len = Ini.ReadFloat(Sec, QStringLiteral("ExternalCnList[%1].len").arg(i + 1), P.Len);
            P.Value = Ini.ReadFloat(Sec, QStringLiteral("ExternalCnList[%1].Value").arg(i + 1), P.Value);
        }
    }
    UpdateExtCnList();
    SetExtCnListSelected(Ini.ReadInteger(Sec, QStringLiteral("ExternalCnList.Selected"), FExtCnListSelected));
    // The remote-interface frame reads its settings from the same file; the
    // parser speaks on the interface chosen there.
    if (auto* R = jx::remote::JXRemote) {
        if (!I3ESetupDlg)
            I3ESetupDlg = new jx::remote::ui::TJXI3ESetupDlg(this);
        I3ESetupDlg->SetInterfaces(R->LANServer, R->RS232Device, R->Parser->GetActDevice());
        I3ESetupDlg->I3ESetupFrame1->LoadSettings(Ini);
        jx::bus::TCommIFace* Want = I3ESetupDlg->ChosenInterface();
        if (Want && Want != R->Parser->GetActDevice()) {
            const bool Active = R->Parser->GetActive() || R->Parser->IsRunning();
            R->Parser->SetActive(false);
            R->Parser->SetActDevice(Want);
            R->Parser->SetActive(Active);
        }
    }
    if (Page >= 0 && Page < PageControl1->count()) {
        const bool Old = Loading;
        Loading = true;
        PageControl1->setCurrentIndex(Page);
        Loading = Old;
    }
    PageControl1Change();
}

void TJXSetupFrame::StoreSettings()
{
    jx::platform::TMemIniFile Ini(FI.CFGFileName());
    const QString Sec = QStringLiteral("JXSetup");
    if (PageControl1->currentIndex() >= 0)
        Ini.WriteInteger(Sec, QStringLiteral("ActivePageIndex"), PageControl1->currentIndex());
    Ini.WriteInteger(Sec, QStringLiteral("ExternalCnList.Selected"), FExtCnListSelected);
    if (I3ESetupDlg)
        I3ESetupDlg->I3ESetupFrame1->StoreSettings(Ini);
    Ini.UpdateFile();
}

void TJXSetupFrame::QuickStart()
{
    SetupWiz->SetActive(false);
    PageControl1Change();
}

void TJXSetupFrame::PageControl1Change()
{
    for (int i = 0; i < PageControl1->count(); ++i) {
        QFont F = PageControl1->tabBar()->font();
        F.setBold(i == PageControl1->currentIndex());
        PageControl1->widget(i)->setProperty("Highlighted", i == PageControl1->currentIndex());
    }
    StoreSettings();
    SetTabImages();
}

// ---- messages -------------------------------------------------------------------------------------

void TJXSetupFrame::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_STARTUP_INIT:
        LoadTempCorrectionTable();
        Set_tvTempCorr(lbInsulation->text());
        LoadSettings();
        break;
    case WM_NEW_DOC:
        InitJXDocData(M.WParam != 1);
        DataToFields(false);
        ShowXML();
        QuickStart();
        break;
    case WM_DOC_READ: {
        auto* D = Doc();
        if (!D)
            break;
        // A document read for a remote change keeps the unit the host set;
        // a loaded document brings its own.
        const bool ByRemote = M.WParam == 10 || M.LParam == 10;
        const QString Amb = ByRemote ? QString() : Val(D->JX().Setup(), "AmbientTemp");
        if (Amb.contains(u'F'))
            SetRecordsUnit(DegF);
        else if (Amb.contains(u'C'))
            SetRecordsUnit(DegC);
        if (Amb.contains(u'F') || Amb.contains(u'C')) {
            const bool F = Amb.contains(u'F');
            edInsulationTemp->SetUnitStr(F ? DegF : DegC);
            edAmbientTemp->SetUnitStr(F ? DegF : DegC);
            SetLengthUnits(F);
        }
        LoadSettingsFromXML();
        DataToFields(ByRemote);
        // A loaded document and a remote change of the temperature both renew K.
        if (M.WParam == 1 || ByRemote)
            CalcTempCorrFact(this);
        ShowXML();
        LoadFromTemplate();
        break;
    }
    case WM_DOC_WRITE:
        // The document is being written already: a changed Cn text needs no
        // second write request.
        if (IsShowing()) {
            FInDocWrite = true;
            FieldsToData(nullptr);
            FInDocWrite = false;
        }
        ShowXML();
        break;
    case WM_LOAD_SETTINGS:
        LoadSettings();
        DataToFields(false);
        DoChangeSettings();
        break;
    case WM_SETTINGS_CHANGED:
        DoChangeSettings();
        if (M.WParam == 3)
            SetCnValues();
        if (M.WParam == 10) {
            if (bnTempUnit->State() == 0 && IsFahrenheit())
                ChangeTemperatureUnits(false);
            else if (bnTempUnit->State() == 1 && IsCelsius())
                ChangeTemperatureUnits(true);
            StoreTemperaturesInUnit();
        }
        break;
    case WM_STARTUP_FINISHED:
        DataToFields(false);
        break;
    case WM_STATUS_CHANGED:
        SetCnValues();
        break;
    case jx::WM_LANGUAGE_CHANGED:
        FTreeHandlerOn = false;
        LoadTempCorrectionTable();
        FTreeHandlerOn = true;
        Set_tvTempCorr(lbInsulation->text());
        CalcTempCorrFact(this);
        DataToFields(false);
        break;
    default:
        break;
    }
}

} // namespace jx::app
