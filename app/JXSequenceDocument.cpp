// The sequence page: the test document on disk (save, read, new, start-up,
// remote load and save) and its CSV companion.
#include "app/JXSequenceFrame.h"

#include "app/JXMsgBoxes.h"

#include "document/QVXML.h"
#include "document/StringTable.h"
#include "document/ui/XMLDialogs.h"
#include "foundation/JXConsts.h"
#include "foundation/StrTools.h"
#include "foundation/WinTools.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/DelphiFormat.h"
#include "platform/IniFile.h"
#include "platform/UiServices.h"
#include "remote/JXRemote.h"
#include "sequence/ui/JXLimits.h"
#include "sequence/ui/SeqDialogs.h"
#include "touchui/ControlSet.h"
#include "touchui/DocDateTime.h"
#include "views/FStringGridAdapter.h"
#include "platform/MessageIds.h"
#include "platform/QueuedCall.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace jx::app {


using namespace jx::foundation;
using jx::touchui::TFStringGrid;
using jx::views::TFStringGridAdapter;

// ---- document ----------------------------------------------------------------------------

void TJXSequenceFrame::StoreGridsIntoDocument()
{
    if (!Doc())
        return;
    TFStringGridAdapter L(*ML->sgMeasData);
    Doc()->JX().MeasData().Grid().SetGrid(L);
    TFStringGridAdapter S(*sgSequence);
    Doc()->JX().Sequence().Grid().SetGrid(S);
}

void TJXSequenceFrame::LoadSequenceGrid()
{
    if (!Doc())
        return;
    TFStringGridAdapter S(*sgSequence);
    Doc()->JX().Sequence().Grid().GetGrid(S);
    if (sgSequence->RowCount() < 1)
        sgSequence->SetRowCount(1);
    sgSequence->SetColCount(SeqColCount);
    sgSequence->SetCells(scFirstConn, 0,
                         QStringLiteral(" ") + (Zavra() ? JXConsts::SConnectionStrings().value(0) : JXConsts::SDescr()));
    sgSequence->GridToCopyStr();
}

bool TJXSequenceFrame::SaveJXDocFile(const QString& AFileName, int AnOption)
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return false;
    const bool Remote = FW.RemoteControlled();
    if (AFileName.isEmpty()) {
        FRemoteSaveFailed = true;
        // A document without a name is never written.
        if (!Remote)
            ShowMessage(JXConsts::SErrXMLFileNameMissing());
        else if (OnRemoteDocumentFailed)
            OnRemoteDocumentFailed();
        return false;
    }
    D->JX().SetName(ExtractFileNameNoExt(AFileName));
    StoreGridsIntoDocument();
    const auto Setup = D->JX().Setup();
    Setup.DateFormat().SetValue(jx::touchui::DocDateFormat());
    Setup.TimeFormat().SetValue(jx::touchui::DocTimeFormat());
    Setup.SWVersion().SetValue(FW.SWVersion());
    if (QFileInfo::exists(AFileName)) {
        // The old backup is replaced by a complete copy, never deleted first.
        const QString Backup = D->BackupFileName(AFileName);
        QFile Src(AFileName);
        bool Ok = Src.open(QIODevice::ReadOnly);
        if (Ok) {
            const QByteArray Bytes = Src.readAll();
            Ok = Src.error() == QFile::NoError && jx::platform::WriteFileAtomic(Backup, Bytes);
        }
        if (!Ok && !(AnOption & 16) && !Remote)
            ShowMessage(jx::platform::Format(JXConsts::SErrWritingDisk(), {AFileName}));
    }
    if (AnOption & 1)
        SaveAsCSV(AFileName);
    if (!D->Save(AFileName, (AnOption & 1) != 0, (AnOption & 8) == 0)) {
        FRemoteSaveFailed = true;
        if (Remote) {
            if (OnRemoteDocumentFailed)
                OnRemoteDocumentFailed();
        } else {
            ShowMessage(jx::platform::Format(JXConsts::SErrWritingFile(), {AFileName}));
        }
        return false;
    }
    return true;
}

