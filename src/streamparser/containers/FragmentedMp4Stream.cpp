/*
 * Turns a growing window of MP4 bytes into timed audio and video frames. The top-level walk in
 * parse leaves an incomplete box in the window for the next call. A movie box has to come first,
 * because readMovie fills m_tracks and track runs of an unlisted track are ignored. A fragment
 * takes two passes: readFragment gathers the samples of its tracks and sorts them by decode time,
 * then deliver rewrites their bytes and times for the sink. The track table, running decode times,
 * skip count and codec parsers outlive a call, so the input must arrive in order.
 */
#include "streamparser/containers/FragmentedMp4Stream.h"

#include "mediabase/MpegAudio.h"
#include "mediabase/NalUnits.h"
#include "streamparser/core/Words.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

// The short form: a 32-bit size and a 32-bit type. The long form has eight bytes more, so a body's
// length must be worked out from BoxHeader::headerSize and not from this constant.
constexpr size_t kBoxHeaderSize = 8;
/// Every time is moved this much later, so that sound which an edit list puts before the first picture keeps a time.
constexpr int64_t kTimeBase = 90000;
constexpr int64_t kTicksPerSecond = 90000;

// Set in the flags of a sample that decoding cannot start from. Where neither run, track fragment
// nor movie box gives flags they are 0, so the sample counts as a key frame.
constexpr uint32_t kNonSyncSample = 0x10000;

struct BoxHeader {
    uint32_t type = 0;
    uint64_t size = 0; ///< With the header; 0 when the box runs to the end of what holds it.
    size_t headerSize = kBoxHeaderSize;
};

std::optional<BoxHeader> parseBoxHeader(ByteView bytes)
{
    ByteReader in(bytes);
    BoxHeader box{.size = in.be32()};
    box.type = in.be32();
    // A size field of 1 means that the real size follows the type in 64 bits, which makes the
    // header 16 bytes long.
    if (box.size == 1) {
        box.size = in.be64();
        box.headerSize += sizeof(uint64_t);
    }
    // Callers subtract the header's size from the box's, so a smaller size would wrap round to a
    // huge body. Size 0 passes because it has a meaning of its own, which each caller must handle
    // before subtracting.
    if (!in.ok() || (box.size != 0 && box.size < box.headerSize))
        return std::nullopt;
    return box;
}

/// Calls `visit(type, body)` for each box in `in`, up to the first damaged one.
template <typename Visit>
void forEachBox(ByteReader in, Visit visit)
{
    // The loop always advances, since parseBoxHeader lets no nonzero size below the header's
    // through. A tail of fewer than eight bytes is ignored. Each body gets a reader of its own, so
    // a visitor may leave it half read without upsetting the walk.
    while (in.remaining() >= kBoxHeaderSize) {
        const auto box = parseBoxHeader(in.rest());
        if (!box || box->size > in.remaining())
            return;
        const size_t size = box->size == 0 ? in.remaining() : size_t(box->size);
        in.skip(box->headerSize);
        visit(box->type, in.sub(size - box->headerSize));
    }
}

/// Skips a full box's version and flags, and gives the version.
uint8_t takeVersion(ByteReader& in, uint32_t* flags = nullptr)
{
    const uint8_t version = in.u8();
    const uint32_t bits = in.be24();
    if (flags)
        *flags = bits;
    return version;
}

// The version must come from the same box: version 1 stores times in 64 bits and the others in 32,
// and the wrong width would shift every field read afterwards.
uint64_t takeTime(ByteReader& in, uint8_t version)
{
    return version == 1 ? in.be64() : in.be32();
}

/// The timescale of a movie or media header.
uint32_t readTimescale(ByteReader in)
{
    const uint8_t version = takeVersion(in);
    takeTime(in, version); // creation
    takeTime(in, version); // modification
    return in.be32();
}

/// Wide enough for a difference or sum of a file's 64-bit times, times a clock rate.
using WideTicks = __int128;

