#include "Conversion.h"
#include "streamconvertor/OutsideComponents.h"
#include "streamconvertor/components/ConvertorComponent.h"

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

/// Takes each input as one frame: a byte for its type and one for its codec, then the body.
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
        keys = {{"headerlen", 2},          {"framebodylen", m_frame.size() - 2},
                {"frametype", m_frame[0]}, {"encodetype", m_frame[1]},
                {"samplespersec", 8000},   {"channels", 1}};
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

} // namespace
} // namespace Zarvo::Test
