#pragma once
// Answers the on-screen keypad or keyboard a test is about to open: the body
// runs once the form is the active modal window, taps keys on it and closes
// it. Without a form (after ATries further looks, 10 ms apart) the body gets none.
#include "touchui/AscInputForm.h"
#include "touchui/NumInputForm.h"
#include "touchui/PanelButton.h"

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

namespace jx::apptest {

template <class TForm>
void OnModalForm(std::function<void(TForm*)> ABody, int ATries = 0)
{
    auto Poll = std::make_shared<std::function<void(int)>>();
    *Poll = [ABody, Poll](int ALeft) {
        auto* F = qobject_cast<TForm*>(QApplication::activeModalWidget());
        if (F || ALeft <= 0) {
            ABody(F);
            *Poll = nullptr; // breaks the cycle of the shared handler
            return;
        }
        QTimer::singleShot(10, [Poll, ALeft] {
            if (*Poll)
                (*Poll)(ALeft - 1);
        });
    };
    QTimer::singleShot(0, [Poll, ATries] {
        if (*Poll)
            (*Poll)(ATries);
    });
}

// Taps the keys of the keypad by name ("pn7", "pnKilo", "pnOK", ...); false
// when a key does not exist.
inline bool TapKeys(jx::touchui::TKeyboardForm* AForm, std::initializer_list<const char*> AKeys)
{
    for (const char* K : AKeys) {
        jx::touchui::TPanelButton* B = AForm ? AForm->Key(QString::fromLatin1(K)) : nullptr;
        if (!B)
            return false;
        B->Click();
    }
    return true;
}

} // namespace jx::apptest
