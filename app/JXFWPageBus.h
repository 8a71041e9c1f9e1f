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

    void RegisterPage(jx::platform::TNotifyTarget* AHandle) override { FPagesOf.RegisterPage(AHandle); }
    void UnRegisterPage(jx::platform::TNotifyTarget* AHandle) override { FPagesOf.UnRegisterPage(AHandle); }
    void NotifyPages(uint32_t AMsg, intptr_t AWParam = 0, intptr_t ALParam = 0) override
    {
        FPagesOf.NotifyPages(AMsg, AWParam, ALParam);
    }
    void PostToPages(uint32_t AMsg, intptr_t AWParam = 0, intptr_t ALParam = 0) override
    {
        FPagesOf.PostToPages(AMsg, AWParam, ALParam);
    }

private:
    jx::instrument::TFWGlobal& FPagesOf;
};

} // namespace jx::app
