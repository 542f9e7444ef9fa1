#include "streamconvertor/formats/MpegStreamConv.h"

#include <algorithm>

namespace Zarvo::StreamConvertor {

using StreamParser::FrameType;
using StreamParser::ParserFrameInfo;

bool CMpegStreamConv::inputFrame(const ParserFrameInfo& source)
{
    // Neither a transport nor a program stream has a place for the pixels' shape that the source's container alone
    // states.
    const ParserFrameInfo frame = m_pixelShape.shaped(source);
    if (frame.payloadBytes().empty())
        return false;
    if (frame.frameType == FrameType::Video && !carriesVideo(frame.encodeType)) {
        m_refused = true;
        return false;
    }
    if (!m_waiting.waiting())
        return write(frame);
    if (frame.frameType == FrameType::Audio)
        observeAudio(frame);
    // Past the first sound, a first picture that may or may not be held back waits for the next to tell which.
    return !m_waiting.hold(frame) || !m_shownOrder.foresee(m_waiting.held()) || release();
}

bool CMpegStreamConv::flush()
{
    release();
    if (!m_started)
        return false;
    m_block.clear();
    MediaBase::ByteWriter out(m_block);
    writeAudioEnd(out);
    m_output.append(m_block);
    return false;
}

ConvertResult CMpegStreamConv::finish()
{
    release();
    return kOk;
}

std::optional<int64_t> CMpegStreamConv::leadingSound(const std::vector<Held>& held) const
{
    const auto picture =
        std::ranges::find_if(held, [](const Held& each) { return each.frame.frameType == FrameType::Video; });
    if (picture == held.end())
        return std::nullopt;
    std::optional<int64_t> start = m_earlySound.firstTime();
    for (const Held& each : held) {
        const int64_t time = each.frame.presentationTime;
        if (each.frame.frameType == FrameType::Audio && time >= 0)
            start = std::min(time, start.value_or(time));
    }
    return leads(picture->frame, start);
}

std::optional<int64_t> CMpegStreamConv::leads(const ParserFrameInfo& picture, std::optional<int64_t> soundStart) const
{
    // Less than a frame of sound ahead of the pictures still sounds with them.
    constexpr int64_t kLeeway = 90000 / 25;

    const int64_t shown = picture.presentationTime;
    if (!StreamParser::isKeyFrame(picture.frameSubType) || shown < 0 || !soundStart)
        return std::nullopt;
    // Of sound that leads by more than the writer places, what it keeps starts as far ahead as it may.
    const int64_t start = std::max(*soundStart, shown - longestSoundLead());
    if (start + kLeeway >= shown)
        return std::nullopt;
    return start;
}

std::optional<int64_t> CMpegStreamConv::earlySoundStart(const ParserFrameInfo& firstPicture) const
{
    if (const std::optional<int64_t> time = m_earlySound.firstTime())
        return time;
    // The kit's own sound is untimed, but where its pictures are timed by their order, its stamps place it on their
    // clock.
    if (!isKitFrame(firstPicture) || firstPicture.presentationTime < 0 || m_earlySound.lengthOfLead() == 0)
        return std::nullopt;
    return firstPicture.presentationTime - m_earlySound.stampedLead(firstPicture);
}

void CMpegStreamConv::startSound(std::optional<int64_t> soundStart)
{
    if (soundStart && !m_soundLed)
        soundLeads(*soundStart);
    m_soundLed = m_soundLed || soundStart;
}

/// Whether the last frame held was written.
bool CMpegStreamConv::release()
{
    if (!m_waiting.waiting())
        return false;
    m_shownOrder.observeFirstSound(m_waiting.held());
    m_shownOrder.foresee(m_waiting.held());
    const std::vector<Held> held = m_waiting.release();
    startSound(leadingSound(held));
    bool written = false;
    for (const Held& each : held)
        written = write(each.frame);
    return written;
}

bool CMpegStreamConv::write(const ParserFrameInfo& source)
{
    // The kit's own frames come in the order decoded: where their stream reorders pictures, these are timed by their
    // place in the order shown, once the first sound has told how.
    ParserFrameInfo frame = m_shownOrder.shown(source);
    const bool isVideo = frame.frameType == FrameType::Video;
    const bool starts = !m_started && isVideo && StreamParser::isKeyFrame(frame.frameSubType);
    // The sound that leads the first of them by their stamps keeps its lead.
    if (starts && isUntimedKitFrame(source))
        m_shownOrder.showAfterLead(frame, m_earlySound.stampedLeadOfTimed(frame));
    m_started = m_started || starts;
    if (!m_started && frame.frameType == FrameType::Audio)
        m_earlySound.hold(frame);
    if (!m_started && isVideo)
        m_earlySound.passOver();

    if (starts && isKitFrame(frame))
        m_shownOrder.begin(frame);
    if (starts)
        startSound(leads(frame, earlySoundStart(frame)));
    if (const int64_t lead = m_earlySound.lengthOfLead(); starts && frame.presentationTime < 0 && lead > 0)
        untimedSoundLeads(lead, m_earlySound.stampedLead(frame));

    m_block.clear();
    MediaBase::ByteWriter out(m_block);
    if (m_started && isVideo)
        writeVideo(frame, out);
    else if (m_started && frame.frameType == FrameType::Audio)
        writeAudio(m_shownOrder.onPictureClock(frame), out);
    m_output.append(m_block);
    bool written = !m_block.empty();
    if (starts) {
        m_earlySound.release(
            frame, [&](const ParserFrameInfo& sound) { return write(sound); }, longestSoundLead());
        written |= m_earlySound.written();
    }
    return written;
}

} // namespace Zarvo::StreamConvertor
