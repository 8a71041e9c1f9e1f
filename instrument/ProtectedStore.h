#pragma once
// Values that must not stand in the clear in the configuration file (the user password):
// the configuration keeps a tag, the value itself lives in a companion file that only the
// user may read (mode 0600). A value without the tag is a plain value of an older file; it
// is accepted and replaced by the tag at the next store.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace jx::instrument {

// The text written into the configuration instead of a protected value.
QString ProtectedTag();
// True when a stored configuration text is the tag rather than a plain value.
bool IsProtectedTag(const QString& AStored);

// Name of the companion file of a configuration file.
QString ProtectedFileName(const QString& ACFGFileName);
// Writes AValue under AKey into the companion file (created with mode 0600, written
// atomically); False on failure.
bool StoreProtectedValue(const QString& ACFGFileName, const QString& AKey, const QString& AValue);
// The value stored under AKey; False when the file or the key is missing.
bool ReadProtectedValue(const QString& ACFGFileName, const QString& AKey, QString& AValue);
// Removes AKey from the companion file; the file goes when nothing is left in it.
void RemoveProtectedValue(const QString& ACFGFileName, const QString& AKey);
// The configuration text AStored resolved: the companion value for the tag, the text itself
// for a plain value; ADefault when the tag has no stored value.
QString ResolveProtectedValue(const QString& ACFGFileName, const QString& AKey, const QString& AStored,
                              const QString& ADefault);

// The companion file's text: one "key=base64 of the UTF-8 value" line per value.
using TProtectedItems = QList<QPair<QString, QString>>;
TProtectedItems ParseProtectedItems(const QByteArray& ABytes);
QByteArray FormatProtectedItems(const TProtectedItems& AItems);

} // namespace jx::instrument
