/*
 * Checks how the records in a frame's header are read and which SDP media lines are made from
 * them. Tests give records and bodies as hex, which a helper wraps into a whole frame. The parsers
 * are called directly, while the SDP tests go through a small source subclass that learns from one
 * frame and then returns its media section. Broken or unsupported input must yield no value, or
 * the word "refused".
 */
#include "streamapp/source/StreamSource.h"

#include "streamapp/source/FrameInfoParser.h"
#include "streamapp/source/SdpFormats.h"
#include "support/Files.h"

#include <gmock/gmock.h>

namespace Zarvo::StreamApp {
namespace {

using MediaBase::ZVAVFrameType;
using testing::HasSubstr;
using Zarvo::Test::fromHex;

// Writes a real frame around the given parts, so the tests also cover finding the records between
// header and body. Spaces in the hex text only group the bytes.
Bytes frameOf(const MediaBase::ZVAVFrameHeader& header, std::string_view records, const Bytes& body = {})
{
    Bytes frame;
    MediaBase::ByteWriter out(frame);
    writeZVAVFrame(out, header, fromHex(records), body);
    return frame;
}

/// A source that only describes what it is shown.
struct Describer : CStreamSource {
    // The SDP is made only if the frame was understood. Either failure gives the same word, so a
    // table entry does not say which step refused.
    std::string video(ByteView frame)
    {
        return initVideoInfo(StreamSvr::CMediaFrame::copyOf(frame)) == 0 && makeVideoSdp() == 0 ? media() : "refused";
    }

    std::string audio(ByteView frame)
    {
        // Marks channel 0 as the one being waited for, because init() is not called here to do so.
        m_pendingAudio = {0};
        // A result of 0 is not enough: the audio must also be complete, which it is not if the
        // frame belongs to another channel.
        const bool learnt = initAudioInfo(StreamSvr::CMediaFrame::copyOf(frame)) == 0 && m_audio.audioReady;
        return learnt && makeAudioSdp(0, 0) == 0 ? media() : "refused";
    }

