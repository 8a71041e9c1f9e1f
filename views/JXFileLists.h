#pragma once
// TJXFileList "Analysis File Selection": a list of test documents kept as a
// ".LST" list file, from which the analysis window is shown.
#include "touchui/FStringGrid.h"
#include "touchui/PanelButton.h"
#include "views/MeasSource.h"

#include <QDialog>
#include <QPointer>

namespace jx::views {

class TAnalysis;

inline constexpr char DefaultAnalysisList[] = "Zavra6145.LST";

class TJXFileList : public QDialog {
    Q_OBJECT
public:
    TJXFileList(QWidget* AOwner, IJXMeasSource& ASource, const QString& ACfgFileName);
    ~TJXFileList() override;

    void LoadFileList(const QString& AFileName);
    void LoadSettings();
    void StoreSettings();
    void bnAddClick();
    void bnRemoveClick();
    void bnRemoveAllClick();
    void bnSaveListClick();
    void bnLoadListClick();
    void StateButton1Click();

    // The program's one analysis window while "Show Analysis" shows it.
    static TAnalysis* AnalysisWindow();

    jx::touchui::TFStringGrid* sgFiles = nullptr;
    jx::touchui::TPanelButton* bnAdd = nullptr;
    jx::touchui::TPanelButton* bnRemove = nullptr;
    jx::touchui::TPanelButton* bnRemoveAll = nullptr;
    jx::touchui::TPanelButton* bnSaveList = nullptr;
    jx::touchui::TPanelButton* bnLoadList = nullptr;
    jx::touchui::TPanelButton* StateButton1 = nullptr;
    jx::touchui::TPanelButton* bnClose = nullptr;
    QString LastListName;

    // A path as the list shows it: shortened in the middle to the column's
    // width, so that the document's own name always stays readable.
    QString ShownPath(int ARow) const;

protected:
    void showEvent(QShowEvent* E) override;

private:
    // Fits the columns to the dialog as it is laid out.
    void FitColumns();
    void EmptyList();
    void StartDefaultList();
    bool SaveList(const QString& AFileName);
    void SetListCaption(const QString& AFileName);

    IJXMeasSource& FSource;
    QString FCfgFileName;
};

} // namespace jx::views
