#include "streamparser/containers/RTPContainers.h"

#include "mediabase/Adts.h"
#include "mediabase/ByteReader.h"
#include "mediabase/H264Headers.h"
#include "mediabase/JpegMarkers.h"
#include "mediabase/NalFragments.h"
#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"
#include "streamparser/elementary/H264ESParser.h"
#include "streamparser/elementary/MPEG4ESParser.h"

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
};

/// From the frame header of a baseline picture. The walk over the segments begins at `pos` and leaves it where to go
/// on when there is more data.
std::optional<PictureSize> findJpegSize(ByteView data, size_t& pos)
{
    while (true) {
        pos = std::min(asText(data).find(char(JpegMarker::kPrefix), pos), data.size());
        ByteReader in(data.subspan(pos));
        const auto marker = uint8_t(in.be16());
        if (marker == JpegMarker::kSof0) {
            in.skip(3); // length, precision
            const int32_t height = in.be16();
            const int32_t width = in.be16();
            return in.ok() ? std::optional(PictureSize{width, height}) : std::nullopt;
        }
        if (marker != JpegMarker::kSoi && marker != JpegMarker::kEoi)
            in.skip(std::max<size_t>(ByteReader(in).be16(), sizeof(uint16_t))); // the length counts itself
        if (!in.ok())
            return std::nullopt;
        pos += in.position();
    }
}

/// The payloads are plain pieces of a JPEG file, without the headers of RFC 2435.
class CRTPVideoJpegContainer final : public CRTPMediaContainer {
    bool appendPayload(ByteView payload) override
    {
        buffer().append(payload);
        if (buffer().bytes().size() == payload.size())
            m_walked = 0;
        return true;
    }

    std::optional<RtpFrame> videoFrameEnd() override
    {
        const auto size = findJpegSize(buffer().bytes(), m_walked);
        auto frame = size ? takeFrame(FrameType::Video) : std::nullopt;
        if (frame) {
            frame->info.frameSubType = FrameSubType::Jpeg;
            frame->info.encodeType = EncodeType::Jpeg;
            frame->info.width = size->width;
            frame->info.height = size->height;
            frame->info.frameRate = settings.frameRate;
        }
        return frame;
    }

    size_t m_walked = 0; ///< Data without a frame header stays in the buffer, and is not walked again at each marker.
};

/// RFC 6416.
class CRTPVideoMpeg4Container final : public CRTPMediaContainer {
    std::optional<RtpFrame> videoFrameEnd() override
    {
        auto frame = takeNumberedFrame(FrameType::Video);
        if (frame)
            describeVideo(m_codec, frame->data, frame->info);
        return frame;
    }

    CMPEG4ESParser m_codec;
};

/// The single NAL unit packets and FU-A of RFC 6184. Aggregation packets are not split.
class CRTPVideoH264Container final : public CRTPMediaContainer {
    bool appendPayload(ByteView payload) override
    {
        ByteReader in(payload);
        const uint8_t indicator = in.u8();
        if (h264NalType(indicator) != H264Nal::kFuA)
            beginUnit(indicator);
        else if (const uint8_t header = in.u8(); header & kFuStart)
            beginUnit(h264FragmentedUnitHeader(indicator, header));
        buffer().append(in.rest());
        return in.ok();
    }

    void beginUnit(uint8_t nalHeader)
    {
        buffer().append(kLongStartCode);
        buffer().append({&nalHeader, 1});
        m_hasSlice |= H264Nal::isSlice(h264NalType(nalHeader));
    }

    void discardFrame() override
    {
        CRTPMediaContainer::discardFrame();
        m_hasSlice = false;
    }

    std::optional<RtpFrame> videoFrameEnd() override
    {
        // Some senders mark their parameter sets too. These travel with the next picture.
        auto frame = m_hasSlice ? takeNumberedFrame(FrameType::Video) : std::nullopt;
        if (frame) {
            describeVideo(m_codec, frame->data, frame->info);
            frame->info.timestamp = int32_t(elapsedTicks() / kMpegTicksPerMs);
            m_hasSlice = false;
        }
        return frame;
    }

    CH264ESParser m_codec;
    bool m_hasSlice = false;
};

/// One frame in each packet. AAC (RFC 3640, one access unit) leaves as ADTS.
class CRTPAudioContainer final : public CRTPMediaContainer {
public:
    explicit CRTPAudioContainer(EncodeType codec) : m_codec(codec) {}

private:
    bool appendPayload(ByteView payload) override
    {
        constexpr size_t kAuHeaderSectionSize = 4;

        if (m_codec != EncodeType::Aac)
            return CRTPMediaContainer::appendPayload(payload);
        const ByteView unit = payload.subspan(std::min(kAuHeaderSectionSize, payload.size()));
        if (unit.empty() || kAdtsHeaderSize + unit.size() > kMaxAdtsFrameSize)
            return false;
        const AacConfig config{.samplingFrequencyIndex =
                                   aacSamplingFrequencyIndex(settings.sampleRate).value_or(kAacIndexOf8000Hz),
                               .channelConfiguration = uint8_t(settings.channels)};
        buffer().append(makeAdtsHeader(config, unit.size()));
        buffer().append(unit);
        return true;
    }

    std::optional<RtpFrame> audioFrameEnd() override
    {
        auto frame = takeNumberedFrame(FrameType::Audio);
        if (frame) {
            frame->info.encodeType = m_codec;
            frame->info.sampleRate = settings.sampleRate;
            frame->info.channels = settings.channels;
            frame->info.ext96Values[0] = uint8_t(settings.channelCount);
            const int64_t ticks = elapsedTicks();
            frame->info.timestamp = settings.sampleRate > 0 ? int32_t(ticks * 1000 / settings.sampleRate) : 0;
        }
        return frame;
    }

    EncodeType m_codec;
};

class CRTPOthersContainer final : public CRTPMediaContainer {
    std::optional<RtpFrame> videoFrameEnd() override { return takeNumberedFrame(FrameType::Data); }
};

bool isAudioCodec(EncodeType type)
{
    using enum EncodeType;
    return (type >= Pcm8 && type <= Pcm16) || type == G711U || (type >= G723 && type <= Mp3) || type == Audio8Bit;
}

} // namespace

std::unique_ptr<CRTPMediaContainer> createRtpContainer(EncodeType type)
{
    if (type == EncodeType::Jpeg)
        return std::make_unique<CRTPVideoJpegContainer>();
    if (type == EncodeType::Mpeg4)
        return std::make_unique<CRTPVideoMpeg4Container>();
    if (isH264(type))
        return std::make_unique<CRTPVideoH264Container>();
    if (isAudioCodec(type))
        return std::make_unique<CRTPAudioContainer>(type);
    return std::make_unique<CRTPOthersContainer>();
}

} // namespace Zarvo::StreamParser
