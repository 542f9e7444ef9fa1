/*
 * Checks what CSdpHelper tells about the media in a session description: codec, sample rate,
 * channels and decoder configuration. The fixture ties the helper to a CSdpParser once, and the
 * tests then attach new text to that parser, so the helper answers from what the parser holds at
 * the time of the call. The methods that decode a configuration write into the caller's buffer and
 * return the number of bytes, or 0 if it is too small.
 */
#include "streamsvr/protocol/SdpHelper.h"
#include "support/Files.h"

#include <gtest/gtest.h>

using namespace Zarvo;
using namespace Zarvo::StreamSvr;
using Zarvo::Test::fromHex;

class SdpHelper : public testing::Test {
protected:
    SdpHelper() { helper.setParser(&parser); }

    // The helper works through a pointer to the parser, which is declared first and so outlives
    // it.
    CSdpParser parser;
    CSdpHelper helper;
};

TEST_F(SdpHelper, FindsCodecRateAndChannels)
{
    using enum EncodeType;
    using Answer = std::tuple<std::optional<EncodeType>, int, int, int>;
    // An answer holds the encode type, frame codec, sample rate and channels. No type at all
    // differs from Unknown, where the helper does return an encoding. For AAC without a rate in
    // the rtpmap, the config decides: 1190 begins with the bits 00010 0011 0010, which are object
    // type 2, rate index 3 for 48000, and 2 channels. The three digits 119 yield nothing, and 8000
    // and 1 remain.
    const std::pair<std::string, Answer> cases[] = {
        {"video 0 RTP/AVP 96\na=rtpmap:96 h264/90000", {H264, 2, 90000, 1}},
        {"video 0 RTP/AVP 96\na=rtpmap:96 H264-SVC", {H264Svc, 2, 90000, 1}},
        {"video 0 RTP/AVP 96\na=rtpmap:96 VP8/90000", {Unknown, 0, 90000, 1}},
        {"video 0 RTP/AVP 26", {Jpeg, 5, 90000, 1}},
        {"video 0 RTP/AVP 98", {H265, 12, 90000, 1}},
        {"video 0 RTP/AVP 96", {std::nullopt, 0, 8000, 1}},
        {"audio 0 RTP/AVP 8", {OtherAudio, 14, 8000, 1}},
        {"audio 0 RTP/AVP 14", {MpegAudio, 31, 90000, 1}},
        {"audio 0 RTP/AVP 4", {OtherAudio, 25, 8000, 1}},
        {"audio 0 RTP/AVP 97\na=rtpmap:97 G723.1/8000", {OtherAudio, 25, 8000, 1}},
        // The kit's own codecs, by their names on a dynamic type, and on the static types that servers gave them.
        {"audio 0 RTP/AVP 97\na=rtpmap:97 MS_ADPCM/8000", {OtherAudio, 13, 8000, 1}},
        {"audio 0 RTP/AVP 5\na=rtpmap:5 MS_ADPCM/8000", {OtherAudio, 13, 8000, 1}},
        {"audio 0 RTP/AVP 97\na=rtpmap:97 PCM8_VWIS/8000", {OtherAudio, 12, 8000, 1}},
        {"audio 0 RTP/AVP 0\na=rtpmap:0 PCM8_VWIS/8000", {OtherAudio, 12, 8000, 1}},
        {"audio 0 RTP/AVP 97\na=rtpmap:97 L16/16000/2", {L16, 16, 16000, 2}},
        {"audio 0 RTP/AVP 97\na=rtpmap:97 g726-24/8000", {OtherAudio, 29, 8000, 1}},
        {"audio 0 RTP/AVP 97\na=rtpmap:97 opus/48000/2", {OtherAudio, 10, 48000, 2}},
        // AMR is read apart only in octet-aligned packets; the older name stands for frames as they are.
        {"audio 0 RTP/AVP 97\na=rtpmap:97 AMR/8000\na=fmtp:97 octet-align=1", {Amr, 15, 8000, 1}},
        {"audio 0 RTP/AVP 97\na=rtpmap:97 AMR/8000", {OtherAudio, 15, 8000, 1}},
        {"audio 0 RTP/AVP 97\na=rtpmap:97 AMR-NB/8000", {OtherAudio, 15, 8000, 1}},
        {"audio 0 RTP/AVP 97\na=rtpmap:97 mpeg4-generic\na=fmtp:97 config=1190;mode=AAC-hbr", {Aac, 26, 48000, 2}},
        {"audio 0 RTP/AVP 97\na=rtpmap:97 MPEG4-GENERIC\na=fmtp:97 config=121056E500", {Aac, 26, 44100, 2}},
        {"audio 0 RTP/AVP 97\na=rtpmap:97 MPEG4-GENERIC\na=fmtp:97 config=119", {Aac, 26, 8000, 1}},
        {"application 0 RTP/AVP 100\na=rtpmap:100 stream-assist-frame/90000", {AssistFrame, 0, 90000, 1}},
        {"application 0 RTP/AVP 107\na=rtpmap:107 metadata", {ApplicationData, 0, 90000, 1}},
        {"text 0 RTP/AVP 0", {std::nullopt, 0, 8000, 1}},
    };
    for (const auto& [media, answer] : cases) {
        parser.attach("m=" + media);
        const auto encoding = helper.getEncodeType(0);
        EXPECT_EQ(Answer(encoding ? std::optional(encoding->encodeType) : std::nullopt,
                         encoding ? encoding->frameCodec : 0, helper.getSample(0), helper.getAudioToneNum(0)),
                  answer)
            << media;
    }
}