/// In ticks of 90 kHz, held within 2^60 so that a few such times add up without overflow, whatever the file states.
int64_t scaled(WideTicks ticks, uint32_t timescale)
{
    // The product is formed in 128 bits before dividing, as a 64-bit time multiplied by 90000 can
    // need 81 bits. For 1024 ticks at 48000 a second the result is 1024 * 90000 / 48000 = 1920. A
    // timescale of 0 gives 0 instead of a division by zero.
    constexpr WideTicks kMost = WideTicks{1} << 60;
    return timescale == 0 ? 0 : static_cast<int64_t>(std::clamp(ticks * kTicksPerSecond / timescale, -kMost, kMost));
}

void appendAnnexB(Bytes& out, ByteView unit)
{
    // A start code with nothing behind it would be no unit. deliver also relies on this: a sample
    // holding nothing but empty units adds no bytes, and so is recognised as having no picture.
    if (unit.empty())
        return;
    append(out, kLongStartCode);
    append(out, unit);
}

void readAvcConfiguration(ByteReader in, CFragmentedMp4Stream::Track& track)
{
    in.skip(4); // version, profile, compatibility, level
    // The low two bits hold the length's size less one, so 0xFF gives 4. The result is always 1 to
    // 4, which fits the 32-bit length that deliver assembles.
    track.lengthSize = (in.u8() & 3) + 1;
    // The upper three bits of this count are reserved: 0xE1 means one sequence parameter set. The
    // count of picture parameter sets below uses its whole byte.
    for (int sets = in.u8() & 0x1F; sets > 0; --sets)
        appendAnnexB(track.parameterSets, in.bytes(in.be16()));
    for (int sets = in.u8(); sets > 0; --sets)
        appendAnnexB(track.parameterSets, in.bytes(in.be16()));
}

void readHevcConfiguration(ByteReader in, CFragmentedMp4Stream::Track& track)
{
    constexpr size_t kBeforeLengthSize = 21;
    in.skip(kBeforeLengthSize);
    track.lengthSize = (in.u8() & 3) + 1;
    // The counts come from the file and may claim 255 arrays of 65535 units, so both loops also
    // stop once the reader has run out of data.
    for (int arrays = in.u8(); arrays > 0 && in.ok(); --arrays) {
        in.skip(1); // the units' type
        for (int units = in.be16(); units > 0 && in.ok(); --units)
            appendAnnexB(track.parameterSets, in.bytes(in.be16()));
    }
}

/// A descriptor of the elementary stream descriptor box: its tag and body.
std::pair<uint8_t, ByteReader> takeDescriptor(ByteReader& in)
{
    const uint8_t tag = in.u8();
    size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t byte = in.u8();
        // Each length byte carries seven bits, highest first, and its top bit says that another
        // follows. The bytes 80 80 80 22 thus give 0x22, or 34. Four bytes are the most that are
        // read.
        length = length << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    // A length beyond the enclosing data is cut to what is left, so a descriptor with an
    // overstated length is still read as far as it goes.
    return {tag, in.sub(std::min(length, in.remaining()))};
}

