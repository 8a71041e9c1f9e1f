#pragma once
// A host on the running program's remote-control port (a free port on
// 127.0.0.1) that has taken remote control.
#include "app/JXProgram.h"
#include "instrument/FWGlobal.h"
#include "platform/IniFile.h"
#include "remote/JXRemote.h"
#include "remote/Parser488.h"
#include "tests/remote/RemoteTestClient.h"

#include <gtest/gtest.h>

namespace jx::apptest {

// Opens the remote port of AProgram and connects C to it under remote control.
inline ::testing::AssertionResult ConnectRemoteHost(jx::app::TJXProgram& AProgram,
                                                    jx::remote::test::TRemoteTestClient& C)
{
    {
        jx::platform::TIniFile Ini(AProgram.FWGlobal()->ConfigFileName());
        Ini.WriteInteger("JXRemote", "LANPort", 0);
        Ini.WriteInteger("JXRemote", "Enabled", 1);
    }
    jx::remote::TJXRemote& R = *AProgram.Remote();
    R.LoadSettings();
    if (!R.Parser->IsRunning())
        return ::testing::AssertionFailure() << "the remote server did not start";
    if (!C.Connect(R.LANServer->GetPort()))
        return ::testing::AssertionFailure() << "no connection to the remote port";
    if (!C.SendUnanswered("REN '5716'", [&] { return R.Parser->GetRemoteControlled(); }))
        return ::testing::AssertionFailure() << "remote control not taken";
    return ::testing::AssertionSuccess();
}

} // namespace jx::apptest
