#pragma once

#include "support/Process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace Zarvo::Test {

/// Keeps a test's multicast and broadcast off the real network. Begin the test with
/// `if (Zarvo::Test::ranInOwnNetwork()) return;`: it then runs again in a network namespace that has only a loopback
/// interface, to which all IPv4 is routed, and fails if it fails there.
inline bool ranInOwnNetwork()
{
    if (std::getenv("ZV_OWN_NETWORK"))
        return false;
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    const ProcessResult result =
        run("env ZV_OWN_NETWORK=1 unshare --map-root-user --net sh -c '"
            "ip link set lo up multicast on && ip route add default dev lo src 127.0.0.1 && exec \"$0\" \"$1\"' "
            "\"$(readlink " +
            self + ")\" --gtest_filter=" + test.test_suite_name() + "." + test.name());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos);
    return true;
}

} // namespace Zarvo::Test