void TJXSequenceFrame::DoNotifyDocChangement(int AnOption)
{
    if (!Doc())
        return;
    const int Row = ML->sgMeasData->Row();
    SaveJXDocFile(Doc()->GetFileName(), AnOption);
    Loading = true;
    Bus().NotifyPages(jx::WM_DOC_READ, 0, 0);
    ML->sgMeasData->SetRow(std::min(Row, ML->sgMeasData->RowCount() - 1));
    Loading = false;
}

void TJXSequenceFrame::DoJXDocRead()
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return;
    const auto Setup = D->JX().Setup();
    if (!Setup.HasChild("TimeFormat"))
        Setup.TimeFormat().SetValue(jx::touchui::DocTimeFormat());
    if (!Setup.HasChild("DateFormat"))
        Setup.DateFormat().SetValue(jx::touchui::DocDateFormat());
    jx::touchui::DocDateFormat() = Setup.DateFormat().GetValue();
    jx::touchui::DocTimeFormat() = Setup.TimeFormat().GetValue();
    const auto JX = D->JX();
    if (D->HasJX() && JX.HasChild("Sequence") && JX.HasChild("MeasData")) {
        if (JX.Sequence().FieldSelection().GetValue().trimmed().isEmpty())
            JX.Sequence().FieldSelection().SetValue(jx::views::DefaultVisibleColsOf(FW));
        LoadSequenceGrid();
    } else {
        NewJXDoc();
        Bus().NotifyPages(jx::WM_NEW_DOC, 1, 0);
        Bus().NotifyPages(jx::WM_DOC_READ, 0, 0);
    }
}

void TJXSequenceFrame::NewJXDoc()
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return;
    BuildSeqTitles();
    if (D->GetFileName().isEmpty() || D->JX().GetName().isEmpty()) {
        D->New();
        D->SetFileName(FW.DataFolder() + FW.DefaultDocName() + D->FileExtension());
        D->JX().SetName(ExtractFileNameNoExt(D->GetFileName()));
    }
    D->JX().Setup().SWVersion().SetValue(FW.SWVersion());
    sgSequence->SetRowCount(1);
    if (FW.IsOilTester()) {
        InsertSeqRow(QStringLiteral(" 1.25 kV"), QStringLiteral("60 °C"));
        InsertSeqRow(QStringLiteral(" 2 kV"), QStringLiteral("85 °C"));
    } else {
        InsertSeqRow(QStringLiteral(" 5 kV"), QStringLiteral("60 °C"));
        InsertSeqRow(QStringLiteral(" 10 kV"), QStringLiteral("85 °C"));
    }
    TFStringGrid& L = *ML->sgMeasData;
    L.SetRowCount(2);
    jx::views::BuildMeasListTitles(L, FW, jx::views::DefaultVisibleColsOf(FW), QString());
    for (int c = 0; c < L.ColCount(); ++c)
        L.SetCells(c, 1, QString());
    L.GridToCopyStr();
    const auto Seq = D->JX().Sequence();
    Seq.DeleteLimits(jx::document::TGridRect{0, 1, SeqColCount - 1, std::max(1, sgSequence->RowCount() - 1)}, false);
    Seq.FieldSelection().SetValue(jx::views::DefaultVisibleColsOf(FW));
    StoreGridsIntoDocument();
    Seq.XSelection().SetValue(0);
    Seq.YSelection().SetValue(6);
    D->JX().Setup().DateFormat().SetValue(jx::touchui::DocDateFormat());
    D->JX().Setup().TimeFormat().SetValue(jx::touchui::DocTimeFormat());
}

void TJXSequenceFrame::StartupInit()
{
    NewJXDoc();
    FW.SetDefaultDocName(FW.ModelName());
    StoreGridsIntoDocument();
    BuildSeqTitles();
    LoadSettings();
    if (Doc())
        Doc()->SetFileName(FW.DataFolder() + FW.DefaultDocName() + Doc()->FileExtension());
    sgSequence->AdjustWidths(true, true);
    Bus().NotifyPages(jx::WM_NEW_DOC, 0, 0);
    // A document named on the command line is opened once the new document's
    // store (posted above) is done, and the sequence page shows it.
    if (!CmdLineDocName.isEmpty()) {
        const QString F = CmdLineDocName;
        jx::platform::InvokeQueued(this, [this, F] { OpenStartupDocument(F); }, Qt::QueuedConnection);
    }
}

