#pragma once
// The password that remote enable expects: kept as a tagged, salted digest.
#include "foundation/SecretDigest.h"

namespace jx::remote {

using TRemotePassword = jx::foundation::TSecretDigest;

} // namespace jx::remote
