#include "streamconvertor/formats/MovieStreamConv.h"

#include "streampackage/avi/AviPacket.h"
#include "streampackage/flv/FlvTags.h"

namespace Zarvo::StreamConvertor {

using StreamParser::FrameType;
using StreamParser::isKeyFrame;
using StreamParser::ParserFrameInfo;

namespace {

/// Those that AVI and ASF name by the codes of the bitmap header that players know.
bool hasBitmapCode(StreamParser::EncodeType codec)
{
    using enum StreamParser::EncodeType;
    return StreamParser::isH264(codec) || codec == Mpeg4 || codec == Mpeg2 || codec == Jpeg;
}

} // namespace

bool CMovieStreamConv::inputFrame(const ParserFrameInfo& source)
{
    const ParserFrameInfo frame = statesPixelShape() ? source : m_pixelShape.shaped(source);
    const bool isVideo = frame.frameType == FrameType::Video;
    if (!m_waiting.waiting() || (isVideo && !carriesVideo(frame.encodeType)) ||
        (!isVideo && frame.frameType != FrameType::Audio))
        return input(frame);
    // Past the first sound, a first picture that may or may not be held back waits for the next to tell which.
    return !m_waiting.hold(frame) || !m_shownOrder.foresee(m_waiting.held()) || release();
}

bool CMovieStreamConv::flush()
{
    release();
    flushPacker();
    return false;
}

bool CMovieStreamConv::release()
{
    m_shownOrder.observeFirstSound(m_waiting.held());
    m_shownOrder.foresee(m_waiting.held());
    return m_waiting.writeSoundFirst([this](const ParserFrameInfo& picture) { return canBeginWith(picture); },
                                     [this](const ParserFrameInfo& frame) { return input(frame); });
}

bool CMovieStreamConv::input(const ParserFrameInfo& source)
{
    // The kit's own frames come in the order decoded: where their stream reorders pictures, these are timed by their
    // place in the order shown, and the first sound by its stamp on the same clock.
    ParserFrameInfo frame = m_shownOrder.shown(source);
    if (frame.frameType != FrameType::Video) {
        if (frame.frameType == FrameType::Audio && !m_started)
            m_earlySound.hold(frame);
        return frame.frameType == FrameType::Audio && m_started && !m_interrupted &&
               inputAudio(m_shownOrder.onPictureClock(frame));
    }
    if (!carriesVideo(frame.encodeType)) {
        m_refused = true;
        // A stream cut within a group of pictures begins with some whose codec the parser cannot tell before the next
        // key picture's parameter sets: they are left out as though they were not there, and the sound beside them
        // stays, as the other writers keep it.
        if (tellsNoCodecYet(frame)) {
            if (!m_started)
                m_earlySound.leaveOut();
            return false;
        }
        m_interrupted = m_interrupted || m_started;
        output().notify(kUnsupported);
        return false;
    }
    if (m_interrupted && !canBeginWith(frame))
        return false;
    m_interrupted = false;
    const bool starts = !m_started && canBeginWith(frame);
    if (!m_started && !starts)
        m_earlySound.passOver();
    m_started = m_started || starts;
    const bool beginsShownOrder = starts && isKitFrame(frame) && source.presentationTime < 0;
    if (beginsShownOrder)
        m_shownOrder.showAfterLead(frame, m_earlySound.stampedLeadOfTimed(frame));
    // The packer keeps the sound until the picture comes, and places it beside the picture as far ahead as it is.
    StreamPackage::PackageFrameInfo record = videoRecord(frame);
    if (starts && frame.presentationTime < 0)
        record.soundLead = static_cast<uint32_t>(m_earlySound.stampedLead(frame));
    if (beginsShownOrder)
        m_shownOrder.begin(frame);
    if (starts)
        m_earlySound.release(
            frame, [this](const ParserFrameInfo& sound) { return inputAudio(m_shownOrder.onPictureClock(sound)); },
            CEarlySound::kAnyLead);
    return m_started && pack(record);
}

ConvertResult CMovieStreamConv::finish()
{
    release();
    CPackerStreamConv::finish();
    return m_refused && !m_started ? kUnsupported : kOk;
}

StreamPackage::PackageHandle CAVIStreamConv::createPacker(const StreamPackage::PackageCallbacks& callbacks) const
{
    if (getType() != ConvertType::AviStream)
        return CMovieStreamConv::createPacker(callbacks);
    auto* stream =
        new StreamPackage::CAviPacket(StreamPackage::ContainerType::Avi, callbacks, StreamPackage::AviForm::Stream);
    stream->waitForSoundUpTo(m_soundWait);
    return stream;
}

StreamPackage::CAviPacket* CAVIStreamConv::streamPacker() const
{
    return getType() == ConvertType::AviStream ? static_cast<StreamPackage::CAviPacket*>(packer()) : nullptr;
}

void CAVIStreamConv::flushPacker()
{
    // A stream has no end at which its packer could write what waits.
    if (StreamPackage::CAviPacket* stream = streamPacker())
        stream->sendWhatWaits();
}

void CAVIStreamConv::packerWaitsForSoundUpTo(int64_t ticks)
{
    // Its header states the streams that it has when it goes out: sound that comes after it has no place.
    m_soundWait = ticks;
    if (StreamPackage::CAviPacket* stream = streamPacker())
        stream->waitForSoundUpTo(ticks);
}

bool CAVIStreamConv::leftOutLateSound() const
{
    const StreamPackage::CAviPacket* stream = streamPacker();
    return stream && stream->leftOutLateSound();
}

bool CAVIStreamConv::carriesVideo(StreamParser::EncodeType codec) const
{
    return hasBitmapCode(codec);
}

bool CASFStreamConv::carriesVideo(StreamParser::EncodeType codec) const
{
    return hasBitmapCode(codec);
}

bool CAVIStreamConv::canBeginWith(const ParserFrameInfo& picture) const
{
    return isKeyFrame(picture.frameSubType) || picture.encodeType == StreamParser::EncodeType::Jpeg;
}

bool CAVIStreamConv::inputAudio(const ParserFrameInfo& frame)
{
    using enum StreamParser::EncodeType;
    const auto codec = frame.encodeType;
    // What AVI's players decode in the form in which frames bring it passes as it is. AVI names more: MS ADPCM, whose
    // readers need the block size and coefficients in the format, and the ADPCM and speech codecs, which they take for
    // G.726 of so many bits to a sample, a count that frames do not bring, or do not decode at all: these are decoded.
    if (codec == Pcm16 || codec == G711A || codec == G711U)
        return pack(audioRecord(frame));
    if (codec != Pcm8 && !CCodecDecoder::decodes(codec))
        return false;
    // What its readers take as it is, but not these in the form in which they come.
    constexpr int kHighestRate = 48000;
    return packAsPcm(frame, m_pcm, std::min(frame.sampleRate, kHighestRate));
}

bool CASFStreamConv::canBeginWith(const ParserFrameInfo& picture) const
{
    return StreamPackage::isSyncPicture(picture.frameSubType);
}

bool CASFStreamConv::inputAudio(const ParserFrameInfo& frame)
{
    constexpr int kSampleRate = 16000;
    return packAsPcm(frame, m_pcm, kSampleRate);
}

bool CFLVStreamConv::canBeginWith(const ParserFrameInfo& picture) const
{
    return isKeyFrame(picture.frameSubType) && StreamParser::isH264(picture.encodeType);
}

bool CFLVStreamConv::inputAudio(const ParserFrameInfo& frame)
{
    const std::span rates = StreamPackage::kFlvSampleRates;
    const uint32_t rate = *std::lower_bound(rates.begin(), rates.end() - 1, static_cast<uint32_t>(frame.sampleRate));
    return packAsPcm(frame, m_pcm, static_cast<int>(rate));
}

} // namespace Zarvo::StreamConvertor