bool TJXSequenceFrame::OpenStartupDocument(const QString& AFileName)
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return false;
    if (!D->Load(AFileName)) {
        // The new document stays open.
        ShowMessage(jx::platform::Format(JXConsts::SErrOpenFile(), {AFileName}));
        return false;
    }
    D->SetFileName(AFileName);
    D->JX().SetName(ExtractFileNameNoExt(AFileName));
    Bus().NotifyPages(jx::WM_DOC_READ, 1, 0);
    Bus().PostToPages(jx::WM_SHOW_PAGE, 2, 0);
    return true;
}

bool TJXSequenceFrame::LoadSeqFile(const QString& AFileName)
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return false;
    const QString Cols = jx::views::GetVisibleCols(*ML->sgMeasData, FW, QString());
    if (!D->Load(AFileName)) {
        // The open document stays; there is nothing to return to.
        FileNameSave.clear();
        return false;
    }
    const auto FS = D->JX().Sequence().FieldSelection();
    if (!Cols.trimmed().isEmpty() && FS.GetValue().compare(Cols, Qt::CaseInsensitive) != 0)
        FS.SetValue(Cols);
    FKeysChanged();
    Bus().NotifyPages(jx::WM_DOC_READ, 0, 0);
    return true;
}

void TJXSequenceFrame::RestoreOldSequence()
{
    if (FileNameSave.isEmpty() || !Doc())
        return;
    DoNotifyDocChangement(1);
    Doc()->Load(FileNameSave);
    Bus().NotifyPages(jx::WM_DOC_READ, 0, 0);
    FileNameSave.clear();
    Bus().PostToPages(jx::WM_SHOW_PAGE, 0, 0);
}

void TJXSequenceFrame::RemoteLoad(const QString& AFileName)
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return;
    SaveJXDocFile(D->GetFileName(), 0);
    if (AFileName.isEmpty() || !D->Load(AFileName)) {
        if (OnRemoteDocumentFailed)
            OnRemoteDocumentFailed();
        return;
    }
    D->JX().SetName(ExtractFileNameNoExt(AFileName));
    // Every view re-reads the document before anything is stored into it.
    Bus().NotifyPages(jx::WM_DOC_READ, 0, 0);
}

void TJXSequenceFrame::RemoteSave(const QString& AFileName)
{
    jx::document::TQVXML* D = Doc();
    if (!D)
        return;
    const QString Old = D->GetFileName();
    if (AFileName.isEmpty()) {
        if (OnRemoteDocumentFailed)
            OnRemoteDocumentFailed();
        return;
    }
    if (AFileName.compare(Old, Qt::CaseInsensitive) == 0) {
        // The page stores on its posted message; store now so that the
        // answer to the host follows the file. Only a written file is saved:
        // a failed write keeps the unsaved state and its companion.
        FRemoteSaveFailed = false;
        Bus().NotifyPages(jx::WM_DOC_WRITE, 8, 0);
        QCoreApplication::sendPostedEvents(FHandle);
        if (!FRemoteSaveFailed)
            FW.SettingsChanged(true, 0);
        return;
    }
    // The copy takes the open state along and the document its name; the
    // original goes back to its last saved state (the copier stores the
    // views' data itself). A failed copy changes nothing.
    if (OnCopyAllFiles) {
        if (!OnCopyAllFiles(Old, AFileName)) {
            D->SetFileName(Old);
            if (OnRemoteDocumentFailed)
                OnRemoteDocumentFailed();
            return;
        }
    } else {
        Bus().NotifyPages(jx::WM_DOC_WRITE, 1, 0);
        QCoreApplication::sendPostedEvents(FHandle);
        const bool Saved = D->Save(AFileName, true, false);
        if (!Saved) {
            D->SetFileName(Old);
            if (OnRemoteDocumentFailed)
                OnRemoteDocumentFailed();
            return;
        }
        D->RestoreFile(Old);
        D->JX().SetName(ExtractFileNameNoExt(AFileName));
    }
    Bus().NotifyPages(jx::WM_DOC_READ, 0, 0);
    FW.SettingsChanged(true, 0);
}

// ---- CSV companion -----------------------------------------------------------------------

QString TJXSequenceFrame::CsvName(const QString& AFileName) const
{
    const QFileInfo F(AFileName);
    return F.path() + u'/' + F.completeBaseName() + QStringLiteral(".csv");
}

