#include "Conversion.h"
#include "mediabase/MpegAudio.h"
#include "streamconvertor/OutsideComponents.h"
#include "streamconvertor/components/ConvertorComponent.h"

#include <filesystem>

namespace Zarvo::Test {
namespace {

TEST(StreamToStream, HandsOutDecryptedZvavFramesOnce)
{
    const auto converter = converterTo<IStreamToStream>("zav");
    converter->setExtInfo("encryptkey_aes", asBytes(kKey));
    EXPECT_EQ(feed(converter, joined(zvavFrames({.alaw = toneFromSecondOne(), .key = copyOf(asBytes(kKey))}))), kOk);

    DataPtr output;
    ASSERT_TRUE(converter->getOutput(output));
    ByteView rest = output->bytes();
    for (const Bytes& clear : zvavFrames({.alaw = toneFromSecondOne()})) {
        const MediaBase::ZVAVFrame expected = MediaBase::parseZVAVFrame(clear).value();
        const MediaBase::ZVAVFrame frame = MediaBase::parseZVAVFrame(rest).value();
        EXPECT_EQ(frame.header.type, expected.header.type);
        EXPECT_EQ(frame.header.dateTime, expected.header.dateTime);
        EXPECT_EQ(asText(frame.body), asText(expected.body));
        rest = rest.subspan(frame.header.totalLength);
    }
    EXPECT_TRUE(rest.empty());
    EXPECT_FALSE(converter->getOutput(output));
}

TEST(StreamToStream, DoesNothingWithoutAConversion)
{
    for (const char* destination : {"mp4", "ts_new"}) {
        const auto converter = converterTo<IStreamToStream>(destination);
        EXPECT_FALSE(converter->inputData(noise(10)));
        EXPECT_FALSE(converter->appendData(noise(10)));
        EXPECT_FALSE(converter->setRtpParam("package_rtp_ssrc", 1));
    }
}

/// Takes each input as one frame: a byte for its type and one for its codec, then the body. Its rate is 8 kHz, or that
/// of the MPEG audio header that the body begins with.
class OneFrameParser : public TConvertorComponent<IStreamParser> {
    bool inputData(ByteView data) override
    {
        m_frame = data;
        return true;
    }

    bool getFrame(OptionMap& keys, DataPtr& frame) override
    {
        if (m_frame.empty())
            return false;
        const auto mpegAudio = MediaBase::parseMpegAudioHeader(m_frame.subspan(2));
        keys = {{"headerlen", 2},
                {"framebodylen", m_frame.size() - 2},
                {"frametype", m_frame[0]},
                {"encodetype", m_frame[1]},
                {"samplespersec", mpegAudio ? mpegAudio->sampleRate : 8000},
                {"channels", 1}};
        frame = std::make_shared<CStreamConvertorDataImpl>(std::exchange(m_frame, {}));
        return true;
    }

