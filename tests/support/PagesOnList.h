#pragma once
// The pages' bus operations (jx::views::IPageBus) of a test double, on a
// list of the test's own: the test registers its spies and sends on Bus.
#include "foundation/WinMsgList.h"
#include "views/PageBus.h"

namespace jx::testsupport {

template <class TBase = jx::views::IPageBus>
class TPagesOnList : public TBase {
public:
    using TBase::TBase;
    jx::foundation::TWinMsgList Bus;

    void RegisterPage(jx::platform::TNotifyTarget* AHandle) override { Bus.RegisterHWND(AHandle); }
    void UnRegisterPage(jx::platform::TNotifyTarget* AHandle) override { Bus.UnRegisterHWND(AHandle); }
    void NotifyPages(uint32_t AMsg, intptr_t AWParam = 0, intptr_t ALParam = 0) override
    {
        Bus.SendNotifyAll(AMsg, AWParam, ALParam);
    }
    void PostToPages(uint32_t AMsg, intptr_t AWParam = 0, intptr_t ALParam = 0) override
    {
        Bus.PostNotifyAll(AMsg, AWParam, ALParam);
    }
};

} // namespace jx::testsupport
