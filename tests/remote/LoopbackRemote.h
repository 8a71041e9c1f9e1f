#pragma once
// The remote module over the fake program on a free loopback port, with one
// host connected: the set-up the host-side tests share.
#include "FakeRemoteHost.h"
#include "RemoteTestClient.h"

#include "remote/JXRemote.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <memory>

namespace jx::remote::test {

struct TLoopbackRemote {
    // Call with ASSERT_NO_FATAL_FAILURE after setting the host's values.
    void Start()
    {
        Host.ConfigFile = Dir.File("JX6105a.cfg");
        QFile F(Host.ConfigFile);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("[JXRemote]\r\nLANPort=0\r\n");
        F.close();
        Remote = std::make_unique<TJXRemote>(&Host);
        ASSERT_TRUE(Remote->Parser->IsRunning());
        ASSERT_TRUE(C.Connect(Remote->LANServer->GetPort()));
    }
    jx::testsupport::TTempDir Dir;
    TFakeRemoteHost Host;
    std::unique_ptr<TJXRemote> Remote;
    TRemoteTestClient C;
};

} // namespace jx::remote::test
