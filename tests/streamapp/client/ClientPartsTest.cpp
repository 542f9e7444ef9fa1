/*
 * Tests small parts of the stream client on their own, without a camera: the flat C interface, URL
 * splitting, the keep-alive timer, port pairs, the adapter factory and the MIKEY adapter. The
 * timer is driven by injected ticks, and the port test needs a network of its own, so that exact
 * results can be expected.
 */
#include "streamapp/client/FlatClient.h"
#include "streamapp/client/MediaAdapterFactory.h"
#include "streamapp/client/MikeyAdapter.h"
#include "streamapp/client/PortPair.h"
#include "streamapp/client/SessionAliveTimer.h"
#include "streamapp/client/UrlCredentials.h"
#include "support/Files.h"
#include "support/OwnNetwork.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamApp;
using namespace Zarvo::Test;

namespace {

TEST(FlatApi, RefusesNullArguments)
{
    EXPECT_EQ(stream_client_create(nullptr, nullptr), nullptr);
    EXPECT_EQ(stream_client_stop(nullptr), -1);
    EXPECT_EQ(stream_client_get_media_count(nullptr), -1);
    stream_client_destroy(nullptr);

    // Now the handle is valid and just the second argument is null. A null user agent is accepted,
    // unlike a null argument to start or play.
    const FlatClient client;
    EXPECT_EQ(stream_client_start(client.handle, nullptr), -1);
    EXPECT_EQ(stream_client_play(client.handle, nullptr), -1);
    EXPECT_EQ(stream_client_set_user_agent(client.handle, nullptr), 0);
}

TEST(UrlCredentials, AreTakenFromBeforeTheHostOnly)
{
    // Credentials need a colon before the @ and an @ before the path. So "u@h:554" and "/a@b" stay
    // whole, while ":@" is cut from the URL but yields no credentials.
    const std::array<const char*, 3> cases[] = {
        {"rtsp://u:p@host/a", "rtsp://host/a", "u|p"},    {"rtsp://u:@host/a", "rtsp://host/a", "u|"},
        {"rtsp://:p@host/a", "rtsp://host/a", "|p"},      {"rtsp://:@host/a", "rtsp://host/a", "none"},
        {"rtsp://u@h:554/a", "rtsp://u@h:554/a", "none"}, {"rtsp://h:554/a@b", "rtsp://h:554/a@b", "none"},
    };
    for (const auto& [url, rest, credentials] : cases) {
        const SplitUrl split = splitCredentials(url);
        EXPECT_EQ(split.url, rest);
        EXPECT_EQ(split.credentials ? split.credentials->user + "|" + split.credentials->password : "none",
                  credentials);
    }
}

TEST(SessionAliveTimer, FiresEveryWholeNumberOfTicksAndCanBeRestarted)
{
    prepareClients();
    // One character per tick, x where the timer fired. 20 seconds take two ticks and 25 take
    // three; 0 fires on every tick. The tick right after a restart does not count: with 25 the
    // timer fires at index 2, restarts before index 4, then counts 5, 6 and 7 and fires at 7.
    for (const auto& [seconds, expected] : {std::pair{0, "xxxx.xxx"}, {20, ".x.x..x."}, {25, "..x....x"}}) {
        std::string fired;
        CSessionAliveTimer* timer = CSessionAliveTimer::create(0);
        timer->start(seconds, [&] { fired.back() = 'x'; });
        for (int tick = 0; tick < 8; ++tick) {
            if (tick == 4)
                timer->restart();
            // The dot must be there before the tick, since the callback overwrites the last
            // character.
            fired += '.';
            CSessionAliveTimer::injectTick();
        }
        timer->Close();
        EXPECT_EQ(fired, expected);
    }
}

TEST(PortPairs, SkipWhatIsTakenAndWrapAround)
{
    if (ranInOwnNetwork())
        return;
    // Holds the odd port of the second pair. 10000 and 10001 are free, 10002 fails because of
    // 10003, so the next pair ends at 10005.
    NetFramework::CSockDgram stranger;
    const NetFramework::CSockAddrIPv4 taken("127.0.0.1", 10003);
    ASSERT_EQ(stranger.Open(&taken, true), 0);
    EXPECT_EQ(getContinuousPair()->rtp, 10000);
    EXPECT_EQ(getContinuousPair()->rtcp, 10005);
    // Uses up the rest of the range, whose last pair starts at 60000; the call after that begins
    // again at 10000.
    for (int port = 10006; port <= 60000; port += 2)
        ASSERT_EQ(getContinuousPair()->rtp, port);
    EXPECT_EQ(getContinuousPair()->rtp, 10000);
}

TEST(MediaAdapterFactory, MakesEachKindForItsOwnUrlsOnly)
{
    prepareClients();
    const auto makes = [](const char* url, MediaAdapterKind kind) {
        // The smart pointer takes the new adapter, so it is released as soon as the check is done.
        return StreamSvr::MediaAdapterPtr(CMediaAdapterFactory::instance().createMediaAdapter(url, kind)) != nullptr;
    };
    EXPECT_TRUE(makes("rtsp://h/cam/playback?token=1", MediaAdapterKind::Server));
    EXPECT_FALSE(makes("rtsp://h/cam/playback?token=1", MediaAdapterKind::Encryption));
    EXPECT_TRUE(makes("rtsp://h/real/1/0/encrypt", MediaAdapterKind::Encryption));
    EXPECT_FALSE(makes("rtsp://h/real/1/0/encrypt", MediaAdapterKind::Server));
}

TEST(MikeyAdapter, NeedsNoKeysForAPlainStreamAndRefusesATrackBeyondTheLast)
{
    const RtspInfo dialogue;
    // Three ways to say that nothing is encrypted: defaults, explicit zeros, and no key exchange
    // with the data marked as unvarnished.
    for (const StreamClientEncryptInfo& plain :
         {StreamClientEncryptInfo{}, {0, 0, 0}, {.keyExchangeType = 0, .dataUnvarnished = 1}}) {
        AdapterParameterInfo parameter;
        parameter.rtspInfo = &dialogue;
        parameter.sdp = "v=0\r\n";
        parameter.encryptInfo = &plain;
        CMikeyAdapter adapter;
        ASSERT_EQ(adapter.setParameter(&parameter), 0);

        const auto in = StreamSvr::CMediaFrame::copyOf(noise(50));
        StreamSvr::CMediaFrame out;
        // Track 7 is the last one accepted. The frame put in there comes out once with its bytes
        // unchanged, and a second output finds nothing.
        EXPECT_EQ(adapter.input(8, in), -1);
        EXPECT_EQ(adapter.input(7, in), 1);
        EXPECT_EQ(adapter.output(7, out), 1);
        EXPECT_EQ(copyOf(out.bytes()), noise(50));
        EXPECT_EQ(adapter.output(7, out), -1);
    }
}

} // namespace
