#pragma once
// A trace window for the tests: a plain text control.
#include <QPlainTextEdit>

namespace jx::bustest {

class TTraceSink : public QPlainTextEdit {
public:
    QString Text() const { return toPlainText(); }
};

} // namespace jx::bustest
