// The bytes of one connection, against the whole server on the simulated camera.
#include "camera/Camera.h"
#include "netframework/SockStream.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/server/ServerClock.h"
#include "streamapp/server/SvrSessionBase.h"
#include "streamsvr/util/LogPrinter.h"
#include "support/Media.h"

#include <poll.h>

#include <array>
#include <thread>

using namespace Zarvo;
using namespace Zarvo::StreamApp;

namespace {

constexpr int kQuietMs = 2;
constexpr int kMaxReads = 8;
constexpr int kMaxPieces = 8;
constexpr std::string_view kPlaceholder = "<id>";

Sim::Camera& startCamera()
{
    StreamSvr::CLogPrinter::instance().setStdoutOutput(false);
    ServerClock::cleanupTickUs = 200;
    auto* camera = new Sim::Camera({.device = {.videoFile = Test::videoFixture({.keyInterval = 1}),
                                               .audioFile = Test::toneFixture("alaw"),
                                               .paced = false}});
    // ONVIF URLs meet the login, and the others get past it.
    camera->accounts().addUser("ann", "secret", {"Monitor_01"});
    camera->server().setConfig(RtspSvrConfigOnvifAuthType, AuthType::Alter);
    camera->start();
    return *camera;
}

/// Until the server falls quiet. Frames flow meanwhile, since a DESCRIBE waits for some.
std::string listen(NetFramework::CSockStream& client, Sim::Device& device)
{
    std::string heard;
    pollfd readable{client.GetHandle(), POLLIN, 0};
    for (int reads = 0, quiet = 0; reads < kMaxReads && quiet < 2; ++reads) {
        quiet = poll(&readable, 1, kQuietMs) > 0 ? 0 : quiet + 1;
        std::array<uint8_t, 65536> buffer{};
        const int count = quiet == 0 ? client.Recv(buffer) : 0;
        if (count < 0)
            break;
        heard += asText(ByteView(buffer).first(static_cast<size_t>(count)));
        device.video().step();
        device.audio()->step();
    }
    return heard;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Sim::Camera& camera = startCamera();
    NetFramework::CSockStream client;
    client.SetBlock(true);
    if (client.Connect(NetFramework::CSockAddrIPv4("127.0.0.1", static_cast<uint16_t>(camera.port()))) < 0)
        std::abort();
    // A reset leaves no port waiting, of which there would soon be none left.
    Platform::setSocketOption(client.GetHandle(), SOL_SOCKET, SO_LINGER, linger{1, 0});

    // No input could guess the session's id, so a placeholder waits for the replies so far and stands for it.
    std::string_view rest = asText({data, size});
    std::string heard;
    for (int piece = 0; piece < kMaxPieces && !rest.empty(); ++piece) {
        const std::string_view sessionId = upTo(after(heard, "Session: ").value_or(""), ";\r");
        client.Send(std::string(sessionId).append(rest.substr(0, rest.find(kPlaceholder))));
        rest = after(rest, kPlaceholder).value_or("");
        heard += listen(client, camera.device());
    }
    client.Close();

    // A session that never goes shows as a time-out.
    while (CSvrSessionBase::count() > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return 0;
}
