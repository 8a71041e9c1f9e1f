#pragma once
// The pages' bus operations (jx::views::IPageBus) of an adapter: those of the
// instrument data module, which do nothing without its bus.
#include "instrument/FWGlobal.h"
#include "views/PageBus.h"

namespace jx::app {

template <class TBase>
class TJXFWPageBus : public TBase {
public:
    explicit TJXFWPageBus(jx::instrument::TFWGlobal& AFW) : FPagesOf(AFW) {}

    void RegisterPage(jx::platform::TNotifyTarget* AHandle) override { FPagesOf.PageOps().RegisterPage(AHandle); }
    void UnRegisterPage(jx::platform::TNotifyTarget* AHandle) override { FPagesOf.PageOps().UnRegisterPage(AHandle); }
    void NotifyPages(uint32_t AMsg, intptr_t AWParam = 0, intptr_t ALParam = 0) override
    {
        FPagesOf.PageOps().NotifyPages(AMsg, AWParam, ALParam);
    }
    void PostToPages(uint32_t AMsg, intptr_t AWParam = 0, intptr_t ALParam = 0) override
    {
        FPagesOf.PageOps().PostToPages(AMsg, AWParam, ALParam);
    }

private:
    jx::instrument::TFWGlobal& FPagesOf;
};

} // namespace jx::app
