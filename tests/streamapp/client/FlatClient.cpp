#include "streamapp/client/FlatClient.h"

#include "netframework/NetThread.h"
#include "streamapp/StreamAppComponents.h"
#include "streamapp/client/SessionAliveTimer.h"

#include <gtest/gtest.h>

namespace Zarvo::Test {

using namespace StreamApp;
using namespace MediaBase;

namespace {

Bytes bodiesOf(const Frames& frames, bool video)
{
    Bytes all;
    for (const Bytes& bytes : frames) {
        const ZVAVFrame frame = parseZVAVFrame(bytes).value();
        if (frame.header.isVideo() == video)
            append(all, frame.body);
    }
    return all;
}

} // namespace

void prepareClients()
{
    NetFramework::StartThreadPool(4);
    InitStreamAppComponentLibrary();
    CSessionAliveTimer::useInjectedTicks();
}

Bytes videoOf(const Frames& frames)
{
    return bodiesOf(frames, true);
}

Bytes audioOf(const Frames& frames)
{
    return bodiesOf(frames, false);
}

Bytes talkFrame(ByteView samples, uint16_t timestamp)
{
    constexpr uint8_t kAlaw = 14;
    Bytes extensions;
    ByteWriter extensionWriter(extensions);
    writeZVAVAudioFormat(extensionWriter, 1, kAlaw, *zvavSampleRateIndex(8000));
    Bytes frame;
    ByteWriter out(frame);
    writeZVAVFrame(out, {.type = ZVAVFrameType::Audio, .timestamp = timestamp}, extensions, samples);
    return frame;
}

FlatClient::FlatClient(ClientOptions options) : m_options(std::move(options))
{
    prepareClients();
    const auto onData = [](const char* data, int length, void* user) {
        auto& self = *static_cast<FlatClient*>(user);
        self.frames.update([&](Frames& all) { all.emplace_back(data, data + length); });
        if (self.m_options.onData)
            self.m_options.onData();
        return 0;
    };
    const auto onState = [](int code, void* user) {
        auto& self = *static_cast<FlatClient*>(user);
        self.states.update([&](States& all) { all.push_back(code); });
        if (code == streamClientReady)
            self.play(self.m_options.start);
        if (self.m_options.onState)
            self.m_options.onState(code);
    };
    const StreamClientCallbacks callbacks{onData, onState, m_options.mode};
    handle = stream_client_create(&callbacks, this);

    if (!m_options.psk.empty()) {
        StreamClientEncryptInfo info{2, 0, 0};
        info.pskLen = int(m_options.psk.copy(info.psk, sizeof(info.psk)));
        stream_client_set_encrypt_info(handle, &info, sizeof(info));
    }
}

FlatClient::~FlatClient()
{
    stream_client_stop(handle);
    stream_client_destroy(handle);
}

int FlatClient::start(const std::string& url, int socket)
{
    StreamClientStartInfo info{.transport = m_options.transport, .socket = socket};
    url.copy(info.url, sizeof(info.url));
    return stream_client_start(handle, &info);
}

int FlatClient::play(float start)
{
    const StreamClientPlayInfo info{.start = start};
    return stream_client_play(handle, &info);
}

States FlatClient::statesUntil(int code, int count) const
{
    EXPECT_TRUE(states.waitUntil([&](const States& all) { return std::ranges::count(all, code) >= count; })) << code;
    return states.get();
}

Frames FlatClient::framesUntil(size_t count) const
{
    EXPECT_TRUE(frames.waitUntil([&](const Frames& all) { return all.size() >= count; }));
    return frames.get();
}

SessionOwner::SessionOwner(TransportProtocol protocol, const std::string& url)
{
    prepareClients();
    session = CRtspClientSession::create(protocol);
    EXPECT_EQ(session->Init(url, GetID()), 0);
}

SessionOwner::~SessionOwner()
{
    if (session)
        session->close();
    Close();
    EXPECT_TRUE(m_closed.waitFor(true));
}

std::optional<int> SessionOwner::waitFor(RtspClientMsg message) const
{
    if (!m_codes.waitUntil([&](const auto& codes) { return codes.contains(message); }))
        return std::nullopt;
    return m_codes.get().at(message);
}

int SessionOwner::handle_message(int /*fromId*/, int message, int code)
{
    m_codes.update([&](auto& codes) { codes[message] = code; });
    return 0;
}

int SessionOwner::handle_close(CNetHandler* /*self*/)
{
    m_closed.set(true);
    return 0;
}

} // namespace Zarvo::Test
