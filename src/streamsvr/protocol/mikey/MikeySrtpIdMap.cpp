#include "streamsvr/protocol/mikey/MikeySrtpIdMap.h"

#include "infra/Print.h"
#include "infra/Text.h"

namespace Zarvo::StreamSvr {

CMikeySrtpIdMap::CMikeySrtpIdMap(MediaBase::ByteReader& in, uint8_t entryCount) : m_entries(entryCount)
{
    for (Entry& entry : m_entries)
        entry = {in.u8(), in.be32(), in.be32()};
}

void CMikeySrtpIdMap::writeTo(MediaBase::ByteWriter& out) const
{
    for (const Entry& entry : m_entries) {
        out.u8(entry.policy);
        out.be32(entry.ssrc);
        out.be32(entry.roc);
    }
}

void CMikeySrtpIdMap::debugDump() const
{
    std::string text;
    size_t csId = 0;
    for (const Entry& entry : m_entries) {
        text += Infra::formatString("csId: <%zu>\n   policyNo: <%d>\n   SSRC: <%u>\n   ROC: <%u>\n\n", ++csId,
                                    entry.policy, entry.ssrc, entry.roc);
    }
    Infra::printInfo("\n%s\n", text.c_str());
}

void CMikeySrtpIdMap::addSrtpIdEntry(uint32_t ssrc, uint32_t roc, uint8_t policy, size_t csId)
{
    if (Entry* entry = csId == 0 ? &m_entries.emplace_back() : find(csId))
        *entry = {policy, ssrc, roc};
}

void CMikeySrtpIdMap::setEntrySsrc(uint32_t ssrc, size_t csId)
{
    if (Entry* entry = find(csId))
        entry->ssrc = ssrc;
}

void CMikeySrtpIdMap::setEntryRoc(uint32_t roc, size_t csId)
{
    if (Entry* entry = find(csId))
        entry->roc = roc;
}

uint8_t CMikeySrtpIdMap::csIdForSsrc(uint32_t ssrc) const
{
    const auto found = std::ranges::find(m_entries, ssrc, &Entry::ssrc);
    return found == m_entries.end() ? 0 : static_cast<uint8_t>(found - m_entries.begin() + 1);
}

CMikeySrtpIdMap::Entry* CMikeySrtpIdMap::find(size_t csId)
{
    return csId >= 1 && csId <= m_entries.size() ? &m_entries[csId - 1] : nullptr;
}

} // namespace Zarvo::StreamSvr
