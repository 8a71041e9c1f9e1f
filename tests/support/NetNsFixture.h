#pragma once
// GoogleTest fixture around TNetNsPair: creates the two namespaces in SetUp
// (skipping with a clear message when not root or not possible here) and
// removes them with the fixture. Tests that need other addresses derive and
// set them in a constructor.
#include "tests/support/NetNsPair.h"

#include <gtest/gtest.h>

#include <string>

namespace jx::testsupport {

// Creates the namespaces of ANs; empty when they stand, otherwise why a test
// that needs them is skipped. A link that stands but does not carry is a
// failure, not a skip.
inline std::string CreateNetNsOrSkipReason(TNetNsPair& ANs)
{
    if (!TNetNsPair::CanCreate())
        return "needs root: creates network namespaces with a veth pair (runs in CI)";
    if (ANs.Create())
        return {};
    if (ANs.LinkFailed()) {
        ADD_FAILURE() << ANs.Error.toStdString(); // the test fails; its body does not run
        return ANs.Error.toStdString();
    }
    return "network namespaces not available here: " + ANs.Error.toStdString();
}

// In a fixture's SetUp (or a test): creates the namespaces or skips.
#define JX_CREATE_NETNS_OR_SKIP(ANs)                                                         \
    do {                                                                                     \
        const std::string JxSkipReason = ::jx::testsupport::CreateNetNsOrSkipReason(ANs);    \
        if (!JxSkipReason.empty())                                                           \
            GTEST_SKIP() << JxSkipReason;                                                    \
    } while (0)

class NetNsFixture : public ::testing::Test {
protected:
    void SetUp() override { JX_CREATE_NETNS_OR_SKIP(Ns); }
    TNetNsPair Ns;
};

} // namespace jx::testsupport
