#include "streamsvr/util/StreamFrame.h"

#include <algorithm>
#include <limits>
#include <new>

namespace Zarvo::Stream {
namespace {

static_assert(sizeof(CMediaFrame::Header) <= CMediaFrame::kHeaderSize);

constexpr CMediaFrame::Header kNoHeader;

bool isTimeSlot(int slot)
{
    return slot >= 0 && slot < CMediaFrame::kTimeSlots;
}

} // namespace

CMediaFrame::CMediaFrame(size_t size) : CPacket(size, kHeaderSize)
{
    if (valid())
        new (extData()) Header{.capacity = static_cast<int32_t>(size)};
}

CMediaFrame::Header* CMediaFrame::header() const
{
    return extSize() >= kHeaderSize ? reinterpret_cast<Header*>(extData()) : nullptr;
}

const CMediaFrame::Header& CMediaFrame::fields() const
{
    const Header* own = header();
    return own ? *own : kNoHeader;
}

void CMediaFrame::setChannel(int channel)
{
    if (Header* own = header())
        own->channel = channel;
}

void CMediaFrame::setKindByte(uint8_t tag)
{
    if (Header* own = header())
        (own->kind == 'A' ? own->audioTag : own->videoTag) = tag;
}

int CMediaFrame::frame_type() const
{
    return fields().kind == 'A' ? 'A' : fields().videoSubtype;
}

void CMediaFrame::setFrameType(int type)
{
    Header* own = header();
    if (!own)
        return;
    own->kind = type == 'A' ? 'A' : 'V';
    if (type != 'A')
        own->videoSubtype = static_cast<uint8_t>(type);
}

uint64_t CMediaFrame::getTimestamp(int slot) const
{
    return isTimeSlot(slot) ? fields().times[slot] : 0;
}

void CMediaFrame::setTimestamp(uint64_t value, int slot)
{
    if (Header* own = header(); own && isTimeSlot(slot))
        own->times[slot] = value;
}

double CMediaFrame::getUtcTime() const
{
    return fields().utcSeconds + fields().utcMilliseconds * 0.001;
}

void CMediaFrame::setUtcTime(double seconds)
{
    Header* own = header();
    if (!own)
        return;
    // The time may come from a peer, or be the -1 of a frame that has none.
    const double time = seconds > 0 ? std::min<double>(seconds, std::numeric_limits<uint32_t>::max()) : 0;
    own->utcSeconds = static_cast<uint32_t>(time);
    own->utcMilliseconds = static_cast<uint16_t>((time - own->utcSeconds) * 1000);
}

void CMediaFrame::setSequence(int sequence)
{
    if (Header* own = header())
        own->sequence = sequence;
}

} // namespace Zarvo::Stream
