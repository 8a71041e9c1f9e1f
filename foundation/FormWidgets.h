#pragma once
// What the core asks of the widgets of a form without knowing their classes:
// the captions, hints and items the language manager reads and writes, and
// the text document a trace line is appended to. The widgets side of the
// program installs the implementation (foundation/ui/QtFormWidgets.h); while
// none is installed, forms are walked for their translatable hooks only and
// text is appended through a "text" property.
#include <QString>
#include <QStringList>

class QObject;

namespace jx::foundation {

// The texts of one component during a walk over a form: the form's section,
// then the section of the frame the component sits in.
class ILangTexts {
public:
    virtual ~ILangTexts() = default;
    // Caption of a caption-and-hint pair (line breaks decoded); false when the file has none.
    virtual bool ReadPairCaption(QString& Value) const = 0;
    // Hint of a pair: a key present in the form section counts even when empty.
    virtual bool ReadPairHint(QString& Value) const = 0;
    // A single text ("<key><Suffix>", unquoted); false when it is empty.
    virtual bool ReadSingle(const QString& Suffix, QString& Value) const = 0;
    // "<key>.List[i]" until the first empty key; items replaced in place (all
    // of them with Replace), extra ones appended. False when there is no first key.
    virtual bool ReadList(QStringList& Items, bool Replace) const = 0;
    // The stored value of "<key><Suffix>" in the form's own section; false when the key is missing.
    virtual bool ReadRaw(const QString& Suffix, QString& Value) const = 0;
    // Build mode: stores a non-empty text under "<key><Suffix>".
    virtual void Write(const QString& Suffix, const QString& Text) = 0;
    virtual void WriteList(const QStringList& Items) = 0;
};

class IFormWidgets {
public:
    virtual ~IFormWidgets() = default;
    // True for a widget that is a window of its own (pop-ups included).
    virtual bool IsWindow(const QObject* Object) const = 0;
    // True for a pop-up window: a menu, a pop-up or a tool tip.
    virtual bool IsPopup(const QObject* Object) const = 0;
    // Applies the texts of one component (IsRoot: the form itself).
    virtual void ReadTexts(ILangTexts& Texts, QObject* Component, bool IsRoot) = 0;
    // Stores the texts of one component in build mode.
    virtual void WriteTexts(ILangTexts& Texts, QObject* Component, bool IsRoot) = 0;
    // Appends Text at the end of a control's text document, leaving the rest
    // of its text alone; false when the control has no text document.
    virtual bool AppendToDocument(QObject* Edit, const QString& Text) = 0;
};

// Installs the widgets side (not owned; nullptr: none); returns the previous one.
IFormWidgets* SetFormWidgets(IFormWidgets* Widgets);
// The installed widgets side, or nullptr.
IFormWidgets* FormWidgets();

} // namespace jx::foundation
