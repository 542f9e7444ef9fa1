#include "streampackage/avi/AviRiff.h"

#include "streampackage/avi/AviHeaderList.h"

namespace Zarvo::StreamPackage {

namespace {

constexpr uint32_t kEndless = UINT32_MAX;
/// Of a standard index entry's length: the chunk is no key frame.
constexpr uint32_t kDeltaFrame = 0x8000'0000;

Bytes listHeader(std::string_view id, uint32_t size, std::string_view type)
{
    Bytes header;
    ByteWriter out(header);
    out.text(id);
    out.le32(size);
    out.text(type);
    return header;
}

Bytes listHeader(std::string_view id, uint64_t wholeSize, std::string_view type)
{
    return listHeader(id, static_cast<uint32_t>(wholeSize - kAviChunkHeaderSize), type);
}

} // namespace

CAviRiff::CAviRiff(uint64_t position) : m_position(position), m_moviEnd(moviPosition() + kHeaderSize), m_end(m_moviEnd)
{
}

uint64_t CAviRiff::moviPosition() const
{
    return m_position + kHeaderSize + (isFirst() ? CAviHeaderList::kSize : 0);
}

Bytes CAviRiff::riffHeader() const
{
    return listHeader("RIFF", m_end - m_position, isFirst() ? "AVI " : "AVIX");
}

Bytes CAviRiff::moviHeader() const
{
    return listHeader("LIST", m_moviEnd - moviPosition(), "movi");
}

Bytes CAviRiff::endlessRiffHeader() const
{
    return listHeader("RIFF", kEndless, isFirst() ? "AVI " : "AVIX");
}

Bytes CAviRiff::endlessMoviHeader() const
{
    return listHeader("LIST", kEndless, "movi");
}

void CAviRiff::addChunk(ByteWriter& out, AviStream stream, const PackageFrameInfo& frame)
{
    const size_t start = out.position();
    {
        const CAviChunk chunk(out, aviChunkId(stream));
        out.bytes(frame.payload());
    }
    // All sound counts as key frames.
    if (m_indexed) {
        if (stream == kAviVideo && !frame.payload().empty())
            markFollowedByEarlierPictures(frame);
        m_entries.push_back({static_cast<uint32_t>(m_end - indexBase()), frame.dataLength, stream,
                             stream == kAviVideo ? frame.frameSubtype : FrameSubType::I});
        if (stream == kAviVideo && !frame.payload().empty()) {
            m_lastPicture = m_entries.size() - 1;
            m_firstPicture = m_firstPicture.value_or(*m_lastPicture);
        }
    }
    growMovi(out.position() - start);
}

void CAviRiff::markFollowedByEarlierPictures(const PackageFrameInfo& picture)
{
    // B pictures decoded just after an I picture are shown before it. Players that take such an I picture for a key
    // frame start their timing anew there, and show two pictures at once where each group begins: the pictures are
    // timed in the order decoded. A group is a place to begin where it starts with the picture shown first. The
    // file's first picture stays one, since players start there in any case.
    if (picture.frameSubtype != FrameSubType::B || !m_lastPicture)
        return;
    Entry& before = m_entries[*m_lastPicture];
    if (StreamParser::isKeyFrame(before.subtype) && !(isFirst() && m_lastPicture == m_firstPicture))
        before.followedByEarlierPictures = true;
}

const CAviRiff::Entry* CAviRiff::lastKeyPicture() const
{
    if (!m_lastPicture || (isFirst() && m_lastPicture == m_firstPicture))
        return nullptr;
    const Entry& last = m_entries[*m_lastPicture];
    return isKey(last) ? &last : nullptr;
}

std::optional<AviKeyFlags> CAviRiff::lastPictureKeyFlags() const
{
    if (!lastKeyPicture() || (!m_lastPictureKeyFlags.legacyFlags && !m_lastPictureKeyFlags.standardSize))
        return std::nullopt;
    return m_lastPictureKeyFlags;
}

AviIndexLocation CAviRiff::addStandardIndex(ByteWriter& out, AviStream stream)
{
    constexpr uint16_t kLongsPerEntry = 2;
    constexpr uint8_t kIndexOfChunks = 1;

    const auto count = static_cast<uint32_t>(std::ranges::count(m_entries, stream, &Entry::stream));
    if (count == 0)
        return {};
    const size_t start = out.position();
    {
        const CAviChunk chunk(out, stream == kAviVideo ? "ix00" : "ix01");
        out.le16(kLongsPerEntry);
        out.u8(0); // sub-type
        out.u8(kIndexOfChunks);
        out.le32(count);
        out.text(aviChunkId(stream));
        out.le64(indexBase());
        out.le32(0);
        for (const Entry& entry : m_entries) {
            if (entry.stream != stream)
                continue;
            if (&entry == lastKeyPicture())
                m_lastPictureKeyFlags = {m_lastPictureKeyFlags.legacyFlags, m_end + (out.position() - start) + 4,
                                         entry.size | kDeltaFrame};
            out.le32(entry.offset + kAviChunkHeaderSize);
            out.le32(entry.size |
                     (isPredictedPicture(entry.subtype) || entry.followedByEarlierPictures ? kDeltaFrame : 0));
        }
    }
    const AviIndexLocation location{m_end, static_cast<uint32_t>(out.position() - start), count};
    growMovi(location.size);
    return location;
}

void CAviRiff::addLegacyIndex(ByteWriter& out)
{
    constexpr uint32_t kKeyFrame = 0x10;

    const size_t start = out.position();
    {
        const CAviChunk chunk(out, "idx1");
        for (const Entry& entry : m_entries) {
            out.text(aviChunkId(entry.stream));
            if (&entry == lastKeyPicture())
                m_lastPictureKeyFlags = {m_end + (out.position() - start), m_lastPictureKeyFlags.standardSize,
                                         entry.size | kDeltaFrame};
            out.le32(isKey(entry) ? kKeyFrame : 0);
            out.le32(entry.offset);
            out.le32(entry.size);
        }
    }
    m_end += out.position() - start;
}

} // namespace Zarvo::StreamPackage
