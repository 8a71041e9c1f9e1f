#pragma once
// GoogleTest fixture around TNetNsPair: creates the two namespaces in SetUp
// (skipping with a clear message when not root or not possible here) and
// removes them with the fixture. Tests that need other addresses derive and
// set them in a constructor.
#include "tests/support/NetNsPair.h"

#include <gtest/gtest.h>

namespace jx::testsupport {

class NetNsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TNetNsPair::CanCreate())
            GTEST_SKIP() << "needs root: creates network namespaces with a veth pair (runs in CI)";
        if (!Ns.Create())
            GTEST_SKIP() << "network namespaces not available here: " << Ns.Error.toStdString();
    }
    TNetNsPair Ns;
};

} // namespace jx::testsupport
