#include "tests/document/JXDocWriter.h"

#include "platform/MessageIds.h"
#include "foundation/WinTools.h"
#include "platform/UiServices.h"

#include <QFileInfo>
#include <QVariantMap>

namespace jx::document {

TJXDocWriter::TJXDocWriter(TQVXML& ADoc, jx::foundation::TWinMsgList& ABus)
    : FDoc(ADoc), FBus(ABus), FHandle(new jx::platform::TNotifyTarget)
{
    FHandle->SetHandler([this](jx::platform::TMessage& M) { HandleMessage(M); });
    FBus.RegisterHWND(FHandle);
}

TJXDocWriter::~TJXDocWriter()
{
    FBus.UnRegisterHWND(FHandle);
    delete FHandle;
}

void TJXDocWriter::Queue(intptr_t AnOption, intptr_t ANotify)
{
    QVariantMap Ticket;
    Ticket["FileName"] = FDoc.GetFileName();
    Ticket["Generation"] = FGeneration;
    jx::platform::PostMessage(FHandle, WM_SAVE_DOC_FILE, AnOption, ANotify, Ticket);
}

void TJXDocWriter::HandleMessage(jx::platform::TMessage& M)
{
    switch (M.Msg) {
    case WM_DOC_WRITE:
        Queue(M.WParam, M.LParam);
        break;
    case WM_NEW_DOC:
        NewDocument();
        break;
    case WM_SAVE_DOC_FILE: {
        const QVariantMap Ticket = M.Data.toMap();
        if (Ticket.value("Generation").toULongLong() != FGeneration ||
            Ticket.value("FileName").toString() != FDoc.GetFileName()) {
            ++Dropped; // meant for a document that is no longer open
            break;
        }
        SaveJXDocFile(FDoc.GetFileName(), int(M.WParam));
        if (M.LParam == 1) {
            FDoc.Loading = true;
            FBus.SendNotifyAll(WM_DOC_READ, 0, 0);
            FDoc.Loading = false;
        }
        break;
    }
    default:
        break;
    }
}

void TJXDocWriter::NewDocument()
{
    ++FGeneration;
    if (FDoc.IsZavraMicroFile())
        FDoc.SetFileName(QString());
    if (FDoc.GetFileName().isEmpty() || FDoc.JX().GetName().isEmpty()) {
        FDoc.New();
        const QString Name = DefaultDocName ? DefaultDocName() : QStringLiteral("JX6105a");
        FDoc.SetFileName((DataPath ? DataPath() : QString()) + Name + FDoc.FileExtension());
        FDoc.JX().SetName(Name);
    }
    Queue(16, 1);
}

bool TJXDocWriter::SaveJXDocFile(const QString& AFileName, int AnOption)
{
    const bool Remote = RemoteControlled && RemoteControlled();
    if (AFileName.isEmpty()) {
        if (!Remote)
            jx::platform::UiServices().MessageBox(QStringLiteral("Missing file name"), QString(), {jx::platform::mbOK},
                                                  jx::platform::mtError, jx::platform::mbOK);
        return false;
    }
    FDoc.JX().SetName(QFileInfo(AFileName).completeBaseName());
    bool Ok = true;
    if ((AnOption & 1) && SaveAsCSV)
        Ok = SaveAsCSV(AFileName);
    Ok = FDoc.Save(AFileName, (AnOption & 1) != 0, (AnOption & 8) == 0) && Ok;
    if (Ok)
        ++Written;
    return Ok;
}

} // namespace jx::document
