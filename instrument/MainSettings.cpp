// The main thread's part of the instrument data module.
#include "instrument/MainSettings.h"

namespace jx::instrument {

void TMainSettings::LanguageManagerChanged(jx::foundation::TLangManager* ALM) const
{
    if (FOnLanguageManagerChanged)
        FOnLanguageManagerChanged(ALM);
}

void TMainSettings::StoreCalibration(jx::platform::TCustomIniFile& Ini) const
{
    if (FOnStoreCalibration)
        FOnStoreCalibration(Ini);
}

} // namespace jx::instrument