void readEsDescriptor(ByteReader in, CFragmentedMp4Stream::Track& track)
{
    constexpr uint8_t kEsDescriptor = 3, kDecoderConfig = 4, kDecoderSpecificInfo = 5;
    constexpr uint8_t kDependsOnStream = 0x80, kHasUrl = 0x40, kHasOcrStream = 0x20;

    takeVersion(in);
    auto [tag, es] = takeDescriptor(in);
    if (tag != kEsDescriptor)
        return;
    es.skip(2); // ES_ID
    const uint8_t flags = es.u8();
    // These three fields are present only when their flag is set, and they must be passed in this
    // order to land on the decoder configuration.
    if (flags & kDependsOnStream)
        es.skip(2);
    if (flags & kHasUrl)
        es.skip(es.u8());
    if (flags & kHasOcrStream)
        es.skip(2);
    auto [configTag, config] = takeDescriptor(es);
    if (configTag != kDecoderConfig)
        return;
    const uint8_t objectType = config.u8();
    config.skip(12); // stream type, buffer size, bit rates
    constexpr uint8_t kMpeg4Audio = 0x40, kMpeg2AacMain = 0x66, kMpeg2AacSsr = 0x68;
    constexpr uint8_t kMpeg2Audio = 0x69, kMpeg1Audio = 0x6B;
    // MPEG audio needs no decoder-specific data: deliver reads the rate and channels from the
    // header of each sample.
    if (objectType == kMpeg2Audio || objectType == kMpeg1Audio) {
        track.codec = EncodeType::MpegAudio;
        return;
    }
    if (objectType != kMpeg4Audio && (objectType < kMpeg2AacMain || objectType > kMpeg2AacSsr))
        return;
    while (!config.atEnd() && config.ok()) {
        auto [infoTag, info] = takeDescriptor(config);
        if (infoTag == kDecoderSpecificInfo) {
            track.aacConfig = parseAudioSpecificConfig(info.rest());
            track.aacSpeakers = programConfigOfAudioSpecificConfig(info.rest());
        }
    }
    // The codec becomes AAC only together with a configuration, which is why deliver can
    // dereference aacConfig unchecked. Without one the codec stays unknown. The configuration's
    // rate and channels replace those of the sample entry, but a 0 from either lookup leaves the
    // entry's value standing.
    if (track.aacConfig) {
        track.codec = EncodeType::Aac;
        if (const int rate = aacSampleRate(track.aacConfig->samplingFrequencyIndex))
            track.sampleRate = rate;
        if (const int channels = track.aacSpeakers ? track.aacSpeakers->channels
                                                   : aacChannelCount(track.aacConfig->channelConfiguration))
            track.channels = channels;
    }
}

void readSampleEntry(uint32_t type, ByteReader in, CFragmentedMp4Stream::Track& track)
{
    constexpr size_t kVisualEntrySize = 78;
    constexpr size_t kAudioEntrySize = 28;
    constexpr size_t kAudioEntryVersion1Extra = 16;

    if (type == fourCc("avc1") || type == fourCc("avc3") || type == fourCc("hvc1") || type == fourCc("hev1")) {
        const bool isAvc = type == fourCc("avc1") || type == fourCc("avc3");
        track.codec = isAvc ? EncodeType::H264 : EncodeType::H265;
        // The fixed fields of a visual entry, after which its child boxes begin. Picture size is
        // not taken from here.
        in.skip(kVisualEntrySize);
        forEachBox(in, [&](uint32_t child, ByteReader body) {
            if (isAvc && child == fourCc("avcC"))
                readAvcConfiguration(body, track);
            else if (!isAvc && child == fourCc("hvcC"))
                readHevcConfiguration(body, track);
        });
    } else if (type == fourCc("mp4a")) {
        in.skip(8); // reserved, data reference index
        const uint16_t version = in.be16();
        in.skip(6); // revision, vendor
        track.channels = in.be16();
        in.skip(6); // sample size, compression, packet size
        // The rate is 16.16 fixed point, so the upper half is the whole number: 0xBB800000 gives
        // 48000.
        track.sampleRate = int32_t(in.be32() >> 16);
        if (version == 1)
            in.skip(kAudioEntryVersion1Extra);
        static_assert(kAudioEntrySize == 8 + 2 + 6 + 2 + 6 + 4);
        forEachBox(in, [&](uint32_t child, ByteReader body) {
            if (child == fourCc("esds"))
                readEsDescriptor(body, track);
        });
    }
}

void readEditList(ByteReader in, uint32_t movieTimescale, CFragmentedMp4Stream::Track& track)
{
    const uint8_t version = takeVersion(in);
    WideTicks empty = 0;
    // A negative media time marks an empty edit, whose duration delays the track; the first other
    // entry gives the start in the media, and later ones are not read. An empty edit of 500 at a
    // movie timescale of 1000 makes emptyLead 45000. Durations count in the movie's timescale but
    // media times in the track's, so the two are kept apart.
    for (uint32_t entries = in.be32(); entries > 0 && in.ok(); --entries) {
        const uint64_t duration = takeTime(in, version);
        // The 32-bit form is sign-extended by way of int32_t, so that 0xFFFFFFFF becomes -1 and is
        // seen as an empty edit.
        const int64_t mediaTime = version == 1 ? int64_t(in.be64()) : int64_t(int32_t(in.be32()));
        in.skip(4); // rate
        if (mediaTime >= 0) {
            track.mediaStart = mediaTime;
            break;
        }
        empty += duration;
    }
    track.emptyLead = scaled(empty, movieTimescale);
}

} // namespace

