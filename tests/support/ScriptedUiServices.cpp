#include "tests/support/ScriptedUiServices.h"

namespace jx::platform {

void TScriptedUiServices::QueueAnswer(const TUiAnswer& Answer)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FAnswers.push_back(Answer);
}

QList<TUiQuestion> TScriptedUiServices::Questions() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FQuestions;
}

int TScriptedUiServices::QuestionCount() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return int(FQuestions.size());
}

TUiQuestion TScriptedUiServices::LastQuestion() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FQuestions.isEmpty() ? TUiQuestion{} : FQuestions.last();
}

int TScriptedUiServices::PendingAnswers() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return int(FAnswers.size());
}

void TScriptedUiServices::Clear()
{
    std::lock_guard<std::mutex> lock(FMutex);
    FQuestions.clear();
    FAnswers.clear();
}

int TScriptedUiServices::MessageBox(const QString& Text, const QString& Caption, TMsgDlgButtons Buttons,
                                    TMsgDlgType Type, TMsgDlgBtn DefaultButton)
{
    std::lock_guard<std::mutex> lock(FMutex);
    TUiQuestion q;
    q.Kind = uqMessageBox;
    q.Caption = Caption;
    q.Text = Text;
    q.Buttons = Buttons;
    q.Type = Type;
    q.DefaultButton = DefaultButton;
    FQuestions.append(q);
    if (!FAnswers.empty()) {
        const TUiAnswer a = FAnswers.front();
        FAnswers.pop_front();
        return a.ModalResult;
    }
    // Like pressing Enter: the default button when it is offered.
    if (Buttons.Contains(DefaultButton))
        return ButtonResult(DefaultButton);
    return CautiousResult(Buttons);
}

bool TScriptedUiServices::Query(TUiQuestion Q, QString& Value)
{
    std::lock_guard<std::mutex> lock(FMutex);
    Q.Value = Value;
    FQuestions.append(Q);
    if (FAnswers.empty())
        return false;
    const TUiAnswer a = FAnswers.front();
    FAnswers.pop_front();
    if (!a.Accepted)
        return false;
    Value = a.Value;
    return true;
}

bool TScriptedUiServices::InputQuery(const QString& Caption, const QString& Prompt, QString& Value)
{
    TUiQuestion q;
    q.Kind = uqInputQuery;
    q.Caption = Caption;
    q.Text = Prompt;
    return Query(q, Value);
}

bool TScriptedUiServices::PasswordQuery(const QString& Caption, const QString& Prompt, QString& Value)
{
    TUiQuestion q;
    q.Kind = uqPasswordQuery;
    q.Caption = Caption;
    q.Text = Prompt;
    return Query(q, Value);
}

bool TScriptedUiServices::OpenFileName(const QString& Caption, const QString& Filter, const QString& InitialDir,
                                       QString& FileName)
{
    TUiQuestion q;
    q.Kind = uqOpenFile;
    q.Caption = Caption;
    q.Filter = Filter;
    q.InitialDir = InitialDir;
    return Query(q, FileName);
}

bool TScriptedUiServices::SaveFileName(const QString& Caption, const QString& Filter, const QString& InitialDir,
                                       QString& FileName)
{
    TUiQuestion q;
    q.Kind = uqSaveFile;
    q.Caption = Caption;
    q.Filter = Filter;
    q.InitialDir = InitialDir;
    return Query(q, FileName);
}

bool TScriptedUiServices::SelectFolder(const QString& Caption, const QString& InitialDir, QString& Folder)
{
    TUiQuestion q;
    q.Kind = uqSelectFolder;
    q.Caption = Caption;
    q.InitialDir = InitialDir;
    return Query(q, Folder);
}

} // namespace jx::platform
