#pragma once
// The user-visible texts of the foundation helpers, with their English
// defaults. The message catalogue replaces them with the translated texts;
// every read takes a copy, so they may be replaced at any time.
#include <QString>

namespace jx::foundation {

enum TFoundationText {
    ftCannotOpenLogFile,      // "Cannot open Log file: %s.\r\n"
    ftAnotherProcessRunning,  // "There is another process \"%s\" running\r\nDo you want to kill it?"
    ftCannotTerminateProcess, // "Cannot terminate process \"%s\"."
    ftCount
};

QString FoundationText(TFoundationText Id);
void SetFoundationText(TFoundationText Id, const QString& Text);
// Back to the English defaults.
void ResetFoundationTexts();

} // namespace jx::foundation