// One entry of a track run, resolved to absolute values while the fragment is read. The offset and
// size have been checked against the unit before it is stored, so deliver's caller can cut out the
// bytes directly.
struct CFragmentedMp4Stream::Sample {
    uint32_t trackId = 0;
    size_t offset = 0; ///< In the fragment's unit.
    size_t size = 0;
    uint64_t decodeTime = 0; ///< In the track's ticks.
    int64_t compositionOffset = 0;
    uint32_t duration = 0;
    uint32_t flags = 0;
    int64_t order = 0; ///< The decode time in 90 kHz, to put the tracks' samples in one order.
};

Result CFragmentedMp4Stream::parse(CLogicData& window, IFrameCallBack& sink)
{
    // Holds the ADTS and Annex B bytes that deliver made during the last call. They are released
    // here, so a sink must not use them past the next parse.
    m_copies.clear();
    // A skip can span many calls: with 1000 bytes to pass and 400 in the window, 400 are dropped
    // now and 600 remain for later calls.
    size_t pos = std::min<uint64_t>(m_skipping, window.total());
    m_skipping -= pos;
    while (window.has(pos, kBoxHeaderSize)) {
        const auto box = parseBoxHeader(window.span(pos, std::min<size_t>(window.total() - pos, 16)));
        if (!box) {
            // Not a box: the rest is passed over until one begins.
            ++pos;
            continue;
        }
        if (box->size == 0 || box->size > kMaxUnfinishedBytes) {
            // Too long to hold (or to its end, unknown in a stream): its bytes are passed over.
            m_skipping = box->size == 0 ? UINT64_MAX : box->size;
            const size_t here = std::min<uint64_t>(m_skipping, window.total() - pos);
            m_skipping -= here;
            pos += here;
            continue;
        }
        const auto size = size_t(box->size);
        if (box->type == fourCc("moof")) {
            // The fragment is read with the media data box after it.
            const auto data = window.has(pos + size, kBoxHeaderSize)
                                  ? parseBoxHeader(window.span(pos + size, kBoxHeaderSize))
                                  : std::nullopt;
            if (!window.has(pos + size, kBoxHeaderSize) ||
                (data && data->type == fourCc("mdat") && !window.has(pos + size, size_t(data->size))))
                break;
            const size_t unit = data && data->type == fourCc("mdat") && data->size <= kMaxUnfinishedBytes
                                    ? size + size_t(data->size)
                                    : size;
            readFragment(window.span(pos, unit), window.base() + pos, sink);
            pos += unit;
            continue;
        }
        // The position still stands at the header, so the box's full size is skipped, header
        // included. The data need not be held until the box is complete.
        if (box->type == fourCc("mdat")) {
            // Media data that no fragment describes.
            m_skipping = box->size;
            const size_t here = std::min<uint64_t>(m_skipping, window.total() - pos);
            m_skipping -= here;
            pos += here;
            continue;
        }
        // Any other box is waited for until it is whole, since the readers of the movie box expect
        // all its children at once.
        if (!window.has(pos, size))
            break;
        if (box->type == fourCc("moov"))
            readMovie(ByteReader(window.span(pos + box->headerSize, size - box->headerSize)));
        pos += size;
    }
    return window.keepFrom(pos);
}

EncodeType CFragmentedMp4Stream::declaredAudio() const
{
    // The map runs by track ID, so with several audio tracks the one with the lowest ID is
    // reported.
    for (const auto& [id, track] : m_tracks) {
        if (!track.isVideo && track.codec != EncodeType::Unknown)
            return track.codec;
    }
    return EncodeType::Unknown;
}

