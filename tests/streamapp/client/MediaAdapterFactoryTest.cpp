/*
 * Checks that the factory makes an adapter only for the matching pair of path and kind, and that
 * it forgets one that has destroyed itself.
 */
#include "streamapp/client/MediaAdapterFactory.h"

#include "streamsvr/LogCapture.h"

#include <gmock/gmock.h>

namespace Zarvo::StreamApp {
namespace {

using Test::LogCapture;

TEST(MediaAdapterFactory, MakesThePlaybackAdapterForATokenAndForgetsItWhenItEnds)
{
    auto& factory = CMediaAdapterFactory::instance();
    EXPECT_EQ(factory.createMediaAdapter("cam/realmonitor?token=1", MediaAdapterKind::Server), nullptr);
    EXPECT_EQ(factory.createMediaAdapter("cam/playback?token=1", MediaAdapterKind::Encryption), nullptr);
    StreamSvr::IMediaAdapter* adapter = factory.createMediaAdapter("cam/playback?token=1", MediaAdapterKind::Server);
    ASSERT_NE(adapter, nullptr);

    LogCapture log;
    adapter->destroy();
    EXPECT_THAT(log.take(), testing::HasSubstr("~COnvifFilePlaybackMediaAdapter"));
    // The destructor has run by now, so this must end as a failed lookup and not as a second
    // destruction.
    factory.destoryMediaAdapter(adapter);
    EXPECT_THAT(log.take(), testing::HasSubstr("can't find this adapter"));
}

} // namespace
} // namespace Zarvo::StreamApp
