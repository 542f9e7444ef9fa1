/*
 * Writes an MP4 or QuickTime file as frames arrive. After Open, WriteHeader lays down the file
 * type, a "free" box and the start of the media data; InputFrame appends samples there and records
 * their place in m_movie. WriteTail turns that record into the "moov" box, puts it into the free
 * space or at the end, and corrects the media data's size. m_position is the end of what has been
 * appended, while earlier parts are patched without moving it. The public calls take one lock, and
 * the helpers expect it to be held.
 */
#include "streampackage/mp4/Mp4Packet.h"

#include "mediabase/Adts.h"
#include "mediabase/MpegAudio.h"
#include "mediabase/Pes.h"
#include "streampackage/AnnexB.h"
#include "streampackage/mp4/TimedBox.h"

namespace Zarvo::StreamPackage {

namespace {

constexpr size_t kSampleBufferSize = size_t{3} * 1024 * 1024;
constexpr size_t kLeastSampleBufferSize = size_t{64} * 1024;
constexpr size_t kMaxIndexSize = size_t{3} * 1024 * 1024;
// Leaves room for the box header: 2,147,483,647 + 8 still fits a 32-bit size.
constexpr uint32_t kMaxReservedHeaderLength = INT32_MAX;

// `size` includes these 8 bytes; the body is not written here.
Bytes freeBoxHeader(uint64_t size)
{
    Bytes header;
    ByteWriter out(header);
    writeBoxHeader(out, "free", static_cast<uint32_t>(size));
    return header;
}

} // namespace

CMp4Packet::CMp4Packet(ContainerType type, const PackageCallbacks& callbacks)
    : CPackage(type, callbacks),
      m_variant(BoxVariant::of(type)),
      m_sampleBuffer(this->callbacks()),
      m_indexBuffer(this->callbacks())
{
    // A caller's allocator is asked once for what nearly any sample needs. From the heap we take it as samples grow.
    m_sampleBuffer.reserve(callbacks.alloc ? kSampleBufferSize : kLeastSampleBufferSize);
}

bool CMp4Packet::carriesVideo(EncodeType codec)
{
    return StreamParser::isH264(codec) || codec == EncodeType::Mpeg4 || codec == EncodeType::Mpeg2 ||
           codec == EncodeType::Jpeg;
}

int CMp4Packet::Open()
{
    const std::lock_guard lock(m_mutex);
    // Replaces an earlier movie with its tracks, so the next sync picture sets the video up anew.
    m_movie.emplace(m_variant);
    m_soundBeforePictures.drop();
    m_picturesLeftOut = false;
    m_soundGaps = CSoundGaps();
    return kOk;
}

int CMp4Packet::Close()
{
    const std::lock_guard lock(m_mutex);
    // From here on GetIndexInfo has no movie to describe and returns 0.
    m_movie.reset();
    return kOk;
}

int CMp4Packet::WriteHeader(const PackageStartInfo* startInfo)
{
    const std::lock_guard lock(m_mutex);
    const uint32_t reserved = startInfo ? startInfo->reservedHeaderLength : 0;
    if (!isOpen() || reserved > kMaxReservedHeaderLength)
        return kFailed;

    Bytes fileType;
    ByteWriter out(fileType);
    writeFileType(out, m_variant);
    append(fileType);

    m_freePosition = m_position;
    // Writes at least the 8 bytes of a box header, even when nothing is reserved.
    // widenMediaDataHeader needs those should the media data outgrow a 32-bit size.
    writeFreeSpace(reserved);
    m_mediaDataPosition = m_position;
    // No data has been written yet, so the header states its own size alone until WriteTail
    // replaces it. With a box per sample, writeSample makes the headers instead.
    if (!m_variant.boxPerSample)
        append(mediaDataHeader(m_variant.large));
    return kOk;
}

int CMp4Packet::InputFrame(const PackageFrameInfo& frame)
{
    const std::lock_guard lock(m_mutex);
    // Asking for the room here reports a buffer that cannot grow before a track is set up or sound
    // is held back.
    if (!isOpen() || frame.payload().empty() || sampleRoom(frame.payload()).empty())
        return kFailed;

    switch (frame.frameType) {
    case FrameType::Video:
        inputVideo(frame);
        return kOk;
    case FrameType::Audio:
        inputAudio(frame);
        return kOk;
    case FrameType::Data:
        // Private data lies among the samples, in no track.
        if (m_movie->track(TrackType::Video))
            writeSample(nullptr, frame.payload());
        return kOk;
    default:
        return kFailed;
    }
}

int CMp4Packet::WriteTail()
{
    const std::lock_guard lock(m_mutex);
    if (!isOpen())
        return kFailed;

    const Bytes movie = m_movie->Write();
    // The samples' boxes already have their sizes, so the movie is all that is missing.
    if (m_variant.boxPerSample) {
        writeMovie(movie);
        return kOk;
    }

    // The distance includes the header, as the size field does. The large variants have had a
    // 64-bit size from the start.
    const bool outgrown = !m_variant.large && m_position - m_mediaDataPosition > UINT32_MAX;
    if (outgrown)
        widenMediaDataHeader();
    // After the widening, which moves the start of the media data, and before writeMovie, which
    // may append the movie and so advance m_position: the movie would then be counted as media
    // data.
    const Bytes header = mediaDataHeader(m_variant.large || outgrown);
    writeMovie(movie);
    outputAt(m_mediaDataPosition, header);
    return kOk;
}

int CMp4Packet::GetIndexInfo(PackageIndexInfo& info)
{
    const std::lock_guard lock(m_mutex);
    // Describes the samples so far and writes nothing to the file.
    const Bytes movie = m_movie ? m_movie->Write() : Bytes();
    if (movie.empty() || movie.size() > kMaxIndexSize)
        return 0;
    const MutableByteView index = m_indexBuffer.reserve(movie.size());
    if (index.empty())
        return kFailed;

    std::ranges::copy(movie, index.begin());
    // Points into m_indexBuffer, which a later call fills again.
    info.data = index.data();
    info.length = static_cast<uint32_t>(index.size());
    info.seekOrigin = OutputOrigin::Absolute;
    info.seekPosition = m_position;
    return static_cast<int>(index.size());
}

/// The track of that medium, set up by its first frame. Null when it has another codec.
CBox_trak* CMp4Packet::trackFor(const Mp4TrackInfo& info, ByteView frame)
{
    // Has an effect only for the first frame of a medium; later ones find the track as it was set
    // up.
    m_movie->Configure(info, frame);
    CBox_trak* track = m_movie->track(info.type);
    return track->encodeType() == info.encodeType ? track : nullptr;
}

void CMp4Packet::inputVideo(const PackageFrameInfo& frame)
{
    const bool sync = isSyncPicture(frame.frameSubtype);
    // The video track must begin with a sync picture. Pictures refused before that also cost the
    // sound that was waiting for them, and m_picturesLeftOut keeps inputAudio from holding more.
    // Once the track exists, a picture of a codec not carried is merely skipped.
    if (!carriesVideo(frame.encodeType) || (!sync && !m_movie->track(TrackType::Video))) {
        if (!m_movie->track(TrackType::Video)) {
            m_picturesLeftOut = true;
            m_soundBeforePictures.drop();
        }
        return;
    }
    ByteView data = frame.payload();
    CBox_trak* track = trackFor({.type = TrackType::Video,
                                 .encodeType = frame.encodeType,
                                 .width = frame.width,
                                 .height = frame.height,
                                 .pixelAspectWidth = frame.pixelAspectWidth,
                                 .pixelAspectHeight = frame.pixelAspectHeight,
                                 .frameRate = frame.frameRateOrDefault(),
                                 .frameDuration = frame.frameDuration},
                                data);
    if (!track)
        return;
    // Untimed pictures all last as long as the latest says: a source may learn their length only as they come.
    if (frame.presentationTime < 0 && frame.frameDuration != 0)
        track->sampleTable().setSampleDelta(frame.frameDuration);
    // The picture before those left out is shown until this one is.
    if (frame.presentationTime < 0 && frame.picturesLeftOut != 0)
        track->sampleTable().lengthenLast(frame.picturesLeftOut * track->sampleTable().sampleDelta());

    // Players show the first of untimed pictures that they reorder as late as they hold it back, and the sound from
    // the start.
    if (track->sampleTable().empty())
        m_firstHeldBack = static_cast<uint32_t>(frame.heldBack() * kMovieTimeScale / MediaBase::kMpegTicksPerSecond);
    // Without presentation times the track's start has to express the delay, including the sound's
    // lead. For timed pictures m_firstHeldBack is just remembered, in case writeAudio meets
    // untimed sound.
    if (frame.presentationTime < 0 && track->sampleTable().empty()) {
        m_firstHeldBack +=
            static_cast<uint32_t>(uint64_t{frame.soundLead} * kMovieTimeScale / MediaBase::kMpegTicksPerSecond);
        track->startAfter(m_firstHeldBack);
        if (frame.encodeType == EncodeType::Mpeg4 && frame.reorderFrames > 0)
            track->sampleTable().showInVopOrder();
    }
    // What comes back replaces the picture's data, whereas the MPEG-2 sequence header below is
    // copied and stays in the sample.
    if (frame.encodeType == EncodeType::Mpeg4 && frame.frameSubtype == FrameSubType::I)
        data = track->sampleTable().description().takeConfiguration(data);
    if (frame.encodeType == EncodeType::Mpeg2 && sync)
        track->sampleTable().description().copySequenceHeader(data);
    track->noteSourceTime(frame.presentationTime);
    m_soundGaps.picture(frame.presentationTime);
    writeSample(track, data, StreamParser::isH264(frame.encodeType) ? SampleForm::LengthPrefixed : SampleForm::AsItIs,
                sync, frame.presentationTime, frame.frameSubtype == FrameSubType::B);
    // The table can still be empty if the picture yielded no sample; the sound then waits for the
    // next one. It comes after the picture because writeAudio checks whether the video has
    // samples.
    if (!track->sampleTable().empty() && !m_soundBeforePictures.empty())
        releaseSoundBeforePictures(frame.presentationTime);
}

void CMp4Packet::releaseSoundBeforePictures(int64_t firstPictureTime)
{
    m_soundBeforePictures.release([&](const PackageFrameInfo& sound) {
        // Sound that precedes the picture by more than kLongestTrackOffset is dropped. Where
        // either has no time the distance is unknown and the sound is kept.
        const bool timed = sound.presentationTime >= 0 && firstPictureTime >= 0;
        if (!timed || firstPictureTime - sound.presentationTime <= kLongestTrackOffset)
            writeAudio(sound);
    });
}

void CMp4Packet::inputAudio(const PackageFrameInfo& frame)
{
    if (frame.encodeType != EncodeType::Aac && !StreamParser::isMpegAudio(frame.encodeType))
        return;
    if (!m_movie->track(TrackType::Video)) {
        // Sound beside pictures that were left out, or more than can wait, is dropped.
        if (!m_picturesLeftOut)
            m_soundBeforePictures.hold(frame);
        return;
    }
    writeAudio(frame);
}

// Needs the video track, which it uses unchecked: inputAudio returns early without one, and held
// sound is released only after a picture's sample.
void CMp4Packet::writeAudio(const PackageFrameInfo& frame)
{
    const bool isAac = frame.encodeType == EncodeType::Aac;
    ByteView data = frame.payload();
    CBox_trak* track = trackFor({.type = TrackType::Audio,
                                 .encodeType = frame.encodeType,
                                 .channels = frame.channels,
                                 .bitsPerSample = frame.bitsPerSample,
                                 .sampleRate = frame.sampleRate},
                                data);
    if (!track)
        return;

    // Untimed sound beside timed pictures (those of an AVI, timed by their order) starts where the first picture is
    // decoded, as it does beside untimed ones.
    CBox_trak* video = m_movie->track(TrackType::Video);
    if (frame.presentationTime < 0 && track->sampleTable().empty() && !video->sampleTable().empty())
        video->startAfter(m_firstHeldBack);
    // The first sound alone marks where the track starts in the source.
    if (track->sampleTable().empty())
        track->noteSourceTime(frame.presentationTime);

    // Views into the frame's payload; the bytes are first copied in writeSample.
    std::vector<ByteView> samples;
    if (isAac) {
        for (const ByteView unit : MediaBase::adtsAccessUnits(data))
            samples.push_back(unit);
    } else {
        // Without a header that can be read, the payload goes in whole as one sample. Otherwise
        // frames are cut off until no header follows or the last frame is incomplete: 1000 bytes
        // with frames of 417 give two samples, and the remaining 166 are left out.
        auto mpeg = MediaBase::parseMpegAudioHeader(data);
        if (!mpeg)
            samples.push_back(data);
        // A sample for each frame, as for AAC.
        for (; mpeg && mpeg->frameSize <= data.size(); mpeg = MediaBase::parseMpegAudioHeader(data)) {
            samples.push_back(data.first(mpeg->frameSize));
            data = data.subspan(mpeg->frameSize);
        }
    }
    // Before the new samples are added, since the gap lengthens the last one already in the table.
    keepGapBefore(frame, *track, samples.size());
    for (const ByteView sample : samples)
        writeSample(track, sample);
    if (isAac)
        track->addPadding(frame.paddingSamples);
}

void CMp4Packet::keepGapBefore(const PackageFrameInfo& frame, CBox_trak& track, size_t samples)
{
    // The rate is a divisor below.
    if (frame.sampleRate == 0)
        return;
    const uint64_t ticksPerSecond = MediaBase::kMpegTicksPerSecond;
    // The frame's length on the source's clock of 90,000 ticks a second: two samples of 1024 at
    // 48,000 Hz last 3840 ticks. Going back, a gap of 1920 ticks lengthens the last sample by
    // 1024.
    const auto duration =
        static_cast<int64_t>(samples * track.sampleTable().sampleDelta() * ticksPerSecond / frame.sampleRate);
    const auto gap = static_cast<uint64_t>(m_soundGaps.before(frame.presentationTime, duration));
    track.sampleTable().lengthenLast(static_cast<uint32_t>(gap * frame.sampleRate / ticksPerSecond));
}

/// Enough for `data` in any form. Empty when the buffer cannot grow that far.
MutableByteView CMp4Packet::sampleRoom(ByteView data)
{
    // The same buffer serves each sample, so a view is good until the next one is built.
    return m_sampleBuffer.reserve(kBoxHeaderSize + maxLengthPrefixedSize(data.size()));
}

void CMp4Packet::writeSample(CBox_trak* track, ByteView data, SampleForm form, bool sync, int64_t presentationTime,
                             bool bidirectional)
{
    // The sample's own "mdat" header, which its recorded position and length must leave out.
    const size_t headerSize = m_variant.boxPerSample ? kBoxHeaderSize : 0;
    const MutableByteView room = sampleRoom(data);
    ByteWriter out(room);
    {
        // The inner block ends the box, and so fills in its size, before the bytes are appended.
        std::optional<CBox> mdat;
        if (m_variant.boxPerSample)
            mdat.emplace(out, "mdat");
        if (form == SampleForm::LengthPrefixed)
            annexBToLengthPrefixed(data, out);
        else
            out.bytes(data);
    }
    // Nothing but a header came out, so neither a sample is recorded nor a byte written.
    if (out.position() == headerSize)
        return;

    // Private data comes without a track and is appended unrecorded.
    if (track) {
        // Recorded ahead of append(), which moves m_position past the sample. The position counts
        // from the start of the file, so it holds wherever the movie is put later.
        track->sampleTable().AddSample({.position = m_position + headerSize,
                                        .length = static_cast<uint32_t>(out.position() - headerSize),
                                        .sync = sync,
                                        .presentationTime = presentationTime,
                                        .bidirectional = bidirectional});
    }
    append(room.first(out.position()));
}

void CMp4Packet::writeFreeSpace(uint32_t payloadSize)
{
    append(freeBoxHeader(uint64_t{kBoxHeaderSize} + payloadSize));
    // One block of zeros is written repeatedly, so a large reservation takes no large buffer:
    // 150,000 bytes go out as 65,536, 65,536 and 18,928.
    const MutableByteView zeros = m_sampleBuffer.reserve(std::min<size_t>(payloadSize, kLeastSampleBufferSize));
    std::ranges::fill(zeros, 0);
    for (size_t left = payloadSize; left > 0;) {
        const ByteView piece = zeros.first(std::min(left, zeros.size()));
        append(piece);
        left -= piece.size();
    }
}

/// For the media data as far as it has been written.
Bytes CMp4Packet::mediaDataHeader(bool large) const
{
    // Runs from the header's start to the end of the file so far, and at least covers the header
    // itself when there is no data.
    const uint64_t size =
        std::max<uint64_t>(m_position - m_mediaDataPosition, large ? kLargeBoxHeaderSize : kBoxHeaderSize);
    Bytes header;
    ByteWriter out(header);
    if (large)
        writeLargeBoxHeader(out, "mdat", size);
    else
        writeBoxHeader(out, "mdat", static_cast<uint32_t>(size));
    return header;
}

/// Makes room for a 64-bit size without moving a sample, at the cost of the "free" box in front. If what remains of
/// that is too small to be a box, the media data takes it all.
void CMp4Packet::widenMediaDataHeader()
{
    // The header grows by 8 bytes towards the front. With the free box at 32 and 100 bytes
    // reserved, the media data moves from 140 to 132 and the free box shrinks to 100 bytes.
    m_mediaDataPosition -= kLargeBoxHeaderSize - kBoxHeaderSize;
    const uint64_t freeSize = m_mediaDataPosition - m_freePosition;
    // With 5 bytes reserved, only 5 would remain between 32 and 37, so the media data starts at
    // 32. The bytes left over behind its header are referred to by no sample.
    if (freeSize >= kBoxHeaderSize)
        outputAt(m_freePosition, freeBoxHeader(freeSize));
    else
        m_mediaDataPosition = m_freePosition;
}

void CMp4Packet::writeMovie(ByteView movie)
{
    const uint64_t freeSize = m_mediaDataPosition - m_freePosition;
    // A header's worth must remain, because what is left in front of the movie has to be a box of
    // its own. Otherwise the movie goes behind the samples and the free space stays as it is.
    if (freeSize < kBoxHeaderSize + movie.size()) {
        append(movie);
        return;
    }
    // The movie ends exactly where the media data begins. Of 1008 free bytes and a movie of 600, a
    // free box of 408 remains; a remainder of exactly 8 is an empty box.
    outputAt(m_freePosition, freeBoxHeader(freeSize - movie.size()));
    outputAt(m_mediaDataPosition - movie.size(), movie);
}

void CMp4Packet::append(ByteView piece)
{
    // Advances by what outputAt reports, so later positions follow from its answer. Patches call
    // outputAt directly and leave the end where it is.
    m_position += outputAt(m_position, piece);
}

} // namespace Zarvo::StreamPackage
