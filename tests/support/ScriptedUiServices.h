#pragma once
// IUiServices for tests: records every question and gives queued answers.
// When the queue is empty a message box answers with its default button and
// a query is cancelled. Thread-safe.
#include "platform/UiServices.h"

#include <QList>
#include <deque>
#include <mutex>

namespace jx::platform {

enum TUiQuestionKind { uqMessageBox, uqInputQuery, uqPasswordQuery, uqOpenFile, uqSaveFile, uqSelectFolder };

struct TUiQuestion {
    TUiQuestionKind Kind = uqMessageBox;
    QString Caption;
    QString Text;       // message text or prompt
    QString Value;      // initial value, proposed file name or folder
    QString Filter;     // file dialogs
    QString InitialDir; // file and folder dialogs
    TMsgDlgButtons Buttons;
    TMsgDlgType Type = mtInformation;
    TMsgDlgBtn DefaultButton = mbOK;
};

struct TUiAnswer {
    int ModalResult = mrOk; // message boxes
    bool Accepted = true;   // queries and dialogs
    QString Value;          // queries and dialogs
};

class TScriptedUiServices : public IUiServices {
public:
    void QueueAnswer(const TUiAnswer& Answer);
    void QueueResult(int ModalResult) { QueueAnswer(TUiAnswer{ModalResult, true, {}}); }
    void QueueText(const QString& Value) { QueueAnswer(TUiAnswer{mrOk, true, Value}); }
    void QueueCancel() { QueueAnswer(TUiAnswer{mrCancel, false, {}}); }

    QList<TUiQuestion> Questions() const;
    int QuestionCount() const;
    TUiQuestion LastQuestion() const;
    int PendingAnswers() const;
    void Clear();

    int MessageBox(const QString& Text, const QString& Caption, TMsgDlgButtons Buttons, TMsgDlgType Type,
                   TMsgDlgBtn DefaultButton) override;
    bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool PasswordQuery(const QString& Caption, const QString& Prompt, QString& Value) override;
    bool OpenFileName(const QString& Caption, const QString& Filter, const QString& InitialDir,
                      QString& FileName) override;
    bool SaveFileName(const QString& Caption, const QString& Filter, const QString& InitialDir,
                      QString& FileName) override;
    bool SelectFolder(const QString& Caption, const QString& InitialDir, QString& Folder) override;

private:
    bool Query(TUiQuestion Q, QString& Value);

    mutable std::mutex FMutex;
    QList<TUiQuestion> FQuestions;
    std::deque<TUiAnswer> FAnswers;
};

} // namespace jx::platform
