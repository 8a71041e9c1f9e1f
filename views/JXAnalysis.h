#pragma once
// TAnalysis "Analysis": the measurement lists of the documents named by an
// analysis file list, joined one below the other under the chart of an
// analysis frame. The window is detached from the open document and the
// notification bus: its grid is read-only and nothing is stored anywhere.
#include "touchui/PanelButton.h"
#include "views/JXAnalysisFrame.h"
#include "views/MeasSource.h"

#include <QDialog>

namespace jx::views {

// Field separator of the analysis list files: the locale's list separator.
QChar AnalysisListSeparator();

class TAnalysis : public QDialog {
    Q_OBJECT
public:
    TAnalysis(QWidget* AOwner, IJXMeasSource& ASource, const QString& ACfgFileName);

    // Loads every document of the list file; a missing list gives the
    // message and an empty analysis. False when the list could not be read.
    bool LoadList(const QString& AFileName);
    void FormShow();
    void StateButton7Click();
    void JXAnalysisFrame1sgMeasDataHasFilter(int ACol, jx::touchui::TSGSelection& HasFilter, bool& Sorted);
    void LoadSettings();
    void StoreSettings();

    TJXAnalysisFrame* frAnalysis = nullptr;
    jx::touchui::TPanelButton* StateButton7 = nullptr;
    QString LastListName;

protected:
    void showEvent(QShowEvent* E) override;

private:
    IJXMeasSource& FSource;
    QString FCfgFileName;
};

} // namespace jx::views