    // Leaves out the session part, which the live source tests cover. It is called only after an
    // SDP was made, so an m= line is there to be found.
    std::string media() const { return m_sdp.getSdp().substr(m_sdp.getSdp().find("m=")); }
};

TEST(FrameInfoParser, ReadsVideoRecordsAndRefusesBrokenOnes)
{
    // Sizes in record 80 are in units of eight: 0x28 and 0x1e are 40 and 30, hence 320 by 240.
    // Record 82 holds them in full, low byte first, so 8007 is 0x0780 or 1920. The codec is not
    // always the byte itself: 08 gives 2 and 03 gives 1. A missing size or a record cut short
    // makes the whole frame unreadable.
    const std::pair<std::string, std::optional<std::tuple<int, int, int>>> cases[] = {
        {"80 00 28 1e  81 00 08 19", {{320, 240, 2}}},
        {"88 00000000000000  84 00 0006 8080  82 000000 8007 3804  81 00 03 19", {{1920, 1080, 1}}},
        {"80 00 28 1e  81 00 0c 19  91 00", {{320, 240, 12}}},
        // A key picture's value, and a grid of two cells, as our own recordings write them.
        {"80 00 28 1e  81 00 08 19  8b 05 0000  99 02 01 4001 f000 00" + std::string(64, '0') + "  88 00000000000000",
         {{320, 240, 2}}},
        {"81 00 02 19", std::nullopt},
        {"80 00 28 1e  81 00 02", std::nullopt},
        {"80 00 28 1e  81 00 02 19  84 00 0000", std::nullopt},
        {"80 00 28 1e  81 00 02 19  96 00 00 00", std::nullopt},
    };
    for (const auto& [records, expected] : cases) {
        const auto format = parseVideoInfo(frameOf({.type = ZVAVFrameType::IFrame}, records));
        ASSERT_EQ(format.has_value(), expected.has_value()) << records;
        if (format) {
            EXPECT_EQ(std::tuple(format->width, format->height, static_cast<int>(format->videoCodec)), *expected);
        }
    }
    const Bytes layered = frameOf({.type = ZVAVFrameType::IFrame, .subtype = 1}, cases[0].first);
    EXPECT_TRUE(parseVideoInfo(layered)->layeredFlag);
    // The same frame cut after 31 bytes is no longer whole and must be refused, not read past its
    // end.
    EXPECT_FALSE(parseVideoInfo(ByteView(layered).first(31)));
    EXPECT_FALSE(parseVideoInfo(frameOf({.type = ZVAVFrameType::Audio}, cases[0].first)));
}

TEST(FrameInfoParser, ReadsAudioRecordsAndRefusesBrokenOnes)
{
    // The last byte of record 83 selects the rate: 02 is 8000, 04 is 16000 and 08 is 44100, while
    // 0a is refused. Record 96 adds the number of channels and the index of this one. A count of
    // zero there falls back to a single channel with index 0, and a single byte left over at the
    // end is ignored.
    const std::pair<const char*, std::optional<std::tuple<int, int, int>>> cases[] = {
        {"83 01 0e 02", {{1, 0, 8000}}},
        {"83 01 0e 08  96 02 01 00  ff", {{2, 1, 44100}}},
        // The format with its bit rate.
        {"8c 08 01 1f 04 01 0000  88 00000000000000", {{1, 0, 16000}}},
        {"8c 08 02 21 08 00 0000  96 02 01 00", {{2, 1, 44100}}},
        {"83 01 0e 02  96 00 03 00", {{1, 0, 8000}}},
        {"83 01 0e 02  96 06 05 00", std::nullopt},
        {"83 01 0e 02  96 01", std::nullopt},
        {"83 01 0e 02  95 00000000000000", std::nullopt},
        {"83 01 0e 0a", std::nullopt},
        {"84 00 0000  83 01 0e 02", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [records, expected] : cases) {
        const auto info = parseAudioInfo(frameOf({.type = ZVAVFrameType::Audio}, records));
        ASSERT_EQ(info.has_value(), expected.has_value()) << records;
        if (info) {
            EXPECT_EQ(std::tuple(info->audioCount, info->channel.index, info->channel.sampleRate), *expected);
        }
    }
}

TEST(StreamSourceSdp, DescribesEachVideoCodec)
{
    // The profile is read from the three bytes behind the first byte of the H.264 parameter set,
    // so 67 42c01e gives 42C01E and a set with only two such bytes is refused. For MPEG-4 it is
    // the byte after 000001b0, where f5 is 245. The configuration may have 1023 bytes, the four of
    // the start code and 1019 more, but not 1024. H.265 needs all three parameter sets.
    const struct {
        const char* records;
        std::string body;
        const char* expected;
    } cases[] = {
        {"81 00 02 19", "00000001 6742c01e 00000001 68ce 000001 6588",
         "a=rtpmap:96 H264/90000\r\n"
         "a=fmtp:96 packetization-mode=1;profile-level-id=42C01E;sprop-parameter-sets=Z0LAHgA=,aM4=\r\na=recvonly"},
        {"81 00 02 19 94000000", "000001 6f53001e 000001 68ce", "96 H264-SVC/90000"},
        {"81 00 02 19 94000000", "000001 6742c01e 000001 68ce", "96 H264/90000"},
        {"81 00 0c 19", "000001 40010c 000001 42010101 000001 4401c1",
         "98 H265/90000\r\na=fmtp:98 profile-id=1;sprop-sps=QgEBAQ==;sprop-pps=RAHB;sprop_vps=QAEM\r\n"},
        {"81 00 0b 19", "80000001 1c112233 00000001 20aa",
         "96 SVAC/90000\r\na=fmtp:96 packetization-mode=1;profile-level-id=112233;sprop-parameter-sets=HBEiMw==,IKo="},
        {"81 00 01 19", "ff 000001b0f5 000001b509 000001b61020",
         "96 MP4V-ES/90000\r\na=fmtp:96 profile-level-id=245;config=000001B0F5000001B509\r\n"},
        {"81 00 05 0c", "ffd8",
         "m=video 0 RTP/AVP 26\r\na=control:trackID=0\r\na=framerate:12.000000\r\na=rtpmap:26 "
         "JPEG/90000\r\na=recvonly"},
        {"81 00 01 19", "000001b0" + std::string(2 * 1019, '1'), "config=000001B011"},
        {"81 00 01 19", "000001b0" + std::string(2 * 1020, '1'), "refused"},
        {"81 00 02 19", "000001 67" + std::string(2 * 800, '1') + "000001 68ce", "refused"},
        {"81 00 02 19", "000001 6742c0 000001 68ce", "refused"},
        {"81 00 0c 19", "000001 42010101 000001 4401c1", "refused"},
        {"81 00 09 19", "", "refused"},
    };
    for (const auto& [records, body, expected] : cases) {
        // The size record is the same for all cases and goes in front, because no video is
        // described without one.
        const Bytes frame = frameOf({.type = ZVAVFrameType::IFrame}, std::string("8000281e") + records, fromHex(body));
        EXPECT_THAT(Describer().video(frame), HasSubstr(expected)) << records << " " << body;
    }
}

TEST(StreamSourceSdp, TakesNoParameterSetFromTheFrameHeader)
{
    // On the wire this sequence number is 00 00 01 68, the start of a PPS.
    const Bytes frame = frameOf({.type = ZVAVFrameType::IFrame, .sequence = 0x68010000}, "8000281e 81000219",
                                fromHex("000001 6742c01e 000001 68ce 000001 6588"));
    // The second set must be the 68ce of the body. A search that began in the header would take
    // the sequence number for the start of a PPS.
    EXPECT_THAT(Describer().video(frame), HasSubstr("sprop-parameter-sets=Z0LAHg==,aM4=\r\n"));
}

TEST(StreamSourceSdp, DescribesEachAudioCodec)
{
    // 1210 is the AAC configuration for 44100 Hz stereo: object type 2, rate index 4 and two
    // channels, or 00010 0100 0010 000. The MPA clock stays at 90000 whatever the sample rate. In
    // the last case the record names channel index 1 while channel 0 is awaited, so nothing can be
    // described.
    const std::pair<const char*, const char*> cases[] = {
        {"83 01 0a 02", "m=audio 0 RTP/AVP 0\r\na=control:trackID=1\r\na=rtpmap:0 PCMU/8000\r\na=recvonly"},
        {"83 02 1a 08", "97 MPEG4-GENERIC/44100\r\na=fmtp:97 streamtype=5;profile-level-id=1;mode=AAC-hbr;"
                        "sizelength=13;indexlength=3;indexdeltalength=3;config=1210\r\n"},
        {"83 01 1a 05", "config=1588"},
        {"83 01 09 04", "6 DVI4/16000"},
        {"83 01 09 03", "5 DVI4/11025"},
        {"83 02 21 08", "a=rtpmap:14 MPA/90000\r\n"},
        {"83 02 10 04", "a=rtpmap:97 L16/16000/2\r\n"},
        {"83 01 00 02", "refused"},
        {"83 01 0e 02  96 02 01 00", "refused"},
    };
    for (const auto& [records, expected] : cases)
        EXPECT_THAT(Describer().audio(frameOf({.type = ZVAVFrameType::Audio}, records)), HasSubstr(expected));
    EXPECT_EQ(getAudioEncodeType("G.711A"), ZVAVAudioCodec::G711A);
    // Codec names are compared with regard to case, so a configuration must spell them exactly.
    EXPECT_FALSE(getAudioEncodeType("g.711a"));
}

} // namespace
} // namespace Zarvo::StreamApp
