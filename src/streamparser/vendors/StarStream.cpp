/*
 * Works through a block in two stages: the index fills a queue of entries, then each entry's data
 * is cut from the window in queue order. The queue, base time and frame rate outlive a call, so a
 * block may arrive in pieces. A picture's codec word can change the frame's stream type from Star,
 * and deliverFrame uses that type to choose the inner parser. Audio entries keep the Star type and
 * go straight to the sink.
 */
#include "streamparser/vendors/StarStream.h"

#include "mediabase/ByteReader.h"
#include "streamparser/containers/MpegSystems.h"
#include "streamparser/vendors/LiyuanStream.h"
#include "streamparser/zvav/ZVAVStream.h"

namespace Zarvo::StreamParser {

using MediaBase::ByteReader;

namespace {

StreamType hikFormatOf(ByteView data)
{
    const uint32_t word = ByteReader(data).be32();
    if (word == startCodeWord(StreamId::kPackHeader))
        return StreamType::HikPs;
    return word == kLittleEndianOne ? StreamType::HikPrivate : StreamType::Unknown;
}

/// Sets the codec of a bare picture, or the format that wraps it.
void identify(uint32_t codec, ParserFrameInfo& frame)
{
    // Lower-case codec words match as well. An unknown word changes nothing, so the picture goes
    // out as a plain Star frame.
    switch (toUpperAscii(codec)) {
    case fourCc("X264"):
    case fourCc("H264"):
        frame.encodeType = EncodeType::H264;
        break;
    case fourCc("SVM4"):
    case fourCc("M4S2"):
        frame.encodeType = EncodeType::Mpeg4;
        break;
    case fourCc("HKH4"):
        frame.streamType = hikFormatOf(frame.frameBytes());
        break;
    case fourCc("ZVM4"):
    case fourCc("ZVH4"):
        frame.streamType = StreamType::ZVAV;
        break;
    case fourCc("SVH4"):
        frame.encodeType = EncodeType::H264;
        frame.streamType = StreamType::Liyuan;
        break;
    default:
        break;
    }
}

} // namespace

Result CStarStream::parse(CLogicData& window, IFrameCallBack& sink)
{
    // Drops the copies made for the previous call's frames.
    m_copies.clear();
    for (size_t pos = 0;;) {
        // Queued entries come first because their data begins right at `pos`. Searching for a
        // block now could take an FGGF inside that data for a new index.
        while (!m_entries.empty()) {
            if (!readEntry(window, pos, sink))
                return window.keepFrom(pos);
        }
        const auto block = findWord(window.bytes(), pos, [](uint32_t word) { return word == fourCc("FGGF"); });
        if (!block)
            return window.keepFrom(startOfCutWord(window, pos));
        pos = block->pos;
        if (!readBlockIndex(window, pos))
            return window.keepFrom(pos);
    }
}

// The header takes 20 bytes and each entry 20 more, so a count of 3 puts the first entry's data at
// `pos` + 80. Nothing is queued or changed until the whole index is there.
bool CStarStream::readBlockIndex(const CLogicData& window, size_t& pos)
{
    constexpr size_t kEntrySize = 20;

    ByteReader in(window.from(pos));
    in.skip(8);
    const uint32_t baseTime = in.le32();
    in.skip(4);
    const size_t count = in.le16();
    in.skip(2);
    ByteReader index = in.sub(count * kEntrySize);
    if (!in.ok())
        return false;

    while (!index.atEnd()) {
        // Braced initialisers are evaluated from left to right, so these reads follow the order of
        // the bytes.
        Entry entry{.length = index.le32(), .time = index.le32(), .codec = index.be32()};
        index.skip(2);
        entry.width = index.le16();
        entry.height = index.le16();
        entry.type = index.le16();
        m_entries.push_back(entry);
    }
    m_baseTime = baseTime;
    // Must run before the entries are reordered, since it takes the first and last picture times
    // from the queue's order. The partition has to be stable because data is found only by adding
    // up the lengths before it.
    measureFrameRate();
    // Entries without data are reported at the end of their block.
    std::ranges::stable_partition(m_entries, [](const Entry& entry) { return entry.length != 0; });
    // An empty index moves on by the marker word alone; without any step the search would find the
    // same block for ever.
    pos += count ? in.position() : kWordSize;
    return true;
}

void CStarStream::measureFrameRate()
{
    std::vector<uint32_t> times;
    for (const Entry& entry : m_entries) {
        if (entry.isVideo())
            times.push_back(entry.time);
    }
    // Pictures at 0, 40 and 80 ms give 2 * 1000 / 80 = 25. A single picture, or times that do not
    // rise, keep the earlier block's rate and avoid a division by zero.
    if (!times.empty() && times.back() > times.front())
        m_frameRate = int32_t((times.size() - 1) * 1000 / (times.back() - times.front()));
}

bool CStarStream::readEntry(CLogicData& window, size_t& pos, IFrameCallBack& sink)
{
    const Entry entry = m_entries.front();
    const bool implausible = entry.length > kMaxStatedLength;
    // Only a plausible length is worth waiting for. The entry stays queued until its data is
    // complete, so the next call tries it again.
    if (!implausible && !window.has(pos, entry.length))
        return false;
    m_entries.pop_front();
    window.setFramePositions(pos, pos);

    ParserFrameInfo frame{.streamType = StreamType::Star};
    if (entry.length == 0 || implausible) {
        // Without this length the data of the entries behind it cannot be found.
        if (implausible)
            m_entries.clear();
        frame.frameStatus = FrameStatus::NoFrame;
        sink.onFrame(frame);
        return true;
    }

    frame.setFrameAndPayload(window.span(pos, entry.length));
    pos += entry.length;
    if (entry.isVideo())
        describePicture(entry, frame);
    else
        frame.frameType = FrameType::Audio;
    deliverFrame(frame, sink);
    return true;
}

void CStarStream::describePicture(const Entry& entry, ParserFrameInfo& frame)
{
    frame.frameType = FrameType::Video;
    frame.frameSubType = entry.isKeyFrame() ? FrameSubType::I : FrameSubType::P;
    frame.width = entry.width;
    frame.height = entry.height;
    frame.frameRate = m_frameRate;
    // The sum is unsigned, so it wraps round instead of overflowing.
    frame.timestamp = int32_t(m_baseTime + entry.time);
    frame.sequence = nextVideoSequence();
    frame.deinterlace = kWholeFrame;
    // Comes after the frame's bytes are set, because the HKH4 case looks into them to tell the two
    // formats apart.
    identify(entry.codec, frame);
}

void CStarStream::deliverFrame(ParserFrameInfo& frame, IFrameCallBack& sink)
{
    const ByteView entry = frame.frameBytes();
    if (frame.streamType == StreamType::HikPs) {
        // One entry may yield several inner frames. The relay takes each by value, stores it with
        // the entry's bytes as its frame, and passes it on itself; hence the return below, which
        // keeps the outer frame from being sent too.
        FrameCallBackOf relay([&](ParserFrameInfo inner) {
            m_copies.storeFrame(entry, inner.payloadBytes(), inner);
            sink.onFrame(inner);
        });
        m_hikPs.parseFrameRecord(frame, relay);
        return;
    }

    if (frame.streamType == StreamType::HikPrivate) {
        m_hikPrivate.parseFrameRecord(frame);
    } else if (frame.streamType == StreamType::Liyuan) {
        m_copies.storeFrame(entry, collectNalUnits(entry), frame);
    } else if (frame.streamType == StreamType::ZVAV) {
        CZVAVStream::parseFrameRecord(frame);
        // The inner parser may have changed the frame type, so it is tested again here.
        if (frame.frameType == FrameType::Video)
            carryKeyFrameProperties(frame);
    }
    sink.onFrame(frame);
}

} // namespace Zarvo::StreamParser
