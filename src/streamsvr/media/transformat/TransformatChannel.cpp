/*
 * Passes a source's frames through an optional transformat and hands the results to procedures and
 * to senders that share one media buffer. putFrame holds the feed lock for the whole trip: convert
 * runs the transformat under a second lock and gathers the outputs, then deliver calls the
 * procedures and fills the buffer. The transformat lock is released before delivery, and the
 * sender lock is taken after the procedures have run, so a procedure can call back into the
 * channel. With a transformat, setParameter has to come first, since frames are dropped until
 * then.
 */
#include "streamsvr/media/transformat/TransformatChannel.h"

#include "platform/Random.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {
namespace {

using NetFramework::CFrame;
using NetFramework::CMediaBuffer;

constexpr int kMaxProcs = 256;

/// Senders keep the bytes beyond the call, so a view of someone else's is copied.
NetFramework::MediaPacketPtr toPacket(const CMediaFrame& frame)
{
    return NetFramework::MediaPacketPtr(new CMediaFrame(frame.getData() ? frame : CMediaFrame::copyOf(frame.bytes())));
}

} // namespace

std::shared_ptr<CTransformatChannel> CTransformatChannel::create(TransformatPtr transformat)
{
    return std::make_shared<CTransformatChannel>(std::move(transformat));
}

CTransformatChannel::CTransformatChannel(TransformatPtr transformat)
    : m_transformat(std::move(transformat)), m_procs(kMaxProcs)
{
    // Drawn once, so that without a transformat repeated getTrackInfo calls give the same numbers
    // for a track. The sequence keeps the low 16 bits of its draw.
    for (TrackSeed& seed : m_trackSeeds)
        seed = {Platform::random32(), Platform::random32(), static_cast<uint16_t>(Platform::random32())};
    STREAM_LOG(Debug, "create transformat channel , ITransformat=%p \n", static_cast<void*>(m_transformat.get()));
}

CTransformatChannel::~CTransformatChannel()
{
    STREAM_LOG(Info, "transformat channel destroy, this:%p!\n", static_cast<void*>(this));
    STREAM_LOG(Info, "destroy transformat channel , ITransformat=%p \n", static_cast<void*>(m_transformat.get()));
}

void CTransformatChannel::beginAtKeyPicture(bool soundToo)
{
    m_beginsAtKeyPicture = true;
    m_soundWaitsForPictures = soundToo;
    // Pairs with deliver, which gives kMostImportantLevel to frames of type kKey and
    // kLeastImportantLevel to the rest.
    if (soundToo)
        m_buffer.beginAtTheMostImportantChannel();
}

int CTransformatChannel::attach(const DataProc& proc, NetFramework::CMediaStreamSender* sender)
{
    if (sender) {
        const std::lock_guard lock(m_senderMutex);
        // A second attach of the same sender gets -1 and changes nothing. The list and the buffer
        // change under one lock, which keeps them in step for deliver.
        if (std::ranges::find(m_senders, sender) != m_senders.end())
            return -1;
        m_buffer.attach_sender(sender);
        m_senders.push_back(sender);
    } else if (m_procs.attach(proc) < 0) {
        STREAM_LOG(Error, "transformat channel attach failed!\n");
        return -1;
    }
    // The sender lock has gone out of scope here. getAttachedCount takes the same mutex, which is
    // not recursive, so calling it inside the block above would deadlock.
    return getAttachedCount();
}

int CTransformatChannel::detach(const DataProc& proc, NetFramework::CMediaStreamSender* sender)
{
    if (sender) {
        const std::lock_guard lock(m_senderMutex);
        // A sender that is not in the list gives -1 before the buffer is touched.
        if (std::erase(m_senders, sender) == 0)
            return -1;
        m_buffer.detach_sender(sender);
    } else if (const int result = m_procs.detach(proc); result < 0) {
        STREAM_LOG(Error, "transformat channel detach failed! ret=%d \n", result);
        return -1;
    }
    return getAttachedCount();
}

int CTransformatChannel::getAttachedCount() const
{
    const std::lock_guard lock(m_senderMutex);
    return m_procs.count() + static_cast<int>(m_senders.size());
}