void CFragmentedMp4Stream::readMovie(ByteReader in)
{
    // A new movie box, as each start of a download brings, names the tracks anew.
    m_tracks.clear();
    // A parser belongs to a track ID, and the new movie may give the same ID to another codec.
    // Keeping the old parser would feed it the wrong kind of data.
    m_codecs.clear();
    uint32_t movieTimescale = 0;
    // Order matters here: a track needs the movie timescale for its edit list, which without it
    // yields no empty lead, and the fragment defaults apply only to tracks already in the table.
    forEachBox(in, [&](uint32_t type, ByteReader body) {
        if (type == fourCc("mvhd"))
            movieTimescale = readTimescale(body);
        else if (type == fourCc("trak"))
            readTrack(body, movieTimescale);
        else if (type == fourCc("mvex")) {
            forEachBox(body, [&](uint32_t child, ByteReader defaults) {
                if (child != fourCc("trex"))
                    return;
                takeVersion(defaults);
                const auto found = m_tracks.find(defaults.be32());
                defaults.skip(4); // sample description index
                if (found == m_tracks.end())
                    return;
                found->second.defaultDuration = defaults.be32();
                found->second.defaultSize = defaults.be32();
                found->second.defaultFlags = defaults.be32();
            });
        }
    });
}

void CFragmentedMp4Stream::readTrack(ByteReader in, uint32_t movieTimescale)
{
    Track track;
    uint32_t id = 0;
    bool isSound = false;
    forEachBox(in, [&](uint32_t type, ByteReader body) {
        if (type == fourCc("tkhd")) {
            const uint8_t version = takeVersion(body);
            takeTime(body, version);
            takeTime(body, version);
            id = body.be32();
        } else if (type == fourCc("edts")) {
            forEachBox(body, [&](uint32_t child, ByteReader list) {
                if (child == fourCc("elst"))
                    readEditList(list, movieTimescale, track);
            });
        } else if (type == fourCc("mdia")) {
            forEachBox(body, [&](uint32_t child, ByteReader media) {
                if (child == fourCc("mdhd")) {
                    track.timescale = readTimescale(media);
                } else if (child == fourCc("hdlr")) {
                    media.skip(8); // version, flags, pre_defined
                    const uint32_t handler = media.be32();
                    track.isVideo = handler == fourCc("vide");
                    isSound = handler == fourCc("soun");
                } else if (child == fourCc("minf")) {
                    // Every child of the media information box is searched for a sample
                    // description, so the sample table between them is not asked for by name.
                    forEachBox(media, [&](uint32_t, ByteReader info) {
                        forEachBox(info, [&](uint32_t table, ByteReader descriptions) {
                            if (table != fourCc("stsd"))
                                return;
                            descriptions.skip(8); // version, flags, entry count
                            forEachBox(descriptions, [&](uint32_t entry, ByteReader body) {
                                // The first entry with a known codec describes the track. Later
                                // entries are passed over, so their parameter sets do not mix with
                                // the first one's.
                                if (track.codec == EncodeType::Unknown)
                                    readSampleEntry(entry, body, track);
                            });
                        });
                    });
                }
            });
        }
    });
    // Everything that readFragment and deliver rely on is checked once here: the track is picture
    // or sound, its ticks can be converted and its codec is known. The ID may be read in any order
    // among the boxes, hence the store at the end.
    if ((track.isVideo || isSound) && track.timescale != 0 && track.codec != EncodeType::Unknown)
        m_tracks[id] = std::move(track);
}

