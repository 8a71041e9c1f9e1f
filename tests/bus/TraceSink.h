#pragma once
// Stands in for a trace edit window: collects what the interfaces append.
#include <QObject>
#include <QString>

namespace jx::bustest {

class TTraceSink : public QObject {
    Q_OBJECT
public:
    QString Text;
public slots:
    void appendText(const QString& AText) { Text += AText; }
};

} // namespace jx::bustest
