/*
 * Runs tests against one server on one simulated camera that lives as long as the process. The
 * first call of shared() builds the camera and hooks up the callbacks that fill the log and the
 * event list. A test's constructor empties both records and starts the camera, and its destructor
 * puts the settings back, stops the server and waits until no session is left, so that the next
 * test counts from zero.
 */
#pragma once

#include "camera/Camera.h"
#include "streamapp/client/SessionAliveTimer.h"
#include "streamapp/server/ServerClock.h"
#include "streamapp/server/SvrSessionBase.h"
#include "streamsvr/util/LogPrinter.h"
#include "support/Media.h"
#include "support/RawRtspClient.h"
#include "support/Wait.h"

#include <gmock/gmock.h>
#include <json/value.h>

namespace Zarvo::Test {

/// The real server on the simulated device, with a quick clean-up and no login. A process has only one, so each test
/// puts back the settings that it changes.
class ServerFixture : public testing::Test {
protected:
    using Lines = std::vector<std::string>;

    ServerFixture()
    {
        log().set({});
        events().set({});
        camera.start();
        url = camera.url();
    }

    ~ServerFixture() override
    {
        // Newest first, so that a setting changed twice ends as it began: after 4096 and then 0,
        // the undo writes 4096 and last the original value.
        for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo)
            server.setConfig(undo->first, undo->second);
        server.StopSvr(true);
        EXPECT_TRUE(sessionsFallTo(0));
    }

    /// For this test, and at once.
    template <typename Value>
    void set(StreamApp::RtspSvrConfigType type, const Value& value)
    {
        // Value is deduced from the argument and has to be the setting's own type, hence calls
        // such as `uint8_t{kTcpRtp}`.
        std::any before = Value();
        server.getConfig(type, before);
        // Noted before the change, so that a failed assertion below, which leaves only this
        // function, still gets undone.
        m_undo.emplace_back(type, before);
        ASSERT_TRUE(server.setConfig(type, value));
        ASSERT_EQ(server.StartSvr(0), 0);
    }

    RawRtspClient connect() const { return RawRtspClient(camera.port()); }

    [[nodiscard]] static bool sessionsFallTo(int count)
    {
        return eventually([=] { return StreamApp::CSvrSessionBase::count() == count; });
    }

    [[nodiscard]] static bool waitForLog(std::string_view text)
    {
        return log().waitUntil([=](const std::string& all) { return all.find(text) != std::string::npos; });
    }

    static Watched<std::string>& log() { return *shared().log; }
    /// Each as "code index action", a blank, and its JSON.
    static Watched<Lines>& events() { return *shared().events; }

    Sim::Camera& camera = *shared().camera;
    // Initialised from `camera`, so it has to stay declared after it.
    StreamApp::IStreamApp& server = camera.server();
    std::string url;

private:
    /// Never deleted, since the server's threads outlive the tests.
    struct Shared {
        Watched<std::string>* log = new Watched<std::string>;
        Watched<Lines>* events = new Watched<Lines>;
        Sim::Camera* camera = nullptr;
    };

    static Shared& shared()
    {
        static Shared instance = makeShared();
        return instance;
    }

    static Shared makeShared()
    {
        StreamApp::ServerClock::cleanupTickUs = 10'000;
        StreamApp::CSessionAliveTimer::useInjectedTicks();
        Shared made;
        auto& printer = StreamSvr::CLogPrinter::instance();
        printer.setStdoutOutput(false);
        printer.setSecondDebugOutput(true);
        // Captures the pointer itself, because `made` is a local that is gone when the server logs
        // later.
        printer.setPrintCallback([log = made.log](const char* line) { log->update([=](auto& all) { all += line; }); });

        made.camera = new Sim::Camera({.device = {.videoFile = videoFixture({.keyInterval = 5}),
                                                  .audioFile = toneFixture("alaw"),
                                                  .skipToKeyFrames = false}});
        made.camera->events().attach([events = made.events](auto& code, int index, auto action, auto& data) {
            const std::string line = code + " " + std::to_string(index) + " " + std::to_string(int(action)) + " ";
            events->update([&](Lines& all) { all.push_back(line + data.toStyledString()); });
        });
        return made;
    }

    std::vector<std::pair<StreamApp::RtspSvrConfigType, std::any>> m_undo;
};

} // namespace Zarvo::Test
