#include "streampackage/avi/AviPacket.h"

#include "mediabase/Pes.h"

namespace Zarvo::StreamPackage {

namespace {

constexpr uint64_t kRiffSizeLimit = uint64_t{1} << 30;

/// Of the codecs whose silence is one byte repeated, in the format that the header states.
std::optional<AviSilence> silenceOf(EncodeType codec, const WaveFormat& format)
{
    constexpr EncodeType kG711UAsInZvav{10};
    const uint32_t channels = format.channelCount();
    const auto samples = [&](uint8_t byte, uint32_t bytesPerSample) {
        return AviSilence{byte, bytesPerSample * channels, 1, format.sampleRate};
    };
    // G.726's code word 0 adds nothing to the prediction, which stays at 0, at every rate but 16 kbit/s. Its bits in
    // as many bytes make eight whole code words, so that the sound behind them keeps its words' places.
    const uint32_t codeWordBits = codedBitsPerSample(codec);
    if (format.tag == MediaBase::WaveFormatTag::kG726 && codeWordBits > 2) {
        constexpr uint32_t kWordsInWholeBytes = 8;
        return AviSilence{0x00, codeWordBits * channels, kWordsInWholeBytes, format.sampleRate / kWordsInWholeBytes};
    }
    // A block of zeros predicts from no samples by steps of nothing: each chunk is one block.
    if (format.statesAdpcmBlocks() && format.samplesPerBlock() != 0)
        return AviSilence{0x00, format.blockSize, format.samplesPerBlock(), 1};
    switch (codec) {
    case EncodeType::Pcm16:
        return samples(0x00, 2);
    case EncodeType::Pcm8:
        return samples(0x80, 1);
    case EncodeType::G711A:
        return samples(0xD5, 1);
    case EncodeType::G711U:
    case kG711UAsInZvav:
        return samples(0xFF, 1);
    default:
        return std::nullopt;
    }
}

} // namespace

int CAviPacket::WriteHeader(const PackageStartInfo* startInfo)
{
    m_headerList = {};
    m_riff = CAviRiff();
    m_closedRiffs = 0;
    m_keyBeforeRiff.reset();
    m_origin = -1;
    m_firstShown.reset();
    m_soundGaps = CSoundGaps();
    m_unsent.reset();
    m_lateSoundLeftOut = false;
    if (startInfo)
        setUpStreams(*startInfo);
    if (m_isStream) {
        m_riff.keepNoIndex();
        m_headerList.leaveCountsOut();
        m_unsent.emplace();
        sendHeaderWhenReady();
        return kOk;
    }

    // In the file's order, for receivers that cannot seek.
    outputAt(0, m_riff.riffHeader());
    outputAt(CAviRiff::kHeaderSize, m_headerList.bytes());
    outputAt(m_riff.moviPosition(), m_riff.moviHeader());
    return kOk;
}

int CAviPacket::InputFrame(const PackageFrameInfo& frame)
{
    if (m_closedRiffs >= CAviHeaderList::kMaxRiffs)
        return kFileFull;
    if (frame.payload().empty() || (frame.frameType != FrameType::Video && frame.frameType != FrameType::Audio))
        return kOk;
    // Sound that AVI cannot name is refused, not dropped. The sound before the first picture waits for it, unless
    // there is too much of it: the picture's stream comes first.
    const bool isAudio = frame.frameType == FrameType::Audio;
    // A stream's header is out: it has no place for sound that it does not state.
    if (isAudio && m_isStream && !m_unsent && !m_headerList.has(kAviAudio)) {
        m_lateSoundLeftOut = true;
        return kFailed;
    }
    if (isAudio && m_riff.isFirst() && !m_headerList.has(kAviAudio)) {
        if (audioFormatTag(frame.encodeType) == 0)
            return kFailed;
        if (!m_headerList.has(kAviVideo))
            return m_soundBeforePictures.hold(frame) ? kOk : kFailed;
    }
    const bool startsVideo = !isAudio && !m_headerList.has(kAviVideo);
    const int result = inputFrame(frame);
    // That sound goes behind the first picture, and sets up its stream.
    if (startsVideo && m_headerList.has(kAviVideo))
        m_soundBeforePictures.release([&](const PackageFrameInfo& sound) { inputFrame(sound); });
    sendHeaderWhenReady();
    return result;
}

void CAviPacket::waitForSoundUpTo(int64_t ticks)
{
    m_longestWaitForSound = std::max(ticks, Waiting::kUsualWait);
}

void CAviPacket::sendHeaderWhenReady(bool atEnd)
{
    if (!m_unsent || !m_headerList.has(kAviVideo))
        return;
    const int64_t picturesTime = int64_t{m_headerList.chunks(kAviVideo)} * m_headerList.frameDuration();
    const bool waits = picturesTime < m_longestWaitForSound && m_unsent->size() < Waiting::kMostHeld;
    if (!atEnd && !m_headerList.has(kAviAudio) && waits)
        return;
    const Bytes chunks = std::move(*m_unsent);
    m_unsent.reset();
    outputAt(0, m_riff.endlessRiffHeader());
    outputAt(CAviRiff::kHeaderSize, m_headerList.bytes());
    outputAt(m_riff.moviPosition(), m_riff.endlessMoviHeader());
    outputAt(m_riff.moviPosition() + CAviRiff::kHeaderSize, chunks);
}

void CAviPacket::placeAfterSound(const PackageFrameInfo& picture)
{
    // Sound that starts ahead of the first picture keeps its place: the pictures start as much later, behind an empty
    // chunk for each picture's time without one. As many as the sound leads the picture's showing: players that show
    // a reordered picture when its chunk is decoded show it as late as the source does, and those that hold it back
    // start the sound as much later, as its stream's header says.
    const int64_t step = m_headerList.frameDuration();
    if (step <= 0)
        return;
    const int64_t lead = picture.presentationTime < 0 ? int64_t{picture.soundLead}
                                                      : m_soundBeforePictures.leadOver(picture.presentationTime);
    m_leadingPictures = static_cast<uint64_t>((lead + step / 2) / step);
    if (m_origin)
        *m_origin -= static_cast<int64_t>(m_leadingPictures) * step;
}

int CAviPacket::inputFrame(const PackageFrameInfo& frame)
{
    if (m_closedRiffs >= CAviHeaderList::kMaxRiffs)
        return kFileFull;
    const AviStream stream = frame.frameType == FrameType::Video ? kAviVideo : kAviAudio;
    if (m_riff.isFirst() && !m_headerList.has(stream))
        setUpStream(stream, frame);
    if (!m_headerList.has(stream))
        return kOk;

    if (m_riff.isFirst() && m_headerList.chunks(stream) == 0) {
        // Pictures go in the order decoded, and are shown as long after as a decoder holds them back: the sound begins
        // as far after the first picture's decoding, and the empty chunks before it, as the source has it.
        if (stream == kAviVideo) {
            m_origin = frame.decodingBegins();
            m_firstShown = frame.presentationTime >= 0 ? std::optional(frame.presentationTime) : std::nullopt;
            placeAfterSound(frame);
        } else {
            m_headerList.takeAudioBlockSize(frame.dataLength);
            startSound(frame);
        }
    }

    if (stream == kAviAudio)
        fillGapBefore(frame);
    if (stream == kAviVideo) {
        m_soundGaps.picture(frame.presentationTime);
        PackageFrameInfo missing = frame;
        missing.frameSubtype = FrameSubType::P;
        missing.setPayload({});
        for (uint64_t count = picturesMissingBefore(frame); count > 0 && m_closedRiffs < CAviHeaderList::kMaxRiffs;
             --count)
            writeChunk(stream, missing);
        if (m_closedRiffs >= CAviHeaderList::kMaxRiffs)
            return kFileFull;
    }
    writeChunk(stream, frame);
    return kOk;
}

void CAviPacket::startSound(const PackageFrameInfo& sound)
{
    // Some players take where the sound starts from its stream's header, others play it from the first picture, and
    // show that picture when its chunk is decoded. Where the sound starts more than 40 ms after the first picture is
    // shown, that much silence leads it in, where its codec has one, and it starts there in every player, however long
    // a picture lasts; the header states the rest, as long as the players that hold reordered pictures back show them
    // later. Sound that starts closer to the pictures, as a camera's does, is placed by the header alone, nearer than a
    // player shows it apart.
    constexpr uint32_t kLeastLeadInMs = 40;
    const uint32_t delay = sound.millisecondsAfter(m_origin);
    const uint32_t behindShown = std::min(sound.millisecondsAfter(m_firstShown), delay);
    const std::optional<WaveFormat>& format = m_headerList.audioFormat();
    const std::optional<AviSilence> silence = format ? silenceOf(sound.encodeType, *format) : std::nullopt;
    if (!silence || behindShown <= kLeastLeadInMs || format->sampleRate == 0) {
        m_headerList.delayAudio(delay);
        return;
    }
    // Samples fill it to the millisecond; codecs of longer units to the nearest unit.
    const uint64_t samples = uint64_t{behindShown} * format->sampleRate / 1000;
    const uint64_t units = (samples + silence->unitSamples / 2) / silence->unitSamples;
    const auto silent = silence->unitSamples == 1
                            ? behindShown
                            : static_cast<uint32_t>((units * silence->unitSamples * 1000 + format->sampleRate / 2) /
                                                    format->sampleRate);
    m_headerList.delayAudio(delay - std::min(silent, delay));
    writeSilence(sound, *silence, units);
}

void CAviPacket::fillGapBefore(const PackageFrameInfo& sound)
{
    const std::optional<WaveFormat>& format = m_headerList.audioFormat();
    const std::optional<AviSilence> silence = format ? silenceOf(sound.encodeType, *format) : std::nullopt;
    // How long the frame lasts, by its whole units.
    const uint64_t unitBytesBySampleRate = silence ? uint64_t{silence->unitBytes} * format->sampleRate : 0;
    if (unitBytesBySampleRate == 0)
        return;
    const uint64_t ticksPerSecond = MediaBase::kMpegTicksPerSecond;
    const auto ticks = static_cast<int64_t>(uint64_t{sound.dataLength} * ticksPerSecond * silence->unitSamples /
                                            unitBytesBySampleRate);
    const auto gap = static_cast<uint64_t>(m_soundGaps.before(sound.presentationTime, ticks));
    // Samples fill it to the sample; codecs of longer units to the nearest unit.
    const uint64_t samples = gap * format->sampleRate / ticksPerSecond;
    writeSilence(sound, *silence, (samples + silence->unitSamples / 2) / silence->unitSamples);
}

void CAviPacket::writeSilence(const PackageFrameInfo& sound, const AviSilence& silence, uint64_t units)
{
    // In chunks of a second at most.
    PackageFrameInfo silent = sound;
    for (uint64_t left = units; left > 0 && silence.unitsPerChunk > 0;) {
        const uint64_t size = std::min(left, silence.unitsPerChunk);
        m_silence.assign(size * silence.unitBytes, silence.byte);
        silent.setPayload(m_silence);
        writeChunk(kAviAudio, silent);
        left -= size;
    }
}

void CAviPacket::writeChunk(AviStream stream, const PackageFrameInfo& frame)
{
    m_chunk.clear();
    ByteWriter out(m_chunk);
    const uint64_t position = m_riff.end();
    if (stream == kAviVideo)
        decideKeyBeforeRiff(frame);
    if (const std::optional<Bytes> sound = stream == kAviAudio ? filedSound(frame) : std::nullopt) {
        PackageFrameInfo filed = frame;
        filed.setPayload(*sound);
        m_riff.addChunk(out, stream, filed);
    } else {
        m_riff.addChunk(out, stream, frame);
    }
    if (m_unsent)
        append(*m_unsent, m_chunk);
    else
        outputAt(position, m_chunk);
    m_headerList.countChunk(stream, frame.dataLength, m_riff.isFirst());

    // A stream cannot go back to close a RIFF: its one RIFF has no end.
    if (!m_isStream && m_riff.end() - m_riff.position() > kRiffSizeLimit) {
        closeRiff(true);
        m_keyBeforeRiff = m_riff.lastPictureKeyFlags();
        m_riff = CAviRiff(m_riff.end());
        writeRiffHeaders();
    }
}

void CAviPacket::decideKeyBeforeRiff(const PackageFrameInfo& picture)
{
    if (picture.payload().empty() || !m_keyBeforeRiff)
        return;
    const AviKeyFlags key = *std::exchange(m_keyBeforeRiff, std::nullopt);
    if (picture.frameSubtype != FrameSubType::B)
        return;
    const auto word = [](uint32_t value) {
        Bytes bytes;
        ByteWriter(bytes).le32(value);
        return bytes;
    };
    if (key.legacyFlags)
        outputAt(*key.legacyFlags, word(0));
    if (key.standardSize)
        outputAt(*key.standardSize, word(key.deltaSize));
}

/// One rate times all pictures. Where the source's times leave a picture out, players count an empty chunk as a
/// picture that is not there, and so show the rest when the source does.
uint64_t CAviPacket::picturesMissingBefore(const PackageFrameInfo& picture)
{
    const int64_t step = m_headerList.frameDuration();
    const int64_t time = m_pictureClock.timeOf(picture);
    if (step <= 0)
        return 0;
    const auto slot = static_cast<uint64_t>((time + step / 2) / step) + m_leadingPictures;
    const uint64_t written = m_headerList.chunks(kAviVideo);
    return slot > written ? slot - written : 0;
}

int CAviPacket::WriteTail()
{
    if (m_isStream) {
        // What comes without a picture stays out: the stream is empty.
        sendHeaderWhenReady(true);
        m_unsent.reset();
    } else {
        closeRiff(!m_riff.isFirst());
        outputAt(CAviRiff::kHeaderSize, m_headerList.bytes());
    }
    // Nothing can follow the indexes.
    m_closedRiffs = CAviHeaderList::kMaxRiffs;
    // Sound that never saw a picture is not in the file: the caller is told that it was left out.
    return m_soundBeforePictures.empty() ? kOk : kFailed;
}

void CAviPacket::setUpStreams(const PackageStartInfo& start)
{
    const auto number = [](int32_t value) { return static_cast<uint32_t>(value); };
    const auto video = start.videoDescription.present ? start.videoDescription : PackageStartInfo::Video{};
    constexpr uint32_t kTicksPerSecond = 90000;
    const uint32_t rate = number(video.frameRate);
    m_headerList.setUpVideo(video.encodeType, number(video.width), number(video.height),
                            rate != 0 ? kTicksPerSecond / rate : 0);
    if (const auto& audio = start.audioDescription; audio.present) {
        m_headerList.setUpAudio(WaveFormat::of(audio.encodeType, number(audio.channels), number(audio.sampleRate),
                                               number(audio.bitsPerSample)));
    }
}

void CAviPacket::setUpStream(AviStream stream, const PackageFrameInfo& frame)
{
    if (stream == kAviAudio) {
        if (m_headerList.has(kAviVideo))
            m_headerList.setUpAudio(WaveFormat::of(frame));
    } else if (StreamParser::isKeyFrame(frame.frameSubtype) || frame.encodeType == EncodeType::Jpeg) {
        m_headerList.setUpVideo(frame.encodeType, frame.width, frame.height, frame.frameDurationOrDefault());
        m_headerList.shapePixels(frame.pixelAspectWidth, frame.pixelAspectHeight);
    }
}

void CAviPacket::closeRiff(bool openDml)
{
    if (m_closedRiffs >= CAviHeaderList::kMaxRiffs)
        return;
    ++m_closedRiffs;

    Bytes indexes;
    ByteWriter out(indexes);
    const uint64_t position = m_riff.end();
    if (openDml) {
        for (const AviStream stream : {kAviVideo, kAviAudio}) {
            if (const AviIndexLocation index = m_riff.addStandardIndex(out, stream); index.entries != 0)
                m_headerList.addIndex(stream, index);
        }
    }
    if (m_riff.isFirst())
        m_riff.addLegacyIndex(out);
    if (!indexes.empty())
        outputAt(position, indexes);
    writeRiffHeaders();
}

void CAviPacket::writeRiffHeaders()
{
    outputAt(m_riff.position(), m_riff.riffHeader());
    outputAt(m_riff.moviPosition(), m_riff.moviHeader());
}

} // namespace Zarvo::StreamPackage