QString TJXSequenceFrame::CSVInfoText(QChar ASep) const
{
    jx::document::TQVXML* D = FW.Document();
    if (!D)
        return QString();
    const auto G = D->DUTGeneral();
    const auto S = D->JX().Setup();
    const QString Sep(ASep);
    QStringList L{QStringLiteral("Device under Test DUT"), QString()};
    auto Item = [&](const char* AKey, const QString& AValue) { L << QString::fromLatin1(AKey) + Sep + AValue + Sep; };
    Item("Type", G.Type().GetValue());
    Item("Description", G.Description().GetValue());
    Item("User", G.User().GetValue());
    Item("Manufacturer", G.Manufacturer().GetValue());
    Item("Location", G.Location().GetValue());
    Item("SerialNo", G.SerialNo().GetValue());
    Item("InventoryNo", G.InventoryNo().GetValue());
    Item("AuxiliaryTitle", G.AuxiliaryTitle().GetValue());
    Item("Operator", G.Operator().GetValue());
    Item("Supervisor", G.Supervisor().GetValue());
    Item("JobNo", G.Job().GetValue());
    L << QStringLiteral("Notes") + Sep + QStringLiteral("\r\n") + G.Notes().GetValue() + Sep;
    Item("InsulationDefinition", S.InsulationDefinition().GetValue());
    Item("InsulationTemperature", S.InsulationTemp().GetValue());
    Item("AmbientTemperature", S.AmbientTemp().GetValue());
    Item("RelativeHumidity", S.RelHumidity().GetValue());
    Item("TemperatureCorrection", S.TempCorrection().GetValue());
    return L.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TJXSequenceFrame::SaveCSVInfo(const QString& AFileName, QChar ASep)
{
    QByteArray Old;
    QFile F(AFileName);
    if (F.exists() && F.open(QIODevice::ReadOnly))
        Old = F.readAll();
    F.close();
    jx::platform::WriteFileAtomic(AFileName, Old + CSVInfoText(ASep).toUtf8());
}

bool TJXSequenceFrame::SaveAsCSV(const QString& AFileName)
{
    jx::document::TQVXML* D = Doc();
    if (!D || AFileName.isEmpty())
        return false;
    // The whole companion is composed here and written aside, then renamed
    // over the old one; the separators go to the writers, the program's
    // number format stays as it is.
    const QChar ListSep = FW.SystemListSeparator();
    const QChar DecSep = FW.SystemDecimalSeparator();
    auto GridCSV = [&](const jx::document::TXMLGridType& AGrid, bool AAll, bool ASequence) {
        jx::document::TStringTable T;
        AGrid.GetGrid(T);
        T.OnHasUnit = [&T, ASequence](int ACol, QString& AUnit) {
            if (ASequence) {
                // The units of the voltage and frequency editors.
                AUnit = ACol == scVoltage ? QStringLiteral("V") : ACol == scFrequency ? QStringLiteral("Hz") : QString();
                return !AUnit.isEmpty();
            }
            // A measured value: the unit after the number and its SI prefix.
            const QString S = T.GetRowCount() > 1 ? T.GetCell(ACol, 1).trimmed() : QString();
            const int B = S.lastIndexOf(u' ');
            double V = 0;
            if (B < 0 || !jx::platform::TryStrToFloat(S.left(B).trimmed(), V))
                return false;
            AUnit = S.mid(B + 1);
            if (AUnit.size() > 1 && QStringLiteral("afpnµumkMGT").contains(AUnit[0]))
                AUnit.remove(0, 1);
            return !AUnit.isEmpty();
        };
        return T.GetAsCSVStr(QString(), ListSep, true, AAll, DecSep);
    };
    QString Text = CSVInfoText(ListSep);
    Text += QStringLiteral("\r\nSequence\r\n\r\n\r\n");
    Text += GridCSV(D->JX().Sequence().Grid(), true, true);
    Text += QStringLiteral("\r\nMeasurements\r\n\r\n\r\n");
    Text += GridCSV(D->JX().MeasData().Grid(), false, false);
    return jx::platform::WriteFileAtomic(CsvName(AFileName), Text.toUtf8());
}

} // namespace jx::app
