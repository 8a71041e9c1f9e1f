#pragma once
// A text view the compiler writes into: the scanner's source echo, the parser
// trace and the code listing. The window shows Lines; OnChanged tells it.
#include <QStringList>
#include <functional>

namespace jx::sequence {

class TSeqMemo {
public:
    QStringList Lines;
    std::function<void()> OnChanged;

    void Clear() { Lines.clear(); Changed(); }
    void Add(const QString& line) { Lines.append(line); Changed(); }
    // Appends text at the end of the last line (the caret stays at the end).
    void AppendText(const QString& text)
    {
        if (Lines.isEmpty()) Lines.append(QString());
        Lines.last() += text;
        Changed();
    }
    void NewLine() { Lines.append(QString()); Changed(); }
    QString Text() const { return Lines.join('\n'); }

private:
    void Changed() { if (OnChanged) OnChanged(); }
};

} // namespace jx::sequence
