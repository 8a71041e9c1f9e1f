#pragma once
// The service access code of the main window's service entry. It is a
// setting (section "JXMain", key "ServiceCode") with the default 2958; the
// configuration file keeps only a salted digest of it, never the code itself.
#include <QString>

namespace jx::app {

class TJXServiceAccess {
public:
    static constexpr int DefaultServiceCode = 2958;

    explicit TJXServiceAccess(const QString& ACfgFileName) : FCfgFileName(ACfgFileName) {}

    // True when AEntry, read as an integer, is the service access code.
    bool CheckServiceCode(const QString& AEntry) const;
    // Stores a new code of four decimal digits (0 .. 9999); False otherwise.
    bool SetServiceCode(int ACode) const;
    // True when ACandidate equals the user password (case-insensitive).

private:
    QString FCfgFileName;
};

} // namespace jx::app
