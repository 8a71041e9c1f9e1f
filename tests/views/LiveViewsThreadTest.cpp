// A second thread writes blocks and result records the way the capture
// thread does (under the owner's lock) while every live view draws from its
// copies. Run under the ThreadSanitizer build it shows that no view reads a
// buffer the other thread writes.
#include "views/JXDataViews.h"
#include "views/JXLogFrames.h"
#include "views/JXMeasDataFrames.h"
#include "platform/MessageIds.h"
#include "views/JXScopeFrames.h"

#include "tests/support/ScriptedUiServices.h"
#include "tests/support/TempDir.h"
#include "tests/views/FakeSignalSource.h"
#include "touchui/PanelButton.h"
#include "touchui/XPPageControl.h"

#include <QApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace jx::views;
using jx::testviews::TFakeSignalSource;

TEST(LiveViewsThreads, ViewsDrawFromCopiesWhileCyclesRun)
{
    jx::testsupport::TTempDir Dir;
    jx::platform::TScriptedUiServices Ui;
    jx::platform::TUiServicesOverride Over(Ui);
    TFakeSignalSource S;
    S.CfgFile = Dir.File(QStringLiteral("JX6105a.cfg"));
    S.Folder = Dir.Path();
    S.Working.Frequency = 50;
    TJXMeasDataFrame D1(nullptr, S, 0), D2(nullptr, S, 1);
    for (TJXMeasDataFrame* D : {&D1, &D2}) {
        D->BuildUserList();
        D->show();
    }
    D1.bnSelectDisp[3]->SetState(D1.bnSelectDisp[3]->StateCount() - 1);
    D1.bnSelectDisp4Click();
    TJXScopeFrame Scope(nullptr, S);
    Scope.show();
    TJXLogFrame Log(nullptr, S);
    Log.show();
    TJXDataView View(S);
    View.show();
    View.PageControl1->setCurrentWidget(View.tbSpectrum);

    std::atomic<bool> Stop{false};
    std::atomic<int> Cycles{0};
    std::thread Capture([&] {
        for (int i = 0; i < 200 && !Stop; ++i) {
            S.SetBlock(4800, 1000 + i, 50 + (i % 5));
            {
                std::lock_guard<std::mutex> G(S.Lock);
                S.Reader.TgDelta = 1e-3 * i;
                S.Working.Frequency = 50 + (i % 5);
            }
            ++Cycles;
        }
    });
    jx::platform::TMessage M;
    M.Msg = jx::WM_NEW_RESULTS;
    int Drawn = 0;
    while (Cycles < 200 && Drawn < 2000) {
        for (jx::platform::HWND H : {D1.Handle(), D2.Handle(), Scope.Handle(), Log.Handle(), View.Handle()})
            H->Dispatch(M);
        ++Drawn;
    }
    Stop = true;
    Capture.join();
    EXPECT_GT(Drawn, 0);
    EXPECT_GT(Log.CTResList->Count(), 0);
    EXPECT_FALSE(View.Percent.empty());
}