int CTransformatChannel::putFrame(int index, const CMediaFrame& frame)
{
    const std::lock_guard lock(m_feedMutex);
    // The pointer is const, so it can be tested without the transformat lock. On this path nothing
    // waits for setParameter or for a key picture.
    if (!m_transformat) {
        deliver(index, frame);
        return 0;
    }
    std::vector<CMediaFrame> outputs;
    const int result = convert(index, frame, outputs);
    // By now convert has let go of the transformat lock. A procedure that calls setTrack or
    // getTrackInfo from its callback would otherwise deadlock.
    for (const CMediaFrame& output : outputs)
        deliver(index, output);
    return result;
}

int CTransformatChannel::setParameter(const StreamEventInfo& info)
{
    const std::lock_guard lock(m_transformatMutex);
    m_started = true;
    m_hasPictures = describesPictures(info);
    return m_transformat ? m_transformat->setParameter(info) : 0;
}

int CTransformatChannel::getTrackInfo(TrackInfo& out, int index)
{
    const std::lock_guard lock(m_transformatMutex);
    if (m_transformat)
        return m_transformat->getTrackInfo(index, out);
    if (!isMediaIndex(index))
        return -1;
    // Three fields are filled here; the others stay as the caller left them.
    out.rtpTimestamp = m_trackSeeds[index].timestamp;
    out.ssrc = m_trackSeeds[index].ssrc;
    out.sequence = m_trackSeeds[index].sequence;
    return 0;
}

int CTransformatChannel::setTrack(int trackId, int channel)
{
    const std::lock_guard lock(m_transformatMutex);
    return m_transformat ? m_transformat->setTrack(trackId, channel) : 0;
}

int CTransformatChannel::resyncTrack(int trackId)
{
    const std::lock_guard lock(m_transformatMutex);
    return m_transformat ? m_transformat->resyncTrack(trackId) : 0;
}

int CTransformatChannel::setMediaAdapter(const SharedMediaAdapter& adapter)
{
    const std::lock_guard lock(m_transformatMutex);
    return m_transformat ? m_transformat->setMediaAdapter(adapter) : 0;
}

int CTransformatChannel::convert(int index, const CMediaFrame& frame, std::vector<CMediaFrame>& outputs)
{
    const std::lock_guard lock(m_transformatMutex);
    if (!m_started)
        return 0;
    const int kind = frame.frame_type();
    // Nobody can begin with them, and packets made of them would count as sent to a viewer that never had them.
    if (m_beginsAtKeyPicture && !m_keyPictureSeen &&
        (FrameKind::isPicture(kind) || (m_soundWaitsForPictures && m_hasPictures))) {
        // With soundToo false, sound passes at once and pictures wait for the first key picture.
        // With it true and pictures described, sound arriving first is dropped here too. A
        // description without pictures holds no sound back, as no key picture would come to
        // release it.
        if (!FrameKind::isKeyPicture(kind))
            return 0;
        m_keyPictureSeen = true;
    }
    // Not null here, as putFrame handles a channel without a transformat itself.
    const int result = m_transformat->inputFrame(index, frame);
    if (result != ITransformat::kOutputReady)
        return result;
    // One input can give several outputs, so they are drawn until outputFrame returns non-zero.
    for (CMediaFrame output; m_transformat->outputFrame(index, output) == 0; outputs.push_back(output)) {
        // An output that shares the input's packet has its header already, and other threads may be reading that.
        if (output.getBuffer() != frame.getBuffer())
            output.copyAttributes(frame);
        else if (output.frame_type() != kind)
            output.setFrameType(kind);
        output.setLevel(frame.getLevel());
    }
    return result;
}

void CTransformatChannel::deliver(int index, const CMediaFrame& frame)
{
    // Runs before the sender lock is taken, because a procedure may attach or detach a sender,
    // which needs that lock.
    m_procs.notify(index, frame);

    const std::lock_guard lock(m_senderMutex);
    if (m_senders.empty() || !frame.valid() || !isMediaIndex(index))
        return;
    const bool key = frame.frame_type() == FrameKind::kKey;
    const int level =
        CMediaBuffer::ChannelLevel(index, key ? CFrame::kMostImportantLevel : CFrame::kLeastImportantLevel);
    // Extra data goes ahead as a packet of its own. A frame that has it becomes two packets at the
    // same level, flagged 0 and then kLastPacket; one without it is a single packet flagged
    // kLastPacket.
    if (const CMediaFrame prefix(frame.getExtraData()); prefix.valid())
        m_buffer.PutPacket(toPacket(prefix), prefix.size(), 0, level);
    m_buffer.PutPacket(toPacket(frame), frame.size(), CMediaBuffer::kLastPacket, level);
}

} // namespace Zarvo::StreamSvr
