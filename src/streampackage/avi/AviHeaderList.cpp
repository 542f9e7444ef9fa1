#include "streampackage/avi/AviHeaderList.h"

#include <numeric>

namespace Zarvo::StreamPackage {

namespace {

constexpr uint32_t kTicksPerSecond = 90000;

} // namespace

void CAviHeaderList::setUpVideo(EncodeType codec, uint32_t width, uint32_t height, uint32_t frameDuration)
{
    m_video = {BitmapFormat::compressionOf(codec, "XVID"), width, height};
    m_frameDuration = frameDuration;
}

void CAviHeaderList::setUpAudio(const WaveFormat& format)
{
    if (format.tag != 0)
        m_audio = format;
}

void CAviHeaderList::countChunk(AviStream stream, uint32_t size, bool inFirstRiff)
{
    Stream& counted = m_streams[stream];
    ++counted.chunks;
    counted.firstRiffChunks += inFirstRiff ? 1 : 0;
    counted.bytes += size;
    counted.largestChunk = std::max(counted.largestChunk, size);
}

Bytes CAviHeaderList::bytes() const
{
    Bytes bytes;
    ByteWriter out(bytes);
    {
        const CAviChunk list(out, "LIST", "hdrl");
        writeMainHeader(out);
        if (m_video)
            writeVideoStreamList(out);
        if (m_audio)
            writeAudioStreamList(out);
        if (!m_streams[kAviVideo].indexes.empty() || !m_streams[kAviAudio].indexes.empty())
            writeOpenDmlList(out);
        const CAviChunk junk(out, "JUNK");
        out.fill(kSize - out.position());
    }
    return bytes;
}

uint32_t CAviHeaderList::bufferSizeUntilKnown(AviStream stream)
{
    constexpr uint32_t kSizes[] = {1'048'576, 12'288};
    return kSizes[stream];
}

CAviHeaderList::Stream CAviHeaderList::counted(AviStream stream) const
{
    return m_countsLeftOut ? Stream{} : m_streams[stream];
}

void CAviHeaderList::writeMainHeader(ByteWriter& out) const
{
    constexpr uint32_t kHasIndex = 0x010;
    constexpr uint32_t kTrustChunkType = 0x800;
    const Stream video = counted(kAviVideo);
    const BitmapFormat picture = m_video.value_or(BitmapFormat{});

    const CAviChunk chunk(out, "avih");
    out.le32(static_cast<uint32_t>(uint64_t{m_frameDuration} * 1'000'000 / kTicksPerSecond));
    out.le32(video.chunks != 0 && m_frameDuration != 0
                 ? static_cast<uint32_t>(video.bytes * kTicksPerSecond / m_frameDuration / video.chunks)
                 : 0);
    out.le32(0); // padding granularity
    out.le32(m_countsLeftOut ? kTrustChunkType : kHasIndex | kTrustChunkType);
    out.le32(video.firstRiffChunks);
    out.le32(0); // initial frames
    out.le32(has(kAviVideo) + has(kAviAudio));
    out.le32(m_countsLeftOut ? bufferSizeUntilKnown(kAviVideo)
                             : std::max(video.largestChunk, m_streams[kAviAudio].largestChunk));
    out.le32(picture.width);
    out.le32(picture.height);
    out.fill(16);
}

void CAviHeaderList::writeVideoStreamList(ByteWriter& out) const
{
    const CAviChunk list(out, "LIST", "strl");
    // The rate is a fraction, so that 30000/1001 stays exact.
    const uint32_t common = std::gcd(m_frameDuration, kTicksPerSecond);
    writeStreamHeader(out, kAviVideo, m_video->compression,
                      {.scale = common ? m_frameDuration / common : 0,
                       .rate = common ? kTicksPerSecond / common : 0,
                       .sampleSize = 2});
    {
        const CAviChunk format(out, "strf");
        m_video->write(out, m_video->width * m_video->height * 3);
    }
    writeSuperIndex(out, kAviVideo);
    writeVideoProperties(out);
}

/// The display's aspect, where the pixels are not square: its width in the upper half of a word, its height in the
/// lower one, as readers take a shape that the stream leaves unsaid from it.
void CAviHeaderList::writeVideoProperties(ByteWriter& out) const
{
    constexpr uint32_t kProgressive = 1;
    const auto [pixelWidth, pixelHeight] = m_pixelAspect;
    const uint64_t width = uint64_t{m_video->width} * pixelWidth;
    const uint64_t height = uint64_t{m_video->height} * pixelHeight;
    if (pixelWidth == pixelHeight || width == 0 || height == 0)
        return;
    const uint64_t common = std::gcd(width, height);
    if (width / common > UINT16_MAX || height / common > UINT16_MAX)
        return;
    const CAviChunk chunk(out, "vprp");
    out.le32(0);                                                                                    // format
    out.le32(0);                                                                                    // standard
    out.le32(m_frameDuration != 0 ? (kTicksPerSecond + m_frameDuration / 2) / m_frameDuration : 0); // refresh rate
    out.le32(m_video->width);
    out.le32(m_video->height);
    out.le32(static_cast<uint32_t>(width / common << 16 | height / common));
    out.le32(m_video->width);
    out.le32(m_video->height);
    out.le32(kProgressive); // fields per frame
    // The one field: the compressed and the valid bitmap's height and width, and its offsets.
    out.le32(m_video->height);
    out.le32(m_video->width);
    out.le32(m_video->height);
    out.le32(m_video->width);
    out.fill(4 * 4);
}

void CAviHeaderList::writeAudioStreamList(ByteWriter& out) const
{
    // A "sample" is two bytes of each channel: one value of PCM, or two of G.711. But readers count by the format's
    // blocks, and those of G.711 that states 8 bits have one byte.
    const uint32_t sampleBytes = isG711FormatTag(m_audio->tag) && m_audio->bitsPerSample == 8 ? 1 : 2;
    Timing timing{.scale = sampleBytes, .sampleSize = sampleBytes * m_audio->channelCount()};
    if (m_audio->tag == MediaBase::WaveFormatTag::kPcm)
        timing.rate = 2 * m_audio->sampleRate;
    else if (isG711FormatTag(m_audio->tag))
        timing.rate = m_audio->sampleRate;
    // Speech is counted in its blocks, at the bytes of each second. MS ADPCM is counted in chunks, each a block that
    // lasts its samples: readers that time it by its bytes a second take those of a block's header for samples.
    const bool adpcmBlocks = m_audio->statesAdpcmBlocks();
    const uint32_t block = adpcmBlocks ? m_audio->blockSize : m_audio->speechBlockAlignment();
    if (adpcmBlocks)
        timing = {.scale = m_audio->samplesPerBlock(), .rate = m_audio->sampleRate};
    else if (block != 0)
        timing = {.scale = block, .rate = m_audio->bytesPerSecond(), .sampleSize = block};
    if (timing.rate != 0)
        timing.start = static_cast<uint32_t>(uint64_t{m_audioDelayMs} * timing.rate / timing.scale / 1000);

    const CAviChunk list(out, "LIST", "strl");
    writeStreamHeader(out, kAviAudio, {"\1\0\0\0", 4}, timing);
    {
        const CAviChunk format(out, "strf");
        m_audio->writeWithSpeakers(out, block != 0 ? block : m_audio->bitsPerSample / 8 * m_audio->channelCount());
    }
    writeSuperIndex(out, kAviAudio);
}

void CAviHeaderList::writeStreamHeader(ByteWriter& out, AviStream stream, std::string_view handler,
                                       const Timing& timing) const
{
    constexpr uint32_t kDefaultQuality = UINT32_MAX;
    const Stream counts = counted(stream);
    const BitmapFormat picture = m_video.value_or(BitmapFormat{});

    const CAviChunk chunk(out, "strh");
    out.text(stream == kAviVideo ? "vids" : "auds");
    out.text(handler);
    out.fill(12); // flags, priority, language, initial frames
    out.le32(timing.scale);
    out.le32(timing.rate);
    out.le32(timing.start);
    out.le32(counts.chunks);
    out.le32(counts.chunks != 0 ? counts.largestChunk : bufferSizeUntilKnown(stream));
    out.le32(kDefaultQuality);
    out.le32(timing.sampleSize);
    out.le32(0); // left, top
    out.le16(static_cast<uint16_t>(picture.width));
    out.le16(static_cast<uint16_t>(picture.height));
}

void CAviHeaderList::writeSuperIndex(ByteWriter& out, AviStream stream) const
{
    constexpr size_t kDataSize = 1024;
    constexpr uint16_t kLongsPerEntry = 4;
    constexpr uint8_t kIndexOfIndexes = 0;
    const std::vector<AviIndexLocation>& indexes = m_streams[stream].indexes;

    const CAviChunk chunk(out, indexes.empty() ? "JUNK" : "indx");
    const size_t end = out.position() + kDataSize;
    out.le16(kLongsPerEntry);
    out.u8(0); // sub-type
    out.u8(kIndexOfIndexes);
    out.le32(static_cast<uint32_t>(indexes.size()));
    out.text(aviChunkId(stream));
    out.fill(12);
    for (const AviIndexLocation& index : indexes) {
        out.le64(index.position);
        out.le32(index.size);
        out.le32(index.entries);
    }
    out.fill(end - out.position());
}

void CAviHeaderList::writeOpenDmlList(ByteWriter& out) const
{
    uint32_t totalFrames = 0;
    for (const AviIndexLocation& index : m_streams[kAviVideo].indexes)
        totalFrames += index.entries;

    const CAviChunk list(out, "LIST", "odml");
    const CAviChunk header(out, "dmlh");
    out.le32(totalFrames);
    out.fill(244);
}

} // namespace Zarvo::StreamPackage
