#include "streamsvr/protocol/mikey/MikeyPayloadT.h"

#include "platform/Clock.h"
#include "platform/Host.h"
#include "streamsvr/util/LogPrinter.h"
#include "streamsvr/util/NtpTime.h"

#include <cinttypes>

namespace Zarvo::StreamSvr {
namespace {

constexpr int64_t kMicrosecondsPerSecond = 1'000'000;

uint64_t currentTimestamp()
{
    const int64_t now = Platform::wallTime().count();
    const int64_t zoneOffset = Platform::standardZoneOffset() / 60 * int64_t{60};
    const auto seconds = static_cast<uint32_t>(now / kMicrosecondsPerSecond + zoneOffset + kNtpSecondsBefore1970);
    const auto fraction = static_cast<uint32_t>((now % kMicrosecondsPerSecond << 32) / kMicrosecondsPerSecond);
    return uint64_t{seconds} << 32 | fraction;
}

} // namespace

CMikeyPayloadT::CMikeyPayloadT() : CMikeyPayload(kType), m_timestamp(currentTimestamp()) {}

CMikeyPayloadT::CMikeyPayloadT(MediaBase::ByteReader& in) : CMikeyPayload(kType, in), m_timeType(MikeyTimeType{in.u8()})
{
    if (m_timeType > MikeyTimeType::Counter)
        STREAM_LOG(Error, "error type: %d\n", static_cast<int>(m_timeType));
    m_timestamp = m_timeType == MikeyTimeType::Counter ? in.be32() : in.be64();
}

void CMikeyPayloadT::writeTo(MediaBase::ByteWriter& out) const
{
    out.u8(nextPayloadByte());
    out.u8(static_cast<uint8_t>(m_timeType));
    if (m_timeType == MikeyTimeType::Counter)
        out.be32(static_cast<uint32_t>(m_timestamp));
    else
        out.be64(m_timestamp);
}

void CMikeyPayloadT::debugDump() const
{
    STREAM_LOG(Info, "CMikeyPayloadT: NextPayloadType=<%d> m_ts_type type=<%d> m_ts=<%" PRIu64 ">\n", nextPayloadByte(),
               static_cast<int>(m_timeType), m_timestamp);
}

bool CMikeyPayloadT::offsetExceeds() const
{
    if (m_timeType == MikeyTimeType::Counter)
        STREAM_LOG(Warn, "Cannot compute a time offset with a counter ts\n");
    else if (m_timeType > MikeyTimeType::Counter)
        STREAM_LOG(Warn, "Unknown type of time stamp in T payload\n");
    return m_timeType >= MikeyTimeType::Counter;
}

} // namespace Zarvo::StreamSvr
