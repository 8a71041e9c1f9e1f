#pragma once
// IPageBus: the pages' notification bus as the pages and views use it. A
// page joins it with its handle and leaves it before the handle goes; a
// change is told to every page at once (NotifyPages returns after the last
// page has handled it) or queued (PostToPages). Nothing happens without a
// bus. The program's adapters give the data module's bus; tests give their
// own or none.
#include "platform/NotifyTarget.h"

#include <cstdint>

namespace jx::views {

class IPageBus {
public:
    virtual ~IPageBus() = default;

    virtual void RegisterPage(jx::platform::TNotifyTarget* AHandle) = 0;
    // Removes the first registration of the handle; nothing when absent.
    virtual void UnRegisterPage(jx::platform::TNotifyTarget* AHandle) = 0;
    virtual void NotifyPages(uint32_t AMsg, intptr_t AWParam = 0, intptr_t ALParam = 0) = 0;
    virtual void PostToPages(uint32_t AMsg, intptr_t AWParam = 0, intptr_t ALParam = 0) = 0;
};

} // namespace jx::views
