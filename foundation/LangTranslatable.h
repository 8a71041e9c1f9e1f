#pragma once
// The hook through which a control that the language manager does not know
// by its Qt class (the touch controls) exposes its translatable texts. The
// manager finds it with dynamic_cast on the control's QObject, so the
// foundation never includes the control's header.
#include <QString>
#include <QStringList>

namespace jx::foundation {

enum TLangTextKind {
    lkCaption, // ".Caption": the visible caption (read with the hint as a pair)
    lkHint,    // ".Hint": the tool tip
    lkText,    // ".Text": the default text of a text field or text area
    lkUnit,    // ".Unit": the unit of a numeric field
    lkLabel,   // ".Label": the label of a numeric field
};

// Language-file rules for such a control:
// - with a non-empty item list (GetLangItems true): the items are read in
//   place as "<key>.List[i]" and written, with ".Hint"; the control decides
//   what its caption becomes (e.g. the item of its current state) and keeps
//   its state;
// - otherwise ".Caption" and ".Hint" as a pair ("/r/n" becomes a line break,
//   an empty hint key present in the form section clears the hint);
// - ".Text", ".Unit" and ".Label" are single texts (only unquoted); a control
//   that has a ".Text" reads its ".Hint" as a single text too. ".Text" is
//   read but never written; ".Unit" is written only with lmNumUnits.
class ILangTranslatable {
public:
    virtual ~ILangTranslatable() = default;
    // True when the control has this text (a numeric field without a shown
    // unit answers false for lkUnit); Value receives the current text.
    virtual bool GetLangText(TLangTextKind Kind, QString& Value) const = 0;
    virtual void SetLangText(TLangTextKind Kind, const QString& Value) = 0;
    // True when the control has an item list; Items receives it.
    virtual bool GetLangItems(QStringList& Items) const
    {
        Items.clear();
        return false;
    }
    // The translated items (the current ones replaced in place, new ones appended).
    virtual void SetLangItems(const QStringList& Items) { (void)Items; }
};

} // namespace jx::foundation
