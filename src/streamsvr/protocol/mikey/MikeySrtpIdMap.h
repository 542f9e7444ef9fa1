#pragma once

#include "mediabase/ByteReader.h"
#include "mediabase/ByteWriter.h"

namespace Zarvo::StreamSvr {

/// The crypto sessions of an exchange (RFC 3830, section 6.1.1). An entry's CS ID is its position, from 1.
/// A plain value.
class CMikeySrtpIdMap {
public:
    struct Entry {
        uint8_t policy = 0;
        uint32_t ssrc = 0;
        uint32_t roc = 0;

        bool operator==(const Entry&) const = default;
    };

    CMikeySrtpIdMap() = default;
    CMikeySrtpIdMap(MediaBase::ByteReader& in, uint8_t entryCount);

    const std::vector<Entry>& entries() const { return m_entries; }
    size_t length() const { return kEntrySize * m_entries.size(); }
    void writeTo(MediaBase::ByteWriter& out) const;
    void debugDump() const;

    /// CS ID 0 appends. Any other overwrites that entry; these three leave the map alone when it does not exist.
    void addSrtpIdEntry(uint32_t ssrc, uint32_t roc, uint8_t policy, size_t csId = 0);
    void setEntrySsrc(uint32_t ssrc, size_t csId);
    void setEntryRoc(uint32_t roc, size_t csId);
    /// Of the first entry with that SSRC; 0 when there is none.
    uint8_t csIdForSsrc(uint32_t ssrc) const;

private:
    static constexpr size_t kEntrySize = 9;

    Entry* find(size_t csId);

    std::vector<Entry> m_entries;
};

} // namespace Zarvo::StreamSvr
