#pragma once
// TQVXML: the open test document. Holds the DOM, reads and writes the
// document file with its companions (backup ".~xml", saved-state copy
// ".save"), creates new documents, converts the older layout and hands out
// the sections as typed elements.
//
// The document belongs to the thread that created it: the main thread for
// the program's document. Load, Save, New, SetFileName and the section
// accessors refuse other threads (they report and do nothing); code running
// elsewhere, such as remote commands, goes through InMainThread.
#include "document/XMLQVDoc.h"

#include <QObject>
#include <functional>

namespace jx::document {

class TQVXML : public QObject {
    Q_OBJECT
public:
    explicit TQVXML(QObject* AOwner = nullptr);
    ~TQVXML() override;

    virtual void DataChanged() {}
    // Reads a document file; a missing file falls back to its backup. False
    // when neither exists or the file does not read (LastError tells why;
    // the open document is then unchanged).
    virtual bool Load(const QString& AFileName);
    // Writes the document atomically: the new text goes to a temporary file
    // in the same folder, the previous version becomes the backup, then the
    // temporary file replaces the working file. False when the document could
    // not be written; the working file then still holds the previous version.
    virtual bool Save(const QString& AFileName, bool AReformat, bool AWithSaveFile);
    virtual void New();

    // The saved state of the open document. Its file on disk holds the last
    // explicit save; the pages' continuous stores (Save with the saved-state
    // copy) write the unsaved changes into the working file and keep that
    // last explicit state in the copy (".save"), which therefore exists
    // exactly while there are unsaved changes. The document remembers what
    // it last read or explicitly wrote: a continuous store of that same
    // content writes nothing, and one that returns to it puts the copy back.
    // True while the saved-state copy of the open document's file exists.
    bool IsModified() const;
    // An explicit save of a copy under AFileName: the open document keeps
    // its file name and its saved state. False when the copy was not written.
    bool SaveCopy(const QString& AFileName, bool AReformat);
    // The unsaved changes of AFileName become its saved state (the operator
    // keeps them): the saved-state copy is removed.
    bool KeepChanges(const QString& AFileName);
    // The file and content the saved state refers to (empty: none yet).
    QString SavedFile() const { return FSavedFile; }
    // True when the open document's content is the one last read or
    // explicitly saved as its file.
    bool MatchesSavedState() const;

    const TXMLQVOXDocType& Data() const { return FData; }
    // Whether the rows of the measurement table are kept outside the DOM
    // while the document is open (the default; the file is the same either
    // way). Off, they stay in the DOM as the file reads.
    void SetRowsOutsideDom(bool AOn);
    bool RowsOutsideDom() const { return FRowsOutsideDom; }
    QString GetFileName() const;
    void SetFileName(const QString& AValue);
    QString XML() const;
    QString XMLFormat() const;
    // The complete file contents Save writes (BOM, prolog, document, CR LF).
    QByteArray FileText(bool AReformat) const;
    // The same bytes built the plain way, over whole copies of the text; what
    // the others fall back on for a document holding bytes that are not UTF-8.
    QByteArray PlainFileText(bool AReformat) const;

    TXMLDUTGeneralType DUTGeneral() const;
    TXMLDUTTrafoDataType DUTTrafoData() const;
    TXMLTTRType TTR() const;
    TXMLJXType JX() const;
    TXML6116Type XML6116() const;
    bool HasDUTGeneral() const;
    bool HasDUTTrafoData() const;
    bool HasTTR() const;
    bool HasJX() const;
    bool IsZavraMicroFile() const;

    bool Loading = false;
    QString CompanyFile = QStringLiteral("company.jpg");
    QString XSLStyleSheetFile = QStringLiteral("QVOXDoc.xsl");
    QString XMLFileExtension = QStringLiteral(".xml");
    QString XMLSaveExtension = QStringLiteral(".save");
    QString XMLStyleSheet = QStringLiteral("type=\"text/xsl\" href = \"QVOXDoc.xsl\"");
    QString FileExtension() const { return XMLFileExtension; }
    // The backup extension: "~" after the first "." of the document extension.
    QString BackupExtension() const;
    QString BackupFileName(const QString& AFileName) const;
    QString LastError() const { return FLastError; }
    // Returns the working file to its last explicitly saved state: the
    // saved-state copy replaces it in one rename. False, changing nothing,
    // unless both files exist.
    bool RestoreFile(const QString& AFileName);
    // Removes the temporaries that a killed save of this document left next
    // to it, its backup or its saved-state copy; every save and load does it
    // first. Temporaries of a save still at work are kept.
    void RemoveStaleTemporaries(const QString& AFileName) const;

    // Node below AParent by a "/"-separated path; null when missing and not
    // ACreateNode; AParent itself for a blank path.
    static pugi::xml_node GetXMLNode(pugi::xml_node AParent, const QString& APath, bool ACreateNode);
    static QString GetChildStr(pugi::xml_node AParent, const QString& AName);
    static void SetChildStr(pugi::xml_node AParent, const QString& AName, const QString& AValue);
    static void SetChildGrid(pugi::xml_node AParent, const QString& AName, const IStringGrid& AGrid);
    static void GetChildGrid(pugi::xml_node, const QString&, IStringGrid&) {}

signals:
    // The file name or the saved-state copy may have changed: whoever shows
    // "(modified)" looks again.
    void SavedStateChanged();

public:

    // True in the document's own thread.
    bool IsMainThread() const;
    // Runs AProc in the document's thread and waits for it (directly when
    // called there); that thread must run an event loop. False when it did
    // not run within ATimeoutMs (it then never runs).
    bool InMainThread(const std::function<void()>& AProc, int ATimeoutMs = 5000);

private:
    // The prolog lines before the document element.
    QString FileHead() const;
    // The file contents piece by piece into ASink; false when the sink
    // refused a piece or (AInvalid) the document holds bytes that are not
    // UTF-8, which only the plain way converts.
    bool WriteFileText(bool AReformat, const std::function<bool(const char*, size_t)>& ASink, bool& AInvalid) const;
    bool Guard(const char* AWhat) const;
    // A digest of the content: everything but the root's own Name and
    // FileName, which follow the file the document is saved as.
    QByteArray ContentHash() const;
    static QByteArray ContentHash(const TXMLQVOXDocType& AData);
    void SetSavedState(const QString& AFile, const QByteArray& AHash);
    TXMLQVOXDocType FData;
    bool FRowsOutsideDom = true;
    QString FLastError;
    QString FSavedFile;
    QByteArray FSavedHash;
};

// One comparison table from the measured-data tables of the documents listed
// in AListFile (CSV, file names in column 1). Throws EAbort ("File %s not
// found") when the list file is missing. Returns True.
bool LoadDocumentGrids(IStringGrid& AGrid, const QString& AListFile, const QString& ABaseFolder, bool AIsTTR);

} // namespace jx::document
