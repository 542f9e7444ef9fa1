#include "hls/HttpStream.h"

#include "hls/Address.h"

#include <gtest/gtest.h>

namespace Zarvo::HLS {
namespace {

std::vector<HlsSegment> segmentsOf(CHttpStream& store)
{
    std::vector<HlsSegment> segments;
    while (const auto segment = store.nextSlice())
        segments.push_back(*segment);
    return segments;
}

TEST(Playlist, ReadsSegmentsAndPositionsWithEitherLineEnd)
{
    const char* lines[] = {"#EXTM3U",
                           "#EXT-X-TARGETDURATION: 3",
                           "#EXT-X-IF:1 2 3", // Before any segment.
                           "#EXTINF:2.0,title",
                           "a",
                           "#EXT-X-IF:100.5 10 20",
                           "#EXT-X-PF: 101 300",
                           "#EXT-X-IF:101.5",
                           "#EXT-X-IF:101.5 -4 1",
                           "",
                           "#EXTINF: 2.5",
                           "b",
                           "#EXTINF:nan",
                           "c",
                           "#EXT-X-ENDLIST",
                           "d"};
    const std::vector<HlsSegment> expected = {
        {"a", 2, 100, {{100.5, 10, KeyType::IFrame, 20}, {101, 300, KeyType::PFrame, -1}}},
        {"b", 2.5, 102},
        {"c", 2.5, 104.5},
    };
    for (const std::string end : {"\n", "\r\n"}) {
        std::string text;
        for (const char* line : lines)
            text += line + end;
        CHttpStream store;
        ASSERT_TRUE(store.AddIndex(text, 100));
        EXPECT_EQ(segmentsOf(store), expected);
        EXPECT_EQ(store.totalDuration(), 7);
        EXPECT_EQ(store.targetDuration(), 3);
        EXPECT_TRUE(store.hasEnded());
    }
}

TEST(Playlist, PlacesEachSegmentInTheByteRangeThatPrecedesIt)
{
    CHttpStream store;
    ASSERT_TRUE(store.AddIndex("#EXTINF:1\n#EXT-X-BYTERANGE:100@20\nall\n"
                               "#EXTINF:1\n#EXT-X-BYTERANGE:50\nall\n#EXT-X-IF:1.5 10 5\n"
                               "#EXTINF:1\n#EXT-X-BYTERANGE:x@4\nother\n"
                               "#EXTINF:1\n#EXT-X-BYTERANGE:7\nall\n",
                               0));
    const std::vector<HlsSegment> expected = {
        {"all", 1, 0, {}, 20, 100},
        {"all", 1, 1, {{1.5, 10, KeyType::IFrame, 5}}, 120, 50},
        {"other", 1, 2},
        {"all", 1, 3, {}, 0, 7}, // The one before has no range to follow on from.
    };
    EXPECT_EQ(segmentsOf(store), expected);
}

TEST(Playlist, ReadsTheInitialisationSectionAndItsByteRange)
{
    const std::vector<std::pair<std::string, std::optional<HlsSegment>>> cases = {
        {"URI=\"init.mp4\"", HlsSegment{"init.mp4"}},
        {"BYTERANGE=\"10@5\",URI=\"all.mp4\"", HlsSegment{"all.mp4", 0, 0, {}, 5, 10}},
        {"URI=\"all.mp4\",BYTERANGE=\"10\"", HlsSegment{"all.mp4", 0, 0, {}, 0, 10}},
        {"URI=init.mp4", std::nullopt},
        {"URI=\"all.mp4\",BYTERANGE=\"0@5\"", std::nullopt},
        {"XURI=\"init.mp4\"", std::nullopt},
    };
    for (const auto& [attributes, expected] : cases) {
        CHttpStream store;
        ASSERT_TRUE(store.AddIndex("#EXT-X-MAP:" + attributes + "\n#EXTINF:1\na\n", 0));
        EXPECT_EQ(store.initSection(), expected) << attributes;
    }
}

TEST(Playlist, RefusesOnlyARepeatedMediaSequence)
{
    CHttpStream store;
    EXPECT_TRUE(store.AddIndex("a", 0));
    EXPECT_TRUE(store.AddIndex("a", 0));
    EXPECT_EQ(segmentsOf(store).size(), 1u);
    EXPECT_TRUE(store.AddIndex("#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:1\na", 0));
    EXPECT_FALSE(store.AddIndex("#EXT-X-MEDIA-SEQUENCE: 7\n#EXTINF:1\na", 0));
    EXPECT_EQ(store.totalDuration(), 0);
}

TEST(Playlist, HandsOutEachLiveSegmentOnce)
{
    const std::pair<int, std::string> versions[] = {
        {10, "10 11 12 13 14 "},
        {12, "15 16 "},
        {20, "20 21 22 23 24 "}, // Jumped ahead.
        {3, "3 4 5 6 7 "},       // The server started again.
        {4, "8 "},
    };
    CHttpStream store;
    for (const auto& [sequence, expected] : versions) {
        std::string text = "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(sequence) + "\n";
        for (int i = 0; i < 5; ++i)
            text += std::to_string(sequence + i) + "\n";
        ASSERT_TRUE(store.AddIndex(text, 0));
        store.updateSeq();
        std::string handedOut;
        while (const auto segment = store.nextLiveSlice())
            handedOut += segment->uri + " ";
        EXPECT_EQ(handedOut, expected);
    }
}

TEST(Playlist, PlansSeeksFromADecodableFrame)
{
    const char* text = "#EXTINF:10\n"
                       "a\n#EXT-X-PF:12 50 5\n#EXT-X-IF:14 100 10\n#EXT-X-IF:16 200\n#EXT-X-PF:18 300 5\n"
                       "b\n#EXT-X-PF:22 40 5\n"
                       "c\n#EXT-X-IF:31 0 1\n#EXT-X-PF:32 70\n#EXT-X-IF:35 90\n"
                       "d\n#EXT-X-PF:40 0\n";
    const std::pair<float, std::string> cases[] = {
        {0, "a 0- b c d"},     {13, "none"}, // A P-frame with no I-frame before it.
        {14, "a 100- b c d"},  {19, "a 200-299 a 300- b c d"},
        {20, "b 0- c d"},      {25, "a 200-299 b 40- c d"},
        {33, "c 0-0 c 70- d"}, {49.5, "c 90- d 0-"},
        {50, "none"},
    };
    CHttpStream store;
    ASSERT_TRUE(store.AddIndex(text, 10));
    for (const auto& [time, expected] : cases) {
        std::string fetches = "none";
        if (const auto plan = store.SeekSlice(time)) {
            fetches = plan->start.segment.uri + " " + ByteRange{plan->start.position.offset}.text();
            if (plan->keyFrame)
                fetches = plan->keyFrame->segment.uri + " " + keyFrameRange(*plan->keyFrame).text() + " " + fetches;
            for (const HlsSegment& segment : segmentsOf(store))
                fetches += " " + segment.uri;
        }
        EXPECT_EQ(fetches, expected) << "at " << time;
    }
}

TEST(SegmentAddress, DependsOnModePrefixAndLine)
{
    const struct {
        HlsMode mode;
        const char* playlist;
        std::string prefix;
        const char* line;
        std::string expected;
    } cases[] = {
        {HlsMode::RecordingViaRelay, "https://p", "relay", "a b", "http://relay:80/cs?path=a b"},
        {HlsMode::RecordingViaRelay, "https://p", "relay::443", "a", "https://relay:443/cs?path=a"},
        {HlsMode::LiveViaRelay, "http://p", "relay:81", "https://s/a", "http://relay:81/cs?path=https://s/a"},
        {HlsMode::LiveViaRelay, "http://p", "relay:81", "http://s/a", "http://s/a"},
        {HlsMode::RecordingViaRelay, "http://p", "x:y:z", "a", "a"},
        {HlsMode::RecordingDirect, "http://p", "http://s:1/", "a", "http://s:1/a"},
        {HlsMode::LiveDirect, "http://p", std::string(600, 'x'), "a", std::string(510, 'x') + "a"},
        {HlsMode{4}, "http://p", "relay", "a", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(segmentUrl(makeUrlPrefix(c.mode, c.playlist, c.prefix), c.line), c.expected);
}

} // namespace
} // namespace Zarvo::HLS
