#pragma once

#include "streampackage/HeaderValues.h"
#include "streampackage/avi/AviChunk.h"

#include <array>
#include <optional>
#include <utility>

namespace Zarvo::StreamPackage {

/// The "hdrl" list of an AVI file. Padding keeps its size fixed, so it can be rewritten with streams and indexes that
/// came later. One thread at a time.
class CAviHeaderList {
public:
    static constexpr size_t kSize = 4104;

    /// How many RIFFs a super index has room for.
    static constexpr size_t kMaxRiffs = 62;

    /// The duration is in ticks of 90 kHz.
    void setUpVideo(EncodeType codec, uint32_t width, uint32_t height, uint32_t frameDuration);
    /// Pixels of another shape than square, width to height, go into the video properties; 0 by 0 states none.
    void shapePixels(uint32_t width, uint32_t height) { m_pixelAspect = {width, height}; }
    /// Of one picture, in ticks of 90 kHz; 0 before the video is set up.
    uint32_t frameDuration() const { return m_frameDuration; }

    /// Does nothing for a codec without a format tag.
    void setUpAudio(const WaveFormat& format);
    /// The sound begins so long after the first picture.
    void delayAudio(uint32_t milliseconds) { m_audioDelayMs = milliseconds; }
    /// Of sound in blocks, which the first chunk tells where the stream's set-up did not.
    void takeAudioBlockSize(uint32_t firstChunkSize)
    {
        if (m_audio)
            m_audio->takeBlockSize(firstChunkSize);
    }
    bool has(AviStream stream) const { return stream == kAviVideo ? m_video.has_value() : m_audio.has_value(); }
    /// Of the sound, once it is set up.
    const std::optional<WaveFormat>& audioFormat() const { return m_audio; }

    uint32_t chunks(AviStream stream) const { return m_streams[stream].chunks; }

    /// For the chunks of the first RIFF only, which is all that a plain AVI reader sees.
    void countChunk(AviStream stream, uint32_t size, bool inFirstRiff);

    /// The first makes the file an OpenDML one.
    void addIndex(AviStream stream, const AviIndexLocation& index) { m_streams[stream].indexes.push_back(index); }

    /// For a stream, whose header goes out before its chunks are counted: it states no index, no count of chunks and
    /// no rate of bytes, as streams written live state none.
    void leaveCountsOut() { m_countsLeftOut = true; }

    Bytes bytes() const;

private:
    struct Stream {
        uint32_t chunks = 0;          ///< In the whole file.
        uint32_t firstRiffChunks = 0; ///< In the first RIFF, which is all that readers without OpenDML see.
        uint64_t bytes = 0;
        uint32_t largestChunk = 0;
        std::vector<AviIndexLocation> indexes;
    };

    struct Timing {
        uint32_t scale = 0;
        uint32_t rate = 0;
        uint32_t sampleSize = 0;
        uint32_t start = 0; ///< In units of scale / rate seconds.
    };

    /// What a reader is told to have room for, until the largest chunk is known.
    static uint32_t bufferSizeUntilKnown(AviStream stream);
    /// As the header states them.
    Stream counted(AviStream stream) const;
    void writeMainHeader(ByteWriter& out) const;
    void writeVideoStreamList(ByteWriter& out) const;
    void writeAudioStreamList(ByteWriter& out) const;
    void writeStreamHeader(ByteWriter& out, AviStream stream, std::string_view handler, const Timing& timing) const;
    void writeSuperIndex(ByteWriter& out, AviStream stream) const;
    void writeVideoProperties(ByteWriter& out) const;
    void writeOpenDmlList(ByteWriter& out) const;

    std::optional<BitmapFormat> m_video;
    uint32_t m_frameDuration = 0;
    std::pair<uint32_t, uint32_t> m_pixelAspect;
    std::optional<WaveFormat> m_audio;
    uint32_t m_audioDelayMs = 0;
    std::array<Stream, kAviStreamCount> m_streams;
    bool m_countsLeftOut = false;
};

} // namespace Zarvo::StreamPackage