TEST_F(SdpHelper, GivesEachAacMediaItsOwnConfigOrElseTheFirst)
{
    const std::string aac = "m=audio 0 RTP/AVP 97\na=rtpmap:97 MPEG4-GENERIC/48000\n";
    // 1190 stands for 2 channels and 1188 for 1. The third media has no config and gets the 2 of
    // the first, not the 1 of its neighbour.
    parser.attach(aac + "a=fmtp:97 config=1190\n" + aac + "a=fmtp:97 config=1188\n" + aac);
    EXPECT_EQ(helper.countMediaOfType(SdpMediaType::Audio), 3);
    EXPECT_EQ((std::vector{helper.getAudioToneNum(0), helper.getAudioToneNum(1), helper.getAudioToneNum(2)}),
              (std::vector{2, 1, 2}));
}

TEST_F(SdpHelper, WritesParameterSetsBehindStartCodesIfTheyFit)
{
    parser.attach("m=video 0 RTP/AVP 96\na=fmtp:96 sprop-parameter-sets=Z0IAHg==,BgU=,aM48gA==,;profile-level-id=42");
    // Three start codes of 4 bytes and sets of 4, 2 and 4 bytes make 22. The empty entry in the
    // list adds nothing.
    Bytes buffer(22);
    H264ParameterSets sets;
    EXPECT_EQ(helper.getSpropParameterSets(MutableByteView(buffer).first(21), sets), 0);
    EXPECT_TRUE(sets.sps.empty());

    EXPECT_EQ(helper.getSpropParameterSets(buffer, sets), 22);
    EXPECT_EQ(buffer, fromHex("00000001 6742001e 00000001 0605 00000001 68ce3c80"));
    // Both sets are views into the buffer and depend on its storage. The entry 0605 is written but
    // belongs to neither, so pps begins at 4 + 4 + 4 + 2 + 4 = 18.
    EXPECT_EQ(std::pair(sets.sps.data() - buffer.data(), sets.sps.size()), std::pair(4L, 4UL));
    EXPECT_EQ(std::pair(sets.pps.data() - buffer.data(), sets.pps.size()), std::pair(18L, 4UL));
}

TEST_F(SdpHelper, DecodesTheMpeg4ConfigIfItFits)
{
    // The audio config comes first but is passed over. The video config has 11 digits, and the
    // last, being half a byte, is dropped, which leaves 5 bytes.
    parser.attach(
        "m=audio 0 RTP/AVP 97\na=fmtp:97 config=1190\nm=video 0 RTP/AVP 96\na=fmtp:96 config=000001B0fa1;x=1");
    Bytes buffer(5);
    Mpeg4Config out;
    EXPECT_EQ(helper.getMpeg4Config(MutableByteView(buffer).first(4), out), 0);
    EXPECT_EQ(helper.getMpeg4Config(buffer, out), 5);
    EXPECT_EQ(copyOf(out.config), fromHex("000001b0fa"));

    helper.setParser(nullptr);
    EXPECT_EQ(helper.getMpeg4Config(buffer, out), 0);
    EXPECT_EQ(helper.getMediaDirection(0), SdpDirection::NoMedia);
}
