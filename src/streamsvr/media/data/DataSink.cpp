#include "streamsvr/media/data/DataSink.h"

#include "streamsvr/media/transformat/StreamParseCreater.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamSvr {
namespace {

bool isOwnConversion(SessionPacketType source, SessionPacketType destination)
{
    using enum SessionPacketType;
    if (destination == Zvav)
        return source == Rtp || source == ZvavOverRtp;
    return destination == Rtp && (source == Zvav || source == ZvavInterleaved);
}

} // namespace

CDataSink::CDataSink()
{
    STREAMSVR_LOG(Debug, "create data sink,m_src_packet_type=%d \n", static_cast<int>(m_srcPacketType));
}

CDataSink::~CDataSink()
{
    STREAMSVR_LOG(Info, "data sink proc map size: %zu\n", m_outputs.size());
    m_outputs.clear();
    STREAMSVR_LOG(Info, "data sink proc num: %zu\n", m_outputs.size());
    STREAMSVR_LOG(Debug, "destroy data sink \n");
}

int CDataSink::init(SessionPacketType srcPacketType, const StreamEventInfo& description,
                    const TransformatCreateProc& createProc, bool needRtcp)
{
    const std::lock_guard lock(m_mutex);
    if (m_initialised) {
        STREAMSVR_LOG(Debug, "data sink has been initializated already. \n");
        return 0;
    }
    m_srcPacketType = srcPacketType;
    m_description = description;
    m_createProc = createProc;
    STREAMSVR_LOG(Debug, "datasink init, src_type=%d, transformatCreateProc=%d\n", static_cast<int>(srcPacketType),
                  createProc.empty());
    m_initialised = std::ranges::all_of(m_outputs, [&](auto& entry) { return prepare(entry.first, *entry.second); });

    const std::lock_guard lossLock(m_lossMutex);
    m_needRtcp = needRtcp;
    return m_initialised ? 0 : -1;
}

int CDataSink::attach(SessionPacketType dstPacketType, const DataProc& proc)
{
    const std::lock_guard lock(m_mutex);
    if (m_outputs.contains(dstPacketType)) {
        STREAMSVR_LOG(Error, "data sink has attached to this packettype:%d\n", static_cast<int>(dstPacketType));
        return -1;
    }
    auto output = std::make_shared<Output>();
    output->proc = proc;
    if (!m_initialised)
        STREAMSVR_LOG(Debug, "data sink not initialized, store dst_packet_type %d \n", static_cast<int>(dstPacketType));
    else if (!prepare(dstPacketType, *output))
        return -1;
    m_outputs.emplace(dstPacketType, std::move(output));
    return 0;
}

int CDataSink::detach(SessionPacketType dstPacketType)
{
    const std::lock_guard lock(m_mutex);
    STREAMSVR_LOG(Debug, "detach packet_type %d \n", static_cast<int>(dstPacketType));
    const auto entry = m_outputs.extract(dstPacketType);
    if (!entry) {
        STREAMSVR_LOG(Info, "data sink has no this type %d transformat object!\n", static_cast<int>(dstPacketType));
        return -1;
    }
    entry.mapped()->attached = false;
    return 0;
}

int CDataSink::putPacket(int mediaIndex, const CMediaFrame& packet)
{
    const std::lock_guard lock(m_mutex);
    if (!m_initialised) {
        STREAMSVR_LOG(Error, "data sink has not been initilized!\n");
        return -1;
    }
    for (auto next = m_outputs.begin(); next != m_outputs.end();) {
        const auto [type, output] = *next;
        feed(*output, mediaIndex, packet);
        next = m_outputs.upper_bound(type);
    }
    const std::lock_guard lossLock(m_lossMutex);
    if (m_needRtcp && isMediaIndex(mediaIndex))
        m_losses[mediaIndex].count(packet.bytes());
    return 0;
}

int CDataSink::getTrackInfo(int mediaIndex, TrackInfo& out)
{
    const std::lock_guard lock(m_lossMutex);
    if (!m_needRtcp || !isMediaIndex(mediaIndex)) {
        STREAMSVR_LOG(Error, "invalid use of data sink's get track info!\n");
        return -1;
    }
    out = m_losses[mediaIndex].takeReport();
    return 0;
}

void CDataSink::setSumVerify(int option)
{
    const std::lock_guard lock(m_mutex);
    m_sumVerify = option;
}

void CDataSink::setMediaAdapter(const SharedMediaAdapter& adapter)
{
    const std::lock_guard lock(m_mutex);
    if (m_adapter) {
        STREAMSVR_LOG(Error, "media adapter existed\n");
        return;
    }
    m_adapter = adapter;
    for (const auto& [type, output] : m_outputs) {
        if (output->transformat)
            output->transformat->setMediaAdapter(adapter);
    }
}

bool CDataSink::prepare(SessionPacketType dstPacketType, Output& output) const
{
    const auto source = static_cast<int>(m_srcPacketType);
    const auto destination = static_cast<int>(dstPacketType);
    STREAMSVR_LOG(Debug, "attach with src_packet_type %d and dst_packet_type %d \n", source, destination);
    STREAMSVR_LOG(Debug, "get transformat, srcpktType=%d, dstpktType=%d \n", source, destination);
    output.transformat.reset();
    if (source == destination)
        return true;
    STREAMSVR_LOG(Debug, "transformat create proc=%d\n", m_createProc.empty());
    if (isOwnConversion(m_srcPacketType, dstPacketType))
        output.transformat = createOwnTransformat(dstPacketType);
    else if (m_createProc)
        output.transformat = m_createProc(m_srcPacketType, dstPacketType);
    if (output.transformat)
        return true;
    STREAMSVR_LOG(Error, "data sink get transformat failed!m_src_packet_type=%d, dstPkttype=%d\n", source, destination);
    STREAMSVR_LOG(Error, "get_transformat %d to %d for m_stream_sink failed. \n", source, destination);
    return false;
}

TransformatPtr CDataSink::createOwnTransformat(SessionPacketType dstPacketType) const
{
    const auto source = static_cast<int>(m_srcPacketType);
    const auto destination = static_cast<int>(dstPacketType);
    STREAMSVR_LOG(Info, "createTransformat %d:%d \n", source, destination);
    TransformatPtr transformat = createRegisteredTransformat(m_srcPacketType, dstPacketType);
    if (!transformat) {
        STREAMSVR_LOG(Error, "get transformat failed for src(%d), dst(%d)\n", source, destination);
        return nullptr;
    }
    transformat->setOption(kOptionSumVerify, m_sumVerify);
    if (m_adapter)
        transformat->setMediaAdapter(m_adapter);
    if (transformat->setParameter(m_description) < 0) {
        STREAMSVR_LOG(Error, "data sink transformat  set param failed!\n");
        return nullptr;
    }
    return transformat;
}

void CDataSink::feed(Output& output, int mediaIndex, const CMediaFrame& packet)
{
    if (!output.transformat) {
        output.proc(mediaIndex, packet);
    } else if (output.transformat->inputFrame(mediaIndex, packet) == ITransformat::kOutputReady) {
        for (CMediaFrame frame; output.attached && output.transformat->outputFrame(mediaIndex, frame) == 0;)
            output.proc(mediaIndex, frame);
    }
}

} // namespace Zarvo::StreamSvr