void CFragmentedMp4Stream::readFragment(ByteView unit, uint64_t unitPosition, IFrameCallBack& sink)
{
    constexpr uint32_t kBaseDataOffset = 0x1, kSampleDescription = 0x2, kDefaultDuration = 0x8, kDefaultSize = 0x10,
                       kDefaultFlags = 0x20, kBaseIsFragment = 0x20000;
    constexpr uint32_t kDataOffset = 0x1, kFirstSampleFlags = 0x4, kSampleDuration = 0x100, kSampleSize = 0x200,
                       kSampleFlags = 0x400, kCompositionOffset = 0x800;

    std::vector<Sample> samples;
    // The result is used unchecked because parse has already read this same header, ruled out size
    // 0 and made sure that the whole fragment is in the window.
    const auto fragment = parseBoxHeader(unit);
    ByteReader in(unit);
    in.skip(fragment->headerSize);
    size_t endOfData = 0; ///< Of the track fragment before: where the next one's data begins by default.
    forEachBox(in.sub(size_t(fragment->size) - fragment->headerSize), [&](uint32_t type, ByteReader body) {
        if (type != fourCc("traf"))
            return;
        Track* track = nullptr;
        uint32_t trackId = 0;
        int64_t base = int64_t(endOfData);
        uint32_t duration = 0, size = 0, flags = 0;
        bool hasDecodeTime = false;
        uint64_t decodeTime = 0;
        forEachBox(body, [&](uint32_t child, ByteReader box) {
            uint32_t boxFlags = 0;
            if (child == fourCc("tfhd")) {
                takeVersion(box, &boxFlags);
                trackId = box.be32();
                const auto found = m_tracks.find(trackId);
                track = found == m_tracks.end() ? nullptr : &found->second;
                // An explicit base is a position in the whole input, so the unit's own position is
                // taken off: base 5000 with the unit at 4000 becomes 1000.
                if (boxFlags & kBaseDataOffset)
                    base = int64_t(box.be64()) - int64_t(unitPosition);
                else if ((boxFlags & kBaseIsFragment) || endOfData == 0)
                    base = 0; // The fragment's first byte.
                if (boxFlags & kSampleDescription)
                    box.skip(4);
                // Defaults are layered: a value in the track fragment header wins over the movie
                // box's, and a value in the run itself wins over both.
                duration = boxFlags & kDefaultDuration ? box.be32() : track ? track->defaultDuration : 0;
                size = boxFlags & kDefaultSize ? box.be32() : track ? track->defaultSize : 0;
                flags = boxFlags & kDefaultFlags ? box.be32() : track ? track->defaultFlags : 0;
            } else if (child == fourCc("tfdt")) {
                const uint8_t version = takeVersion(box);
                decodeTime = takeTime(box, version);
                hasDecodeTime = true;
            } else if (child == fourCc("trun") && track) {
                // The stated time applies to the first run after it. Further runs, and fragments
                // that state no time, carry on from where the track's previous sample ended.
                if (std::exchange(hasDecodeTime, false))
                    track->nextDecodeTime = decodeTime;
                const uint8_t version = takeVersion(box, &boxFlags);
                uint32_t count = box.be32();
                int64_t offset = boxFlags & kDataOffset ? base + int32_t(box.be32()) : int64_t(endOfData);
                const uint32_t firstFlags = boxFlags & kFirstSampleFlags ? box.be32() : flags;
                for (bool first = true; count > 0 && box.ok(); --count, first = false) {
                    Sample sample{.trackId = trackId, .decodeTime = track->nextDecodeTime};
                    sample.duration = boxFlags & kSampleDuration ? box.be32() : duration;
                    sample.size = boxFlags & kSampleSize ? box.be32() : size;
                    sample.flags = boxFlags & kSampleFlags ? box.be32() : first ? firstFlags : flags;
                    if (boxFlags & kCompositionOffset) {
                        const uint32_t value = box.be32();
                        sample.compositionOffset = version == 0 ? int64_t{value} : int64_t{int32_t(value)};
                    }
                    // A sample whose fields were cut short is dropped before its partly read
                    // duration can move the track's clock.
                    if (!box.ok())
                        break;
                    // The clock moves before the bounds check, so a sample without data here still
                    // takes up its time and those after it are not pulled forward.
                    track->nextDecodeTime += sample.duration;
                    if (offset < 0 || size_t(offset) > unit.size() || sample.size > unit.size() - size_t(offset))
                        continue; // Not in this fragment's data.
                    sample.offset = size_t(offset);
                    sample.order = scaled(sample.decodeTime, track->timescale);
                    offset += int64_t(sample.size);
                    endOfData = size_t(offset);
                    samples.push_back(sample);
                }
            }
        });
    });
    // Runs are stored track by track, but the sink should get sound and picture interleaved. The
    // stable sort keeps samples of equal decode time as they stood in the file.
    std::ranges::stable_sort(samples, {}, &Sample::order);
    for (const Sample& sample : samples) {
        Track& track = m_tracks[sample.trackId];
        deliver(sample, track, unit.subspan(sample.offset, sample.size), sink);
    }
}

