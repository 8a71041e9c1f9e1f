#pragma once
// The widgets side of the language manager and of the trace output: the
// captions, hints and items of Qt's widgets (windows, tab pages, actions,
// menus, combo and list boxes, text fields, tables, labels, group boxes,
// buttons) and the text documents of multi-line controls.
#include "foundation/FormWidgets.h"

namespace jx::foundation {

class TQtFormWidgets : public IFormWidgets {
public:
    bool IsWindow(const QObject* Object) const override;
    bool IsPopup(const QObject* Object) const override;
    void ReadTexts(ILangTexts& Texts, QObject* Component, bool IsRoot) override;
    void WriteTexts(ILangTexts& Texts, QObject* Component, bool IsRoot) override;
    bool AppendToDocument(QObject* Edit, const QString& Text) override;
};

// Installs one TQtFormWidgets for the rest of the run (the program and the
// tests call it once the application object exists).
void InstallQtFormWidgets();

} // namespace jx::foundation
