#pragma once
// Writes the open test document when the bus asks for it (WM_DOC_WRITE) and
// starts new documents (WM_NEW_DOC). The write is posted to the writer
// itself, so it runs after every page has put its state into the document.
// A posted write carries the document it was meant for (file name and the
// writer's document generation): it is dropped when another document has
// been started or loaded in between. Main thread only.
//
// A stand-in, for the file manager's tests, of the sequence page's own
// handling of these messages.
#include "document/QVXML.h"
#include "foundation/WinMsgList.h"
#include "platform/NotifyTarget.h"

#include <QString>
#include <functional>

namespace jx::document {

class TJXDocWriter {
public:
    TJXDocWriter(TQVXML& ADoc, jx::foundation::TWinMsgList& ABus);
    ~TJXDocWriter();

    // Folder and name of a new document ("Data/" + "JX6105a" + ".xml").
    std::function<QString()> DataPath;
    std::function<QString()> DefaultDocName;
    // The CSV companion of a document (options with bit 0).
    std::function<bool(const QString& AFileName)> SaveAsCSV;
    // No message boxes while a host controls the instrument.
    std::function<bool()> RemoteControlled;

    jx::platform::HWND Handle() const { return FHandle; }
    // Writes the document now (the options of WM_DOC_WRITE); False on failure.
    bool SaveJXDocFile(const QString& AFileName, int AnOption);
    // Number of writes done and dropped (for the log and tests).
    int Written = 0, Dropped = 0;

private:
    void HandleMessage(jx::platform::TMessage& M);
    void Queue(intptr_t AnOption, intptr_t ANotify);
    void NewDocument();

    TQVXML& FDoc;
    jx::foundation::TWinMsgList& FBus;
    jx::platform::TNotifyTarget* FHandle;
    quint64 FGeneration = 0;
};

} // namespace jx::document
