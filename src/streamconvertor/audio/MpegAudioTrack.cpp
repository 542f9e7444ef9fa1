/*
 * Sends each frame down one of three paths by its codec: AAC and carried AC-3 go out untouched,
 * MPEG audio passes through the stage as frames, and other sound is decoded and encoded anew.
 * m_clock counts the duration of the frames put out, m_gapTicks the gaps between them, and a
 * frame's time is the sum of both. The clock is therefore read before the new frames advance it.
 */
#include "streamconvertor/audio/MpegAudioTrack.h"

#include "mediabase/Ac3.h"
#include "mediabase/Adts.h"
#include "mediabase/MpegAudio.h"

namespace Zarvo::StreamConvertor {

void CMpegAudioTrack::observe(const StreamParser::ParserFrameInfo& frame)
{
    const auto type = streamTypeOf(frame.encodeType);
    // An unusable codec leaves m_seen as it was, but still sets the type to MPEG audio, so that
    // passes() is false for it.
    m_seen |= type.has_value();
    m_streamType = type.value_or(MediaBase::MpegStreamType::MpegAudio);
    m_encodes = !passes() && !StreamParser::isMpegAudio(frame.encodeType);
}

std::optional<MediaBase::MpegStreamType> CMpegAudioTrack::streamTypeOf(StreamParser::EncodeType codec) const
{
    using MediaBase::MpegStreamType;
    using enum StreamParser::EncodeType;
    if (codec == Aac)
        return MpegStreamType::Aac;
    // Where AC-3 is not carried, it falls through to the check below and comes out as MPEG audio,
    // since CCodecDecoder decodes it.
    if (codec == StreamParser::EncodeType::Ac3 && m_ac3 == Ac3::Carried)
        return MpegStreamType::Ac3;
    // Sound that can be neither carried nor decoded gets no stream.
    const bool encoded = StreamParser::isMpegAudio(codec) || codec == G711A || codec == G711U || codec == Pcm8 ||
                         codec == Pcm16 || CCodecDecoder::decodes(codec);
    return encoded ? std::optional(MpegStreamType::MpegAudio) : std::nullopt;
}

bool CMpegAudioTrack::passes() const
{
    return m_streamType == MediaBase::MpegStreamType::Aac || m_streamType == MediaBase::MpegStreamType::Ac3;
}

bool CMpegAudioTrack::encode(const StreamParser::ParserFrameInfo& frame, const Write& write)
{
    observe(frame);
    if (!m_firstPresentationTime)
        m_firstPresentationTime = frame.presentationTime;
    const uint64_t start = m_clock.now();
    if (passes()) {
        const ByteView data = frame.payloadBytes();
        if (m_streamType == MediaBase::MpegStreamType::Aac)
            advanceAacClock(data);
        else
            advanceAc3Clock(data);
        if (data.empty())
            return false;
        // The clock has moved past this frame by now, which keepGap needs to learn its duration;
        // `start` still tells where it begins.
        write(Frames{data, start + keepGap(frame, start)});
        return true;
    }
    // Configured once, so the first frame that does not pass settles the channels.
    if (!m_stage.isConfigured())
        m_stage.configure(kSampleRate, std::max(frame.channels, 1));
    m_encodes = !StreamParser::isMpegAudio(frame.encodeType);
    if (!m_encodes) {
        const ByteView data = m_stage.encode(frame).value_or(ByteView());
        if (data.empty())
            return false;
        advanceClock(data, frame.sampleRate);
        write(Frames{data, start + keepGap(frame, start)});
        return true;
    }

    // What is encoded here comes out apart from the frames it was made of, which the encoder holds in part: a gap
    // is told by the samples that come in.
    const auto samples = m_stage.decode(frame);
    if (!samples)
        return false;
    const Samples decoded{*samples, kSampleRate, m_stage.channels()};
    const int64_t gap = m_gaps.before(frame.presentationTime, decoded.ticks());
    const bool ended = gap > 0 && endBeforeGap(gap, write);
    // Counted only after endBeforeGap, because these samples already belong to the sound after the
    // gap.
    m_stretchSamples += samples->size() / static_cast<size_t>(std::max(decoded.channels, 1));
    const uint64_t at = m_clock.now() + m_gapTicks;
    const ByteView data = m_stage.encode(*samples).value_or(ByteView());
    // The input may complete no frame and yet have pushed out the held ones before a gap, which
    // `write` has then received.
    if (data.empty())
        return ended;
    advanceClock(data, kSampleRate);
    write(Frames{data, at});
    return true;
}

bool CMpegAudioTrack::endBeforeGap(int64_t gap, const Write& write)
{
    const uint64_t at = m_clock.now() + m_gapTicks;
    const ByteView held = m_stage.close();
    if (!held.empty()) {
        advanceClock(held, kSampleRate);
        write(Frames{held, at});
    }
    // The last frame before the gap ends at a frame's border, up to half of one from where its samples end: the sound
    // after the gap starts where the source has it, as far from the start of the sound before.
    m_stretchStart += m_stretchSamples * MediaBase::kMpegTicksPerSecond / kSampleRate + static_cast<uint64_t>(gap);
    m_stretchSamples = 0;
    // Where padding outlasts the gap, the clock wins: the difference cannot wrap below zero, and
    // the next frame does not overlap the last.
    m_gapTicks = std::max(m_stretchStart, m_clock.now()) - m_clock.now();
    return !held.empty();
}

uint64_t CMpegAudioTrack::keepGap(const StreamParser::ParserFrameInfo& frame, uint64_t start)
{
    m_gapTicks += static_cast<uint64_t>(m_gaps.before(frame.presentationTime, int64_t(m_clock.now() - start)));
    return m_gapTicks;
}

std::optional<CMpegAudioTrack::Frames> CMpegAudioTrack::close()
{
    if (passes())
        return std::nullopt;
    const Frames frames{m_stage.close(), m_clock.now() + m_gapTicks};
    if (frames.data.empty())
        return std::nullopt;
    advanceClock(frames.data, kSampleRate);
    return frames;
}

uint32_t CMpegAudioTrack::encoderDelay() const
{
    // 481 samples at 16 kHz are 2705 ticks, rounded down.
    return m_encodes ? static_cast<uint32_t>(CMp2Encoder::kDelaySamples * MediaBase::kMpegTicksPerSecond / kSampleRate)
                     : 0;
}

void CMpegAudioTrack::advanceAacClock(ByteView frames)
{
    // Stops at the first bytes that are no header or at a frame cut short, which add no time.
    for (auto header = MediaBase::parseAdtsHeader(frames); header && header->frameSize <= frames.size();
         header = MediaBase::parseAdtsHeader(frames)) {
        if (const int rate = MediaBase::aacSampleRate(header->config.samplingFrequencyIndex); rate > 0)
            m_clock.advance(MediaBase::kAacSamplesPerFrame, static_cast<uint64_t>(rate));
        frames = frames.subspan(header->frameSize);
    }
}

void CMpegAudioTrack::advanceAc3Clock(ByteView frames)
{
    for (auto header = MediaBase::parseAc3Header(frames); header && header->frameSize <= frames.size();
         header = MediaBase::parseAc3Header(frames)) {
        m_clock.advance(MediaBase::Ac3Header::kSamples, header->sampleRate);
        frames = frames.subspan(header->frameSize);
    }
}

void CMpegAudioTrack::advanceClock(ByteView frames, int statedRate)
{
    // Input without a header at its start is taken to continue the last frame, so the bytes still
    // owed are skipped; their time was counted when that frame began.
    size_t at = MediaBase::parseMpegAudioHeader(frames) ? 0 : m_unfinished;
    while (at < frames.size()) {
        // Bytes without a readable header count as one frame that reaches to the end of the input,
        // which also ends the loop.
        const MediaBase::MpegAudioHeader unknown{static_cast<uint32_t>(statedRate > 0 ? statedRate : kSampleRate),
                                                 CMp2Encoder::kSamplesPerFrame, frames.size() - at};
        const MediaBase::MpegAudioHeader header = MediaBase::parseMpegAudioHeader(frames.subspan(at)).value_or(unknown);
        m_clock.advance(header.samples, header.sampleRate);
        at += header.frameSize;
    }
    // The loop leaves `at` at the end or past it: frames of 576 bytes in an input of 1000 leave
    // 152 owed. An input shorter than the debt only reduces it.
    m_unfinished = at - frames.size();
}

} // namespace Zarvo::StreamConvertor
