#include "zvplay/decode/Codec.h"
#include "zvplay/source/FileSource.h"

#include <deque>

namespace Zarvo::Play {

using StreamParser::FrameType;

namespace {

constexpr AVRational kMillisecond = {1, 1000};

/// Tracks are stored in runs of up to a second or so. This bounds the search for a track that has ended.
constexpr size_t kMostFramesAhead = 256;

/// Keeps the sums of times that a damaged file claims from overflowing.
constexpr int64_t kLongestTime = int64_t{1} << 36;

Milliseconds timeOf(int64_t ticks, const AVStream& stream)
{
    return Milliseconds(std::clamp<int64_t>(av_rescale_q(ticks, stream.time_base, kMillisecond), 0, kLongestTime));
}

/// The first playable video track and sound track of an MP4 or QuickTime file.
class Mp4File final : public FileSource {
public:
    bool open(const std::string& path)
    {
        // With the reader and the protocol named, neither the path nor the content can lead anywhere else.
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        AVFormatContext* context = nullptr;
        const int result =
            avformat_open_input(&context, ("file:" + path).c_str(), av_find_input_format("mp4"), &options);
        av_dict_free(&options);
        if (result < 0)
            return false;
        m_context.reset(context);

        addTrack(AVMEDIA_TYPE_VIDEO, FrameType::Video);
        addTrack(AVMEDIA_TYPE_AUDIO, FrameType::Audio);
        m_summary.indexed = true;
        return earliestTrack() != nullptr;
    }

    std::optional<Frame> read() override
    {
        Track* track = earliestTrack();
        if (!track)
            return std::nullopt;
        Frame frame = std::move(track->ahead.front());
        track->ahead.pop_front();
        return frame;
    }

    bool seek(Milliseconds time) override
    {
        const AVStream& stream = *m_tracks.front().stream;
        const int64_t ticks = av_rescale_q(time.count(), kMillisecond, stream.time_base);
        // The second try is for a time before the first key picture.
        if (av_seek_frame(m_context.get(), stream.index, ticks, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(m_context.get(), stream.index, ticks, 0) < 0)
            return false;
        for (Track& track : m_tracks)
            track.ahead.clear();
        m_shownFrom = time;
        return true;
    }

private:
    struct Track {
        const AVStream* stream = nullptr;
        Format format;
        std::deque<Frame> ahead;
    };

    void addTrack(AVMediaType mediaType, FrameType type)
    {
        for (const AVStream* stream : std::span(m_context->streams, m_context->nb_streams)) {
            const AVCodecParameters& codec = *stream->codecpar;
            const auto encodeType = encodeTypeOf(codec.codec_id);
            if (codec.codec_type != mediaType || !encodeType || stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
                continue;
            m_tracks.push_back({stream,
                                {type, *encodeType, codec.sample_rate, codec.ch_layout.nb_channels, 0,
                                 copyOf({codec.extradata, size_t(codec.extradata_size)})}});
            m_summary.duration = std::max(m_summary.duration, timeOf(stream->duration, *stream));
            return;
        }
    }

    /// Null at the end.
    Track* earliestTrack()
    {
        while (needsMore() && readPacket()) {
        }
        Track* earliest = nullptr;
        for (Track& track : m_tracks) {
            if (!track.ahead.empty() && (!earliest || track.ahead.front().time < earliest->ahead.front().time))
                earliest = &track;
        }
        return earliest;
    }

    bool needsMore() const
    {
        return std::ranges::any_of(m_tracks, [](const Track& track) { return track.ahead.empty(); }) &&
               std::ranges::all_of(m_tracks, [](const Track& track) { return track.ahead.size() < kMostFramesAhead; });
    }

    bool readPacket()
    {
        const AvPtr<AVPacket> packet(av_packet_alloc());
        if (!packet || av_read_frame(m_context.get(), packet.get()) < 0)
            return false;
        for (Track& track : m_tracks) {
            if (track.stream->index != packet->stream_index || packet->size <= 0)
                continue;
            const ByteView bytes(packet->data, size_t(packet->size));
            // A reordering decoder gives out the picture whose time is the decoding time of the one put in.
            const Milliseconds time = timeOf(packet->dts, *track.stream);
            track.ahead.push_back({.format = track.format,
                                   .whole = copyOf(bytes),
                                   .payload = copyOf(bytes),
                                   .dependent = !(packet->flags & AV_PKT_FLAG_KEY),
                                   .hidden = time < m_shownFrom || packet->flags & AV_PKT_FLAG_DISCARD,
                                   .time = time});
        }
        return true;
    }

    AvPtr<AVFormatContext> m_context;
    std::vector<Track> m_tracks;
    Milliseconds m_shownFrom{};
};

} // namespace

std::unique_ptr<FileSource> openMp4File(const std::string& path)
{
    auto file = std::make_unique<Mp4File>();
    return file->open(path) ? std::move(file) : nullptr;
}

} // namespace Zarvo::Play
