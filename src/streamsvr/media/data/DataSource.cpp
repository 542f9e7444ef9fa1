/*
 * Holds what live and recorded sources have in common: choosing the concrete class for a type,
 * passing events on, and making the channels that turn frames into the form a session asked for.
 * Events from a stream source go through `forwardEvent` to the attached procedures, and unknown
 * ones arrive there as a failed initialisation. `createChannel` compares the stream's form with
 * the one wanted and picks no conversion, a registered transformat or the caller's own. The
 * stream's SSRCs are used twice, for the transformat and in `applySsrc`, so that packets and track
 * information agree.
 */
#include "streamsvr/media/data/DataSource.h"

#include "infra/Text.h"
#include "streamsvr/media/data/LiveDataSource.h"
#include "streamsvr/media/data/VodDataSource.h"
#include "streamsvr/media/transformat/StreamParseCreater.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {
namespace {

constexpr int kMaxEventProcs = 256;

// Only these pass under their own number. A new event that sessions should see has to be added
// here, or `forwardEvent` reports it to them as a failure.
constexpr std::array kForwardedEvents = {
    streamEventInitSdpSuccess,   streamEventInitSdpChange, streamEventFilePlayComplete, streamEventException,
    streamEventEncryptionChange, streamEventPlaybackOver,  streamEventSourceReady,      streamEventSdpWillChange,
};

// Registered transformats are looked up only when both ends are one of these forms. With any other
// form at either end, the conversion has to come from the caller's `createProc`.
bool isOwnForm(SessionPacketType type)
{
    return type == SessionPacketType::Zvav || type == SessionPacketType::Ts || isRtp(type);
}

} // namespace

std::shared_ptr<CDataSource> CDataSource::create(DataSourceType type, const std::string& id)
{
    if (type == DataSourceType::Live)
        return std::make_shared<CLiveDataSource>(id);
    if (type == DataSourceType::Vod)
        return std::make_shared<CVodDataSource>(id);
    STREAMSVR_LOG_STATIC(Error, "invalid data source type:%d.\n", static_cast<int>(type));
    return nullptr;
}

// The log name is made from `m_id`, as `id` has been moved from by then. This relies on `m_id`
// being declared before `m_logName`.
CDataSource::CDataSource(std::string id)
    : m_eventProcs(kMaxEventProcs), m_id(std::move(id)), m_logName(Infra::maskCredentialsAndQuery(m_id))
{
    STREAMSVR_LOG(Debug, "create CDataSource \n");
}

CDataSource::~CDataSource()
{
    STREAMSVR_LOG(Debug, "destroy CDataSource \n");
}

int CDataSource::registerEventProc(const StreamEventProc& proc)
{
    const int result = m_eventProcs.attach(proc);
    if (result == Infra::kCallbackAlreadyAttached)
        STREAMSVR_LOG(Info, "this event proc already exist!\n");
    else if (result < 0)
        STREAMSVR_LOG(Error, "attach failed.ret:%d\n", result);
    // The list's own code goes back unchanged, so a caller can tell a duplicate from other
    // outcomes.
    return result;
}

int CDataSource::unRegisterEventProc(const StreamEventProc& proc)
{
    const int result = m_eventProcs.detach(proc);
    if (result == Infra::kCallbackNotFound)
        STREAMSVR_LOG(Info, "this event proc not found!\n");
    else if (result < 0)
        STREAMSVR_LOG(Error, "detach failed.ret:%d\n", result);
    return result;
}

void CDataSource::forwardEvent(int event, StreamEventInfo* info)
{
    if (std::ranges::find(kForwardedEvents, event) != kForwardedEvents.end()) {
        m_eventProcs.notify(event, info);
        return;
    }
    STREAMSVR_LOG(Error, "stream source init failed eventType:%d!\n", event);
    // The procedures get this empty description in place of the unknown event's own; it lives only
    // until `notify` returns.
    StreamEventInfo empty;
    m_eventProcs.notify(streamEventInitSdpFailed, &empty);
}

std::shared_ptr<CTransformatChannel> CDataSource::createChannel(IStreamSourceBase& stream, const PacketAttr& attr) const
{
    const SessionPacketType srcPacketType = stream.getPacketType();
    // Equal forms need no conversion, so the channel gets no transformat, and packet size and
    // SSRCs are not applied.
    if (srcPacketType == attr.dstPacketType)
        return CTransformatChannel::create(nullptr);
    TransformatPtr transformat;
    if (isOwnForm(srcPacketType) && isOwnForm(attr.dstPacketType)) {
        STREAMSVR_LOG(Debug, "create inner support transformat. \n");
        transformat = createRegisteredTransformat(srcPacketType, attr.dstPacketType);
    } else {
        STREAMSVR_LOG(Info, "create user provide transformat. \n");
        // Without a procedure the transformat stays null and the check below ends the call.
        if (attr.createProc)
            transformat = attr.createProc(srcPacketType, attr.dstPacketType);
    }
    if (!transformat) {
        STREAMSVR_LOG(Error, "get transformat failed! src Type: %d, dst Type:%d\n", static_cast<int>(srcPacketType),
                      static_cast<int>(attr.dstPacketType));
        return nullptr;
    }
    transformat->setOption(kOptionPacketSize, attr.packetSize);
    // The keys of an encrypted stream are made for its source's SSRCs.
    int trackId = 0;
    // Track ids are positions in the list: with SSRCs 7001 and 7002, track 0 gets 7001 and track 1
    // gets 7002. `applySsrc` reads the list by the same index.
    for (const uint32_t ssrc : stream.getSsrcList())
        transformat->setSsrc(trackId++, ssrc);
    return CTransformatChannel::create(std::move(transformat));
}

bool CDataSource::announcesSdp(int event)
{
    return event == streamEventInitSdpSuccess || event == streamEventInitSdpChange;
}

void CDataSource::applySsrc(IStreamSourceBase& stream, int mediaIndex, TrackInfo& out)
{
    const std::vector<uint32_t> ssrcs = stream.getSsrcList();
    // An index outside the list leaves `out.ssrc` as the channel set it: with two SSRCs, index 2
    // changes nothing.
    if (mediaIndex >= 0 && mediaIndex < std::ssize(ssrcs))
        out.ssrc = ssrcs[mediaIndex];
}

} // namespace Zarvo::StreamSvr
