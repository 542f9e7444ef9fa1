#pragma once

#include "streampackage/PackageRecords.h"
#include "streampackage/avi/AviChunk.h"

namespace Zarvo::StreamPackage {

/// Where a closed RIFF's indexes take its last picture for a key frame. An I picture that pictures shown before it
/// follow is none; where the first of those goes into the next RIFF, that is known only once the indexes are out.
struct AviKeyFlags {
    std::optional<uint64_t> legacyFlags;  ///< The file's position of its "idx1" entry's flags.
    std::optional<uint64_t> standardSize; ///< The file's position of its "ix00" entry's length.
    uint32_t deltaSize = 0;               ///< What that length reads for a picture that is no key frame.
};

/// The bookkeeping of one RIFF of an AVI file: where its chunks go, and the headers and indexes that follow from that.
/// The first is the "AVI " with the header list, the later ones are "AVIX". One thread at a time.
class CAviRiff {
public:
    static constexpr uint64_t kHeaderSize = 12;

    explicit CAviRiff(uint64_t position = 0);

    /// For a stream, which goes on for as long as it is sent: nothing is kept of its chunks.
    void keepNoIndex() { m_indexed = false; }

    bool isFirst() const { return m_position == 0; }
    uint64_t position() const { return m_position; }
    uint64_t moviPosition() const;
    uint64_t end() const { return m_end; }

    Bytes riffHeader() const;
    Bytes moviHeader() const;
    /// Those of a stream, whose end is not known when they go out: they run as far as a reader reads.
    Bytes endlessRiffHeader() const;
    Bytes endlessMoviHeader() const;

    // Each of these writes what belongs at end(), and moves end() behind it.
    void addChunk(ByteWriter& out, AviStream stream, const PackageFrameInfo& frame);

    /// Writes nothing for a stream without chunks.
    AviIndexLocation addStandardIndex(ByteWriter& out, AviStream stream);

    /// The "idx1", which ends the first RIFF.
    void addLegacyIndex(ByteWriter& out);

    /// Of the indexes written: where they state its last picture a key frame. Nothing when they do not.
    std::optional<AviKeyFlags> lastPictureKeyFlags() const;

private:
    struct Entry {
        uint32_t offset = 0; ///< Of the chunk's header, from the word "movi".
        uint32_t size = 0;
        AviStream stream = kAviVideo;
        FrameSubType subtype{};
        /// An I picture that pictures shown before it follow: not a place to begin.
        bool followedByEarlierPictures = false;
    };

    bool isKey(const Entry& entry) const
    {
        return StreamParser::isKeyFrame(entry.subtype) && !entry.followedByEarlierPictures;
    }
    void markFollowedByEarlierPictures(const PackageFrameInfo& picture);
    /// Its last picture, where it is a key frame that may yet turn out to be followed by pictures shown before it.
    const Entry* lastKeyPicture() const;

    uint64_t indexBase() const { return moviPosition() + kAviChunkHeaderSize; }
    void growMovi(size_t size) { m_moviEnd = m_end += size; }

    uint64_t m_position;
    uint64_t m_moviEnd;
    uint64_t m_end;
    std::vector<Entry> m_entries;
    /// Of the first and the last picture in m_entries.
    std::optional<size_t> m_firstPicture;
    std::optional<size_t> m_lastPicture;
    AviKeyFlags m_lastPictureKeyFlags;
    bool m_indexed = true;
};

} // namespace Zarvo::StreamPackage
