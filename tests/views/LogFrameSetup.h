#pragma once
// A result log on the fake signal source, its settings in a folder of its
// own and its dialogs scripted; made hidden and writing its log file at once.
#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "tests/views/FakeSignalSource.h"
#include "views/JXLogFrames.h"

#include <memory>

namespace jx::testviews {

struct TLogFrameSetup {
    jx::testsupport::TTempDir Dir;
    TFakeSignalSource S;
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride Over{Ui};
    std::unique_ptr<jx::views::TJXLogFrame> F;
    TLogFrameSetup()
    {
        S.Folder = Dir.Path();
        S.CfgFile = Dir.File(QStringLiteral("JX6105a.cfg"));
        F = std::make_unique<jx::views::TJXLogFrame>(nullptr, S);
        F->SaveWaitMs = 0;
    }
};

} // namespace jx::testviews