    ByteView m_frame;
};

/// Writes the codec's number, then the frame.
class TaggingPacker : public TConvertorComponent<IStreamPackage> {
    bool packFrame(ByteView frame, const OptionMap& keys, Memory::CPacket& out) override
    {
        out.setUsedSize(0);
        out.append(Bytes{uint8_t(keys.at("encodetype"))});
        return out.append(frame) == frame.size();
    }
};

template <class Interface, class Implementation>
struct Provided : Interface::IFactory {
    Provided() { this->registerInterface(Interface::kInterfaceName); }
    ~Provided() override { this->unregisterInterface(Interface::kInterfaceName); }
    Component::ClassID classId() const override { return Component::kLocalClass; }
    Interface* create(std::string_view) override { return new Implementation; }
};

TEST(StreamToStream, RunsTheApplicationsComponentsAndGivesThemMpegAudio)
{
    const Provided<IStreamParser, OneFrameParser> parser;
    const Provided<IStreamPackage, TaggingPacker> packer;
    const auto converter = converterTo<IStreamToStream>("PS_NEW");
    const auto convert = [&](const std::string& header, ByteView body) {
        Memory::CPacket out(10'000);
        EXPECT_TRUE(converter->appendData(fromHex(header)) && converter->appendData(body) &&
                    converter->convertBuffered(out));
        return copyOf(out.view());
    };

    EXPECT_EQ(convert("49 02", fromHex("aabb")), fromHex("02 aabb"));
    EXPECT_EQ(convert("41 21", fromHex("ccdd")), fromHex("21 ccdd"));
    // The samples that the encoder would delay the sound by are left out: its first frame waits for a third input.
    EXPECT_EQ(convert("41 1c", Bytes(320, 0xD5)), Bytes());
    EXPECT_EQ(convert("41 1c", Bytes(320, 0xD5)), Bytes());
    const Bytes mpegAudio = convert("41 1c", Bytes(320, 0xD5));
    ASSERT_EQ(mpegAudio.size(), 1 + 288);
    EXPECT_TRUE(startsWith(mpegAudio, "\x26\xff\xf5"));
    EXPECT_FALSE(converter->inputData(noise(10)));

    // The encoder's last frame, which no later sound completes, comes at the end of the input.
    EXPECT_EQ(convert("41 1c", Bytes(320, 0xD5)), Bytes());
    ASSERT_TRUE(converter->inputEnd());
    Memory::CPacket out(10'000);
    ASSERT_TRUE(converter->convertBuffered(out));
    ASSERT_EQ(out.view().size(), 1 + 288);
    Bytes sound = copyOf(ByteView(mpegAudio).subspan(1));
    append(sound, out.view().subspan(1));
    const TempDir dir;
    EXPECT_EQ(samplesOf(dir.write("sound.mp2", sound)).size(), 2 * 1152);
}

/// Writes the codec's number and the rate in kHz, then the frame.
class RateTaggingPacker : public TConvertorComponent<IStreamPackage> {
    bool packFrame(ByteView frame, const OptionMap& keys, Memory::CPacket& out) override
    {
        out.setUsedSize(0);
        out.append(Bytes{uint8_t(keys.at("encodetype")), uint8_t(keys.at("samplespersec") / 1000)});
        return out.append(frame) == frame.size();
    }
};

// Layer III, which the frame keys name apart from the other layers, goes on as MPEG audio at the rate it has, as the
// other layers do: not as though it had been encoded anew at 16 kHz.
TEST(StreamToStream, GivesTheApplicationsComponentsLayerThreeAsItIsAtItsOwnRate)
{
    const Provided<IStreamParser, OneFrameParser> parser;
    const Provided<IStreamPackage, RateTaggingPacker> packer;
    const auto converter = converterTo<IStreamToStream>("PS_NEW");
    const Bytes mp3 = readFile(
        fixture("-f lavfi -i sine=f=440:r=24000:d=1 -c:a libmp3lame -write_xing 0 -id3v2_version 0 -f mp3", "mp3"));
    const auto header = MediaBase::parseMpegAudioHeader(mp3);
    ASSERT_TRUE(header.has_value());
    const ByteView frame = ByteView(mp3).first(header->frameSize);

    Memory::CPacket out(10'000);
    ASSERT_TRUE(converter->appendData(fromHex("41 28")) && converter->appendData(frame) &&
                converter->convertBuffered(out));
    EXPECT_EQ(copyOf(out.view()), joined({fromHex("26 18"), copyOf(frame)}));
}

/// Keeps the frames alone, so that the output is a bare stream of what the converter packs.
class BarePacker : public TConvertorComponent<IStreamPackage> {
    bool packFrame(ByteView frame, const OptionMap&, Memory::CPacket& out) override
    {
        out.setUsedSize(0);
        return out.append(frame) == frame.size();
    }
};

// Nothing in these streams says where the sound ends within its last frame of 72 ms: it ends at the frame's border
// nearest to the source's end. A last frame that is nearly empty, filled out with silence, would make the sound 70 ms
// too long; one that is left out when nearly full, 70 ms too short. Nor does anything say when the sound starts: the
// tone that sets in after a second is heard then, not 30 ms later by the encoder's delay.
TEST(StreamToStream, MpegAudioOfTheApplicationsComponentsLastsAsLongAsTheSoundInBothPlayers)
{
    const Provided<IStreamParser, OneFrameParser> parser;
    const Provided<IStreamPackage, BarePacker> packer;
    Bytes alaw(8000, 0xD5);
    append(alaw, readFile(toneFixture("alaw", 8000, 2)));
    // At 16 kHz their last frames hold 32, 570, 896 and 1140 of 1152 samples.
    for (const size_t samples : {15568, 15837, 16000, 16122}) {
        const auto converter = converterTo<IStreamToStream>("PS_NEW");
        Bytes sound;
        const auto take = [&] {
            Memory::CPacket out(10'000);
            out.setUsedSize(0); // Stays so when nothing is packed.
            ASSERT_TRUE(converter->convertBuffered(out));
            append(sound, out.view());
        };
        for (size_t at = 0; at < samples; at += 320) {
            ASSERT_TRUE(converter->appendData(fromHex("41 1c")));
            ASSERT_TRUE(converter->appendData(ByteView(alaw).subspan(at, std::min<size_t>(320, samples - at))));
            take();
        }
        ASSERT_TRUE(converter->inputEnd());
        take();

        const TempDir dir;
        const std::string path = dir.write("sound.mp2", sound);
        const double source = double(samples) / 8000;
        double probed = 0;
        for (const double count : probedNumbers(path, "-show_entries frame=nb_samples"))
            probed += count / 16000;
        EXPECT_NEAR(probed, source, 0.04) << samples;
        EXPECT_NEAR(loudSpanOf(samplesOf(path), 16000).first, 1, 0.005) << samples << " in ffmpeg";
        outputOf("gst-launch-1.0 -q filesrc location=" + path +
                 " ! decodebin ! audioconvert ! audio/x-raw,format=S16LE,channels=1,rate=16000 ! filesink location=" +
                 dir.file("decoded"));
        EXPECT_NEAR(double(std::filesystem::file_size(dir.file("decoded"))) / (2 * 16000), source, 0.04) << samples;
        const Bytes decoded = readFile(dir.file("decoded"));
        std::vector<int16_t> played(decoded.size() / 2);
        std::ranges::copy(decoded, reinterpret_cast<uint8_t*>(played.data()));
        EXPECT_NEAR(loudSpanOf(played, 16000).first, 1, 0.005) << samples << " in GStreamer";
    }
}

} // namespace
} // namespace Zarvo::Test
