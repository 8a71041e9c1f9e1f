#include "sequence/ui/SeqDialogs.h"

#include "platform/DelphiFormat.h"
#include "sequence/SeqInterpreter.h"
#include "sequence/SeqLibrary.h"
#include "sequence/SeqParser.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextBlock>

namespace jx::sequence::ui {

namespace {

QString Latin(const QByteArray& A) { return QString::fromLatin1(A); }

} // namespace

TXDialog::TXDialog() = default;

TXDialog::~TXDialog() { DeleteDialog(); }

void TXDialog::DeleteDialog()
{
    pElList.clear();
    if (pDialog) {
        // Deleted once its modal loop (if any) has returned.
        pDialog->reject();
        pDialog->deleteLater();
    }
    pDialog = nullptr;
    btOk = btCancel = nullptr;
}

void TXDialog::MoveButtons(int AFromRight)
{
    const int Left = pDialog->width() - AFromRight;
    btOk->move(Left, btOk->y());
    btCancel->move(Left, btCancel->y());
}

void TXDialog::NewDialog(int x, int y, int w, int h, const QString& dTitle)
{
    if (!pDialog) {
        pDialog = new QDialog(nullptr);
        pDialog->setObjectName(QStringLiteral("XDialog"));
        pDialog->setWindowTitle(dTitle);
        pDialog->setGeometry(x, y, w, h);
        btOk = new QPushButton(QStringLiteral("OK"), pDialog);
        btOk->setObjectName(QStringLiteral("btOk"));
        btCancel = new QPushButton(QStringLiteral("Cancel"), pDialog);
        btCancel->setObjectName(QStringLiteral("btCancel"));
        btOk->setGeometry(w - 70, 20, 60, 20);
        btCancel->setGeometry(w - 70, 50, 60, 20);
        QObject::connect(btOk, &QPushButton::clicked, pDialog, [this] {
            confirmed = true;
            pDialog->accept();
        });
        QObject::connect(btCancel, &QPushButton::clicked, pDialog, [this] {
            confirmed = false;
            pDialog->reject();
        });
    }
    if (pDialog->width() < 100) {
        pDialog->resize(100, pDialog->height());
        MoveButtons(80);
    }
    const int MinH = btCancel->geometry().bottom() + 1 + 20;
    if (pDialog->height() < MinH)
        pDialog->resize(pDialog->width(), MinH);
}

void TXDialog::CreateElement(QWidget* AParent, int x, int y, int w, int h, tElType elType, const QString& elName)
{
    QWidget* W = nullptr;
    switch (elType) {
    case tpEdit: W = new QLineEdit(AParent); break;
    case tpCombo: W = new QComboBox(AParent); break;
    case tpStatic: W = new QLabel(AParent); break;
    case tpGroup: W = new QGroupBox(AParent); break;
    case tpRadio: {
        auto* R = new QRadioButton(AParent);
        R->setChecked(true);
        W = R;
        break;
    }
    case tpPanel: {
        auto* F = new QFrame(AParent);
        F->setFrameShape(QFrame::StyledPanel);
        W = F;
        break;
    }
    case tpMemo: W = new QPlainTextEdit(AParent); break;
    case tpNone: return;
    }
    W->setObjectName(elName);
    W->setGeometry(x, y, w, h);
    W->show();
    pElList.insert(pElList.begin(), tContrElmnt{W, elName, elType, tpNone});
}

void TXDialog::AddControl(int x, int y, int w, int h, tElType elType, const QString& elName)
{
    if (pDialog)
        CreateElement(pDialog, x, y, w, h, elType, elName);
}

void TXDialog::AddToBox(int x, int y, int w, int h, tElType elType, const QString& elName, const QString& elParent)
{
    if (!pDialog)
        return;
    // Every box of that name gets the element.
    std::vector<QWidget*> Boxes;
    for (tContrElmnt& E : pElList)
        if ((E.ElType == tpGroup || E.ElType == tpPanel) && E.pEl && E.Name == elParent) {
            Boxes.push_back(E.pEl);
            E.ElChild = elType;
        }
    for (QWidget* B : Boxes)
        CreateElement(B, x, y, w, h, elType, elName);
}

tContrElmnt* TXDialog::Find(const QString& elName)
{
    for (tContrElmnt& E : pElList)
        if (E.Name == elName)
            return E.pEl ? &E : nullptr;
    return nullptr;
}

void TXDialog::AddText(const QString& elName, const QString& value)
{
    tContrElmnt* E = Find(elName);
    if (!E)
        return;
    switch (E->ElType) {
    case tpEdit: static_cast<QLineEdit*>(E->pEl.data())->setText(value); break;
    case tpCombo: {
        auto* C = static_cast<QComboBox*>(E->pEl.data());
        C->addItem(value);
        C->setCurrentIndex(0);
        break;
    }
    case tpStatic: static_cast<QLabel*>(E->pEl.data())->setText(value); break;
    case tpGroup: static_cast<QGroupBox*>(E->pEl.data())->setTitle(value); break;
    case tpRadio: static_cast<QRadioButton*>(E->pEl.data())->setText(value); break;
    case tpPanel: {
        auto* F = E->pEl.data();
        auto* L = F->findChild<QLabel*>(QStringLiteral("PanelCaption"), Qt::FindDirectChildrenOnly);
        if (!L) {
            L = new QLabel(F);
            L->setObjectName(QStringLiteral("PanelCaption"));
            L->setAlignment(Qt::AlignCenter);
            L->setGeometry(F->rect());
            L->lower();
            L->show();
        }
        L->setText(value);
        break;
    }
    case tpMemo: static_cast<QPlainTextEdit*>(E->pEl.data())->appendPlainText(value); break;
    case tpNone: break;
    }
}

void TXDialog::GetText(const QString& elName, QString& value)
{
    tContrElmnt* E = Find(elName);
    if (!E)
        return;
    switch (E->ElType) {
    case tpEdit: value = static_cast<QLineEdit*>(E->pEl.data())->text(); break;
    case tpCombo: value = static_cast<QComboBox*>(E->pEl.data())->currentText(); break;
    case tpStatic: value = static_cast<QLabel*>(E->pEl.data())->text(); break;
    case tpGroup:
    case tpPanel:
        if (E->ElChild == tpRadio) {
            // The checked radio button inside (the last one in child order).
            QString Found;
            for (QObject* O : E->pEl->children())
                if (auto* R = qobject_cast<QRadioButton*>(O); R && R->isChecked())
                    Found = R->text();
            value = Found;
        }
        break;
    case tpMemo: {
        auto* M = static_cast<QPlainTextEdit*>(E->pEl.data());
        if (M->document()->isEmpty())
            break;
        QStringList Lines = M->toPlainText().split(u'\n');
        value = Lines.takeFirst();
        M->setPlainText(Lines.join(u'\n'));
        break;
    }
    default: break;
    }
}

bool TXDialog::Show()
{
    confirmed = false;
    if (!pDialog)
        return false;
    // Every element fits into its parent: first the elements inside boxes,
    // then those in the window.
    for (int Pass = 0; Pass < 2; ++Pass)
        for (auto It = pElList.rbegin(); It != pElList.rend(); ++It) {
            QWidget* W = It->pEl;
            if (!W)
                continue;
            QWidget* P = W->parentWidget();
            const bool InWindow = P == pDialog;
            if (InWindow != (Pass == 1))
                continue;
            const QRect G = W->geometry();
            const int Right = G.x() + G.width(), Bottom = G.y() + G.height();
            if (InWindow) {
                if (P->width() < Right + 70) {
                    P->resize(Right + 80, P->height());
                    MoveButtons(70);
                }
            } else if (P->width() < Right + 10) {
                P->resize(Right + 10, P->height());
            }
            if (P->height() < Bottom + 10)
                P->resize(P->width(), Bottom + 10);
        }
    QPointer<QDialog> D = pDialog;
    D->exec();
    // The window may have been freed meanwhile (the run was stopped).
    return D && confirmed;
}

// ---- the table and the script routines --------------------------------------------------------

TSeqDialogs::~TSeqDialogs() { Uninstall(); }

void TSeqDialogs::Install(jx::sequence::TSeqLibrary& ALibrary)
{
    FLibrary = &ALibrary;
    ALibrary.DialogEntries = [this](jx::sequence::TSeqParser& P, bool ALink) { Enter(P, ALink); };
}

void TSeqDialogs::Uninstall()
{
    if (FLibrary)
        FLibrary->DialogEntries = nullptr;
    FLibrary = nullptr;
}

void TSeqDialogs::FreeWindows()
{
    for (auto& D : FDialogs)
        D->DeleteDialog();
}

void TSeqDialogs::Enter(jx::sequence::TSeqParser& P, bool ALink)
{
    using jx::sequence::TSeqInterpreter;
    using jx::sequence::VarTypes;
    struct TRoutine {
        const char* Name;
        const char* Sig;
        VarTypes Ret;
        jx::sequence::FuncType Fn;
    };
    auto Element = [this](tElType AType) {
        return [this, AType](TSeqInterpreter* ip) {
            const QString Text = Latin(ip->StrFromStack());
            const QString Name = Latin(ip->StrFromStack());
            const int h = ip->IntFromStack();
            const int w = ip->IntFromStack();
            const int y = ip->IntFromStack();
            const int x = ip->IntFromStack();
            const QString Box = Latin(ip->StrFromStack());
            TXDialog* D = Dialog(ip->IntFromStack());
            if (!D)
                return;
            if (Box.isEmpty())
                D->AddControl(x, y, w, h, AType, Name);
            else
                D->AddToBox(x, y, w, h, AType, Name, Box);
            D->AddText(Name, Text);
        };
    };
    // A getter's text: empty when the number or the name matches nothing.
    auto GetStr = [this](TSeqInterpreter* ip) {
        const QString Name = Latin(ip->StrFromStack());
        QString V;
        if (TXDialog* D = Dialog(ip->IntFromStack()))
            D->GetText(Name, V);
        return V;
    };
    auto SetStr = [this](TSeqInterpreter* ip, const QString& AText, const QString& AName) {
        if (TXDialog* D = Dialog(ip->IntFromStack()))
            D->AddText(AName, AText);
    };
    const TRoutine Routines[] = {
        {"NewDialog", "IIIIS", jx::sequence::vtInt,
         [this](TSeqInterpreter* ip) {
             const QString Title = Latin(ip->StrFromStack());
             const int h = ip->IntFromStack();
             const int w = ip->IntFromStack();
             const int y = ip->IntFromStack();
             const int x = ip->IntFromStack();
             auto D = std::make_unique<TXDialog>();
             D->NewDialog(x, y, w, h, Title);
             FDialogs.push_back(std::move(D));
             ip->IntToStack(Count() - 1);
         }},
        {"NewStrFld", "ISIIIISS", jx::sequence::vtNone, Element(tpStatic)},
        {"NewEditBox", "ISIIIISS", jx::sequence::vtNone, Element(tpEdit)},
        {"NewRadioButton", "ISIIIISS", jx::sequence::vtNone, Element(tpRadio)},
        {"NewComboBox", "ISIIIISS", jx::sequence::vtNone, Element(tpCombo)},
        {"NewGroupBox", "ISIIIISS", jx::sequence::vtNone, Element(tpGroup)},
        {"NewPanel", "ISIIIISS", jx::sequence::vtNone, Element(tpPanel)},
        {"SetStr", "ISS", jx::sequence::vtNone,
         [SetStr](TSeqInterpreter* ip) {
             const QString Text = Latin(ip->StrFromStack());
             const QString Name = Latin(ip->StrFromStack());
             SetStr(ip, Text, Name);
         }},
        {"GetStr", "IS", jx::sequence::vtStr,
         [GetStr](TSeqInterpreter* ip) { ip->StrToStack(GetStr(ip).left(255).toLatin1()); }},
        {"SetInt", "ISI", jx::sequence::vtNone,
         [SetStr](TSeqInterpreter* ip) {
             const int V = ip->IntFromStack();
             const QString Name = Latin(ip->StrFromStack());
             SetStr(ip, QString::number(V), Name);
         }},
        {"GetInt", "IS", jx::sequence::vtInt,
         [GetStr](TSeqInterpreter* ip) {
             bool Ok = false;
             const int V = GetStr(ip).trimmed().toInt(&Ok);
             ip->IntToStack(Ok ? V : 0);
         }},
        {"SetFloat", "ISRII", jx::sequence::vtNone,
         [SetStr](TSeqInterpreter* ip) {
             const int Decimals = ip->IntFromStack();
             const int Width = ip->IntFromStack();
             const double V = ip->DoubleFromStack();
             const QString Name = Latin(ip->StrFromStack());
             SetStr(ip, QString::number(V, 'f', std::clamp(Decimals, 0, 30)).rightJustified(std::clamp(Width, 0, 255)),
                    Name);
         }},
        {"GetFloat", "IS", jx::sequence::vtReal,
         [GetStr](TSeqInterpreter* ip) {
             double V = 0;
             if (!jx::platform::TryStrToFloat(GetStr(ip).trimmed(), V))
                 V = 0;
             ip->DoubleToStack(V);
         }},
        {"ExecDialog", "I", jx::sequence::vtBool,
         [this](TSeqInterpreter* ip) {
             TXDialog* D = Dialog(ip->IntFromStack());
             ip->BoolToStack(D && D->Show());
         }},
    };
    for (const TRoutine& R : Routines) {
        if (ALink)
            P.Link(R.Name, R.Fn);
        else if (R.Ret == jx::sequence::vtNone)
            P.CreatCallFuncObj(R.Name, R.Sig, R.Fn);
        else
            P.CreatFuncReturnObj(R.Name, R.Sig, R.Ret, R.Fn);
    }
}

} // namespace jx::sequence::ui
