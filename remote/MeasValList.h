#pragma once
// Keywords of the selected-values query and the current selection.
#include "signal/MeasValues.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

namespace jx::remote {

class TMeasValList {
public:
    TMeasValList();

    // The kind of a keyword (letter case ignored).
    bool GetVal(const QByteArray& ACmd, jx::signal::TMeasValues& AnId) const;
    // Selects the comma-separated keywords; the first unknown one stops with
    // False (the keywords before it stay selected, MeasValues keeps its text).
    bool SetMeasValues(const QByteArray& AString);
    // The value text of every selected kind, joined with ", ".
    QByteArray GetMeasResults(const std::function<QByteArray(jx::signal::TMeasValues)>& AValueText) const;
    // Every kind a keyword names, each once.
    QList<jx::signal::TMeasValues> Kinds() const;

    QList<jx::signal::TMeasValues> SelList;
    QByteArray MeasValues;

private:
    void AddVal(const QByteArray& ACmd, jx::signal::TMeasValues AnId);
    QList<std::pair<QByteArray, jx::signal::TMeasValues>> FItems;
};

} // namespace jx::remote
