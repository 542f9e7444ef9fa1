// zv-camera's recordings against ffmpeg, GStreamer and a client that is written out by hand.
#include "mediabase/ByteReader.h"
#include "mediabase/NalUnits.h"
#include "support/CameraProcess.h"
#include "support/RawRtspClient.h"

#include <gmock/gmock.h>

using namespace Zarvo;
using namespace Zarvo::Test;
using namespace testing;
using namespace std::string_literals;

namespace {

using Md5s = std::vector<std::string>;

class Playback : public testing::Test {
protected:
    // The options stand before -i and so apply to the input: -ss seeks in the stream. Passthrough
    // keeps ffmpeg from repeating or dropping pictures to hold a rate. The quotes keep the shell
    // from splitting the URL at an ampersand.
    Md5s ffmpegSees(const std::string& url, const std::string& options = "") const
    {
        return parseFrameMd5s(outputOf(kFfmpeg + "-rtsp_transport tcp " + options + " -i '" + url +
                                       "' -map 0:v -fps_mode passthrough -f framemd5 -"));
    }

    // Three seconds: 75 pictures at 25 a second, with a key picture at the start of each second.
    // The tests' offsets of 25 and 50 rest on this. The members below are built from clip, so it
    // must stay first.
    const ClipOptions clip{.video = {.frames = 75}, .alaw = readFile(toneFixture("alaw", 8000, 3))};
    const Md5s pictures = pictureMd5s(videoFixture(clip.video));
    const ClipCamera camera{clip};
};

TEST_F(Playback, FfmpegPlaysToTheEnd)
{
    EXPECT_EQ(ffmpegSees(camera.recordingUrl()), pictures);
}

TEST_F(Playback, FfmpegStartsWhereItSeeksTo)
{
    ClipOptions longer = clip;
    // 21 rounds of 3 seconds make 63 seconds. Second 61 is 20 full rounds and 1 second, which is
    // picture 25 of the last round.
    longer.loops = 21;
    camera.addRecording("long.zav", longer);
    EXPECT_EQ(ffmpegSees(camera.url() + "/long.zav", "-ss 61"), Md5s(pictures.begin() + 25, pictures.end()));
}

TEST_F(Playback, ASpanOfTimeRunsOverTheGapBetweenTwoFiles)
{
    ClipOptions later = clip;
    later.start.minute = 5;
    camera.addRecording("0.zav", later);
    Md5s expected(pictures.begin() + 50, pictures.end());
    // The span starts 2 seconds into the first file, at picture 50. The second file starts at
    // 10:05:00, and the end time counts as a whole second, so 25 of its pictures belong to the
    // span.
    expected.insert(expected.end(), pictures.begin(), pictures.begin() + 25);
    EXPECT_EQ(ffmpegSees(camera.url() + "/cam/playback?channel=1&subtype=0&starttime=2024_05_17_10_00_02" +
                         "&endtime=2024_05_17_10_05_00"),
              expected);
}

/// The stream up to the end of its last slice. Where GStreamer stops, at the end of the range, a picture's parameter
/// sets may have come without its slices.
ByteView upToTheLastPicture(ByteView stream)
{
    // Stays 0 when there is no slice, and the result is then empty. The view returned points into
    // the caller's stream.
    size_t end = 0;
    MediaBase::NalReader units(stream);
    while (const auto unit = units.next()) {
        // Types 1 and 5 are the slices of ordinary and of IDR pictures. Parameter sets have other
        // types and don't move the end.
        if (const uint8_t type = MediaBase::h264NalType(unit->front()); type == 1 || type == 5)
            end = static_cast<size_t>(unit->data() + unit->size() - stream.data());
    }
    return stream.first(end);
}

TEST_F(Playback, GStreamerPlaysTheAnnouncedRange)
{
    const Zarvo::Test::TempDir folder;
    run("gst-launch-1.0 -q rtspsrc protocols=tcp latency=0 location=" + camera.recordingUrl() +
        " ! rtph264depay ! video/x-h264,stream-format=byte-stream ! filesink buffer-mode=unbuffered location=" +
        folder.file("out.h264"));
    // The range ends with the last picture, where GStreamer stops.
    const Bytes played = readFile(folder.file("out.h264"));
    EXPECT_EQ(pictureMd5s(folder.write("pictures.h264", upToTheLastPicture(played))), pictures);
}

/// The pictures that come until every track has said goodbye. Nothing once the connection has closed.
std::optional<int> picturesUntilTheEnd(RawRtspClient& client, int tracks)
{
    int pictures = 0;
    // Runs until the goodbyes are counted or the connection closes, so tracks must be the number
    // that was set up.
    for (int byes = 0; byes < tracks;) {
        const auto packet = client.nextPacket();
        if (!packet)
            return std::nullopt;
        // Odd channels carry RTCP, where the goodbye gives its reason as text. On channel 0 the
        // marker bit closes a picture, so a picture in several packets counts once.
        if (packet->channel % 2 == 1)
            byes += asText(packet->data).find("End of Stream") != std::string_view::npos;
        else if (packet->channel == 0)
            pictures += (packet->data.at(1) & 0x80) != 0;
    }
    return pictures;
}

TEST_F(Playback, TheSessionOutlivesTheEndOfItsStream)
{
    RawRtspClient client(camera.port());
    client.play(camera.recordingUrl(), "RTP/AVP/TCP", {0, 1});
    // A closed connection gives no value, which equals no number, so it fails this check as well.
    EXPECT_EQ(picturesUntilTheEnd(client, 2), pictures.size());
    // RFC 2326: until its TEARDOWN, or its timeout, a session may still be paused and played again from anywhere.
    EXPECT_EQ(client.ask("GET_PARAMETER", camera.recordingUrl()).status, 200);
    EXPECT_EQ(client.ask("PAUSE", camera.recordingUrl()).status, 200);
    ASSERT_EQ(client.ask("PLAY", camera.recordingUrl(), "Range: npt=1-\r\n").status, 200);
    // Playing from second 1 leaves out the first 25 of the 75 pictures.
    EXPECT_EQ(picturesUntilTheEnd(client, 2), pictures.size() - 25);
    EXPECT_EQ(client.ask("TEARDOWN", camera.recordingUrl()).status, 200);

    // GStreamer pauses a stream that has ended, and waits for the answer, before it lets go of it.
    const ProcessResult gstreamer = runGStreamer(buildPath("tests/gst-rtsp-viewer") +
                                                 " 'rtspsrc name=src protocols=tcp location=" + camera.recordingUrl() +
                                                 " ! application/x-rtp,media=video ! rtph264depay ! fakesink'");
    EXPECT_EQ(gstreamer.exitCode, 0);
    EXPECT_THAT(gstreamer.out, HasSubstr("Got EOS"));
    EXPECT_THAT(gstreamer.out, HasSubstr("Paused"));
    EXPECT_THAT(gstreamer.out + gstreamer.err, Not(ContainsRegex("ERROR|WARNING")));
}

TEST_F(Playback, OnlyIntraOrAnotherScaleLeavesOutThePicturesBetweenKeyFrames)
{
    // Scale 1.0 is normal speed and must change nothing; the other scale and the intra header
    // leave just the key pictures.
    for (const auto& [header, keyFramesOnly] :
         {std::pair("", false), std::pair("Scale: 1.0\r\n", false), std::pair("Scale: 2\r\n", true),
          std::pair("Frames: intra\r\n", true)}) {
        SCOPED_TRACE(header);
        RawRtspClient client(camera.port());
        client.ask("DESCRIBE", camera.recordingUrl());
        client.ask("SETUP", camera.recordingUrl() + "/trackID=0", "Transport: RTP/AVP/TCP;unicast\r\n");
        ASSERT_EQ(client.ask("PLAY", camera.recordingUrl(), header).status, 200);
        bool between = false;
        for (int pictures = 0; pictures < 3;) { // The recording has three key pictures.
            const RawPacket packet = client.nextPacket().value();
            if (packet.channel != 0)
                continue;
            // Type 1 is a slice of a picture that is not a key picture. One such packet settles
            // the answer for the whole run.
            between = between || rtpH264NalType(packet.data) == 1;
            pictures += (packet.data.at(1) & 0x80) != 0;
        }
        EXPECT_EQ(between, !keyFramesOnly);
    }
}

TEST_F(Playback, ARangeThatTheRecordingDoesNotHoldIsInvalidAndMayBeAskedAgain)
{
    RawRtspClient client(camera.port());
    client.ask("DESCRIBE", camera.recordingUrl());
    client.ask("SETUP", camera.recordingUrl() + "/trackID=0", "Transport: RTP/AVP/TCP;unicast\r\n");
    // The first range starts beyond the 3 seconds of the recording, and the second ends before it
    // starts. Both get 457, Invalid Range, and no packets.
    for (const std::string range : {"npt=100-", "npt=2-1"}) {
        EXPECT_EQ(client.ask("PLAY", camera.recordingUrl(), "Range: " + range + "\r\n").status, 457) << range;
        EXPECT_EQ(client.packetsWaiting(), 0U);
    }
    // Goes through the same session, which the refusals must have left usable.
    ASSERT_EQ(client.ask("PLAY", camera.recordingUrl(), "Range: npt=0-\r\n").status, 200);
    EXPECT_EQ(countRtpGaps(client, 10), 0);
}

TEST_F(Playback, APlayFromTheEndOfTheStatedRangePlaysTheLastSecondAndSaysGoodbye)
{
    // The last picture's time counts second 2, and it ends at 3, where the range ends and ffmpeg's -ss 3 asks.
    const std::string url = camera.recordingUrl();
    RawRtspClient client(camera.port());
    EXPECT_THAT(client.ask("DESCRIBE", url).text, HasSubstr("a=range:npt=0-3.000000\r\n"));
    client.ask("SETUP", url + "/trackID=0", "Transport: RTP/AVP/TCP;unicast\r\n");
    client.ask("SETUP", url + "/trackID=1", "Transport: RTP/AVP/TCP;unicast\r\n");
    // The start equals the end of the range. The reply moves it back to 2, so the last 25 of the
    // 75 pictures are played.
    const RawMessage reply = client.ask("PLAY", url, "Range: npt=3.000-\r\n");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Range"), "npt=2.000000-3.000000");
    EXPECT_EQ(picturesUntilTheEnd(client, 2), pictures.size() - 50);
    EXPECT_EQ(client.ask("TEARDOWN", url).status, 200);
}

TEST_F(Playback, WhatIsNotThereIsNotFound)
{
    const Zarvo::Test::TempDir elsewhere;
    // A real recording outside the camera's folder, so the 404 for the climbing path can't come
    // from a missing file.
    const std::string outside = elsewhere.write("b.zav", joined(zvavFrames()));
    // In turn: a name that isn't there, a path that climbs out of the folder, an unknown token,
    // encryption on a camera without a key, and an hour with no recording.
    for (const std::string& path : {"/b.zav"s, "/../../../../.." + outside, "/cam/playback?token=2"s,
                                    "/a.zav&encrypt=1"s, "/cam/playback?channel=1&starttime=2024_05_17_11_00_00"s})
        EXPECT_EQ(RawRtspClient(camera.port()).ask("DESCRIBE", camera.url() + path).status, 404) << path;
}

/// ONVIF Streaming Specification, section 6.3.
struct ReplayExtension {
    // NTP time, counted from 1900.
    uint32_t seconds = 0;
    // Bit 0x40 marks the last picture and ends the reading in replay.
    int flags = 0;
    // One byte on the wire, so it matches the CSeq of the PLAY request while that stays below 256.
    int cseq = 0;
};

/// That of each picture, up to the one that is marked as the last.
std::vector<ReplayExtension> replay(RawRtspClient& client)
{
    std::vector<ReplayExtension> all;
    // The last picture's flag is seen in its first packet, so the loop goes on until that
    // picture's marker has come too. Otherwise its remaining packets would be read by the next
    // call.
    for (bool pictureEnded = true; all.empty() || !pictureEnded || !(all.back().flags & 0x40);) {
        const RawPacket packet = client.nextPacket().value();
        // The exchange stores whether this packet ends a picture and returns whether the one
        // before did, which lets through the first packet of each picture. The channel is tested
        // first so that other tracks don't touch the flag.
        if (packet.channel != 0 || !std::exchange(pictureEnded, packet.data.at(1) & 0x80))
            continue;
        EXPECT_TRUE(packet.data[0] & 0x10);
        // Skips the 12 bytes of the fixed RTP header. The extension's first word holds its
        // identifier and its length, 3 words.
        MediaBase::ByteReader in(ByteView(packet.data).subspan(12));
        EXPECT_EQ(in.be32(), 0xABAC0003);
        const uint32_t seconds = in.be32();
        // The fraction of the second, which the tests don't compare.
        in.skip(4);
        // Values in braces are evaluated from left to right, so the flags byte is read before the
        // CSeq byte.
        all.push_back({seconds, in.u8(), in.u8()});
    }
    return all;
}

TEST(OnvifReplay, CarriesItsExtensionAndPlaysAgainAfterTheEnd)
{
    // The Range below is in UTC, while the recording's start is a plain time of day. The zone is
    // set before the camera is made so that the two agree.
    setenv("TZ", "UTC", 1);
    const ClipCamera camera;
    const std::string url = camera.url() + "/cam/playback?token=1";
    RawRtspClient client(camera.port());
    EXPECT_THAT(client.ask("DESCRIBE", url).text, HasSubstr("a=x-onvif-track:VIDEO001"));
    client.ask("SETUP", url + "/trackID=0", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");

    // 1715940000 is 2024-05-17 10:00:00 UTC in Unix time, and 2208988800 is the number of seconds
    // from 1900 to 1970. The sum still fits 32 bits.
    constexpr uint32_t kNtpOfStart = 1715940000U + 2208988800U;
    for (const uint32_t second : {0, 1}) {
        const auto reply = client.ask(
            "PLAY", url, "Require: onvif-replay\r\nRange: clock=20240517T10000" + std::to_string(second) + "Z-\r\n");
        ASSERT_EQ(reply.status, 200);
        const auto seen = replay(client);
        // The clip has 50 pictures. Starting a second later leaves 25, and the second round also
        // shows that the session plays again after its end.
        ASSERT_EQ(seen.size(), 50 - 25 * second);
        // The first picture carries the time that was asked for and the CSeq of this round's PLAY,
        // by which a client tells its packets from those of the round before.
        EXPECT_THAT(seen.front(), FieldsAre(kNtpOfStart + second, 0xA0, std::stoi(reply.header("CSeq"))));
        EXPECT_EQ(seen[1].flags, 0);
        EXPECT_THAT(seen.back(), FieldsAre(kNtpOfStart + 1, 0x40, seen.front().cseq));
    }
}

TEST(EncryptedRtp, CarriesTheSsrcThatItsKeysWereMadeFor)
{
    const ClipCamera camera({}, "the key");
    for (const std::string& url : {camera.streamUrl(), camera.recordingUrl()}) {
        RawRtspClient client(camera.port());
        client.ask("DESCRIBE", url);
        const std::string transport =
            client.ask("SETUP", url + "/trackID=0", "Transport: ZV/RTP/TCP;unicast\r\n").header("Transport");
        client.ask("PLAY", url);
        // Bytes 8 to 11 of the RTP header are the SSRC. The Transport header gives it in hex, and
        // stoul stops at the first character that isn't a hex digit.
        EXPECT_EQ(MediaBase::ByteReader(ByteView(client.nextPacket().value().data).subspan(8)).be32(),
                  std::stoul(transport.substr(transport.find("ssrc=") + 5), nullptr, 16));
    }
}

TEST(EncryptedRtp, IsRefusedInAStandardPayloadFormat)
{
    const ClipCamera camera({}, "the key");
    for (const std::string& url : {camera.streamUrl(), camera.recordingUrl()}) {
        // ffmpeg asks for plain RTP/AVP over either transport. SETUP has to refuse it with 461,
        // for the live stream as for the recording.
        for (const std::string transport : {"tcp", "udp"}) {
            const ProcessResult ffmpeg =
                run(kFfmpeg + "-rtsp_transport " + transport + " -i '" + url + "' -frames:v 1 -f null -");
            EXPECT_NE(ffmpeg.exitCode, 0);
            EXPECT_THAT(ffmpeg.err, HasSubstr("461 Unsupported transport")) << url << " " << transport;
        }
    }
}

} // namespace