void CFragmentedMp4Stream::deliver(const Sample& sample, Track& track, ByteView data, IFrameCallBack& sink)
{
    const auto timeOf = [&](WideTicks mediaTime) {
        // The edit list's start is subtracted and the time base added. Sound at media time 0 with
        // a start of 1024 at 48000 a second comes to 90000 - 1920 = 88080, which would be negative
        // without the base.
        return kTimeBase + track.emptyLead + scaled(mediaTime - track.mediaStart, track.timescale);
    };
    ParserFrameInfo frame{.encodeType = track.codec, .streamType = StreamType::Mp4};
    frame.presentationTime = std::max<int64_t>(timeOf(WideTicks{sample.decodeTime} + sample.compositionOffset), 0);
    frame.timestamp = int32_t(frame.presentationTime / 90);
    if (!track.isVideo) {
        frame.frameType = FrameType::Audio;
        frame.sampleRate = track.sampleRate;
        frame.channels = track.channels;
        frame.bitsPerSample = 16;
        if (track.codec == EncodeType::Aac) {
            auto adts = makeAdtsFrame(*track.aacConfig, track.aacSpeakers, data);
            if (!adts)
                return;
            data = m_copies.adopt(std::move(*adts));
        } else if (const auto header = parseMpegAudioHeader(data)) {
            frame.sampleRate = int32_t(header->sampleRate);
            frame.channels = int32_t(header->channels);
        }
        frame.setFrameAndPayload(data);
        frame.sequence = m_helper.nextAudioSequence();
        sink.onFrame(frame);
        return;
    }

    const bool isKey = !(sample.flags & kNonSyncSample);
    Bytes picture;
    // The container keeps parameter sets apart from the samples, so they are put before a key
    // frame to let a decoder start there.
    if (isKey)
        append(picture, track.parameterSets);
    const size_t parameterSetsSize = picture.size();
    ByteReader units(data);
    // Strictly more than a length field must remain, as a length with nothing after it holds no
    // unit. A length that overruns the sample is cut to what is left.
    while (units.remaining() > track.lengthSize) {
        uint32_t length = 0;
        for (size_t i = 0; i < track.lengthSize; ++i)
            length = length << 8 | units.u8();
        appendAnnexB(picture, units.bytes(std::min<size_t>(length, units.remaining())));
    }
    // Parameter sets alone are no picture, so a sample without any unit is dropped before it takes
    // a sequence number.
    if (picture.size() == parameterSetsSize)
        return;
    frame.frameType = FrameType::Video;
    frame.frameSubType = isKey ? FrameSubType::I : FrameSubType::P;
    frame.deinterlace = kWholeFrame;
    // Without an offset the decode time equals the presentation time, so it is set only where the
    // two differ.
    if (sample.compositionOffset != 0)
        frame.decodeTime = std::max<int64_t>(timeOf(sample.decodeTime), 0);
    auto& codec = m_codecs[sample.trackId];
    if (!codec)
        codec = createESParser(track.codec);
    const ByteView annexB = m_copies.adopt(std::move(picture));
    frame.setFrameAndPayload(annexB);
    codec->fill(annexB, frame);
    // The container's duration is a fallback for when the codec parser has found none. Adding half
    // the duration rounds the rate: 3003 ticks give (90000 + 1501) / 3003 = 30, where plain
    // division would give 29.
    if (frame.frameDuration == 0 && sample.duration != 0) {
        frame.frameDuration = int32_t(scaled(sample.duration, track.timescale));
        if (frame.frameRate < 1 && frame.frameDuration > 0)
            frame.frameRate = int32_t((kTicksPerSecond + frame.frameDuration / 2) / frame.frameDuration);
    }
    m_helper.applyKeyFrameProperties(frame);
    frame.encodeType = track.codec;
    frame.sequence = m_helper.nextVideoSequence();
    sink.onFrame(frame);
}

} // namespace Zarvo::StreamParser
