#include "streamsvr/util/FrameState.h"

#include "infra/Text.h"
#include "infra/Time.h"
#include "streamsvr/transport/NAAMediaFrameImpl.h"
#include "streamsvr/util/LogPrinter.h"

#include <cinttypes>

namespace Zarvo::StreamSvr {
namespace {

constexpr int kLastWatchedTrack = 2;
constexpr int kFramesPerReport = 250;

bool isPicture(int frameType)
{
    return frameType == 'I' || frameType == 'P' || frameType == 'B';
}

bool follows(int sequence, int last)
{
    return static_cast<uint32_t>(sequence) == static_cast<uint32_t>(last) + 1;
}

} // namespace

int CFrameState::getFrameInfo(FrameInfo* info, int channel, int flags, const CNAAMediaFrameImpl* frame) const
{
    if (!info || !frame || flags != 0) {
        STREAM_LOG(Error, "null point, frameinfo=%p, naaMediaFrame=%p, frametype=%d  \n", static_cast<void*>(info),
                   static_cast<const void*>(frame), flags);
        return -1;
    }
    if (channel % 2 != 0)
        return -1;
    const CMediaFrame& media = frame->getMediaFrame();
    *info = {channel, media.getSequence(), media.frame_type(), static_cast<uint64_t>(frame->getTime())};
    for (size_t slot = 0; slot < info->times.size(); ++slot)
        info->times[slot] = media.getTimestamp(static_cast<int>(slot));
    return 0;
}

int CFrameState::onFrameSent(const FrameInfo& info)
{
    const int track = info.channel / 2;
    if (!checkTrack(track))
        return -1;

    const int last = m_lastSequence[track];
    if (last != 0 && !follows(info.sequence, last) && track <= kLastWatchedTrack)
        reportGap(info, track);
    m_lastSequence[track] = info.sequence;

    if (isPicture(info.frameType) && frameStatisticsOn())
        countDelays(info);
    return 0;
}

void CFrameState::onFrameNotComplete(const FrameInfo& info, int sentBytes, int length)
{
    const int track = info.channel / 2;
    if (!frameStatisticsOn() || !checkTrack(track))
        return;

    STREAM_LOG(Warn,
               "The Event:Send Frame not complete Happened! Seq=%d, trackid=%d, frametype=%c, sendbyte=%d, "
               "length=%d \n",
               info.sequence, track, info.frameType, sentBytes, length);
    if (isPicture(info.frameType) && info.sequence != m_lastIncompleteSequence) {
        m_lastIncompleteSequence = info.sequence;
        m_period.addRepeatedSend();
    }
}

bool CFrameState::checkTrack(int track) const
{
    if (track >= 0 && track < kTrackCount)
        return true;
    STREAM_LOG(Error, "trackid invalid = %d \n", track);
    return false;
}

void CFrameState::reportGap(const FrameInfo& info, int track)
{
    STREAM_LOG(Error,
               "The Event:Lost Packet Happened! Statis: last[%d] -> new[%d], trackid=%d, frametype=%c.delay=%" PRIu64
               "(ms) \n",
               m_lastSequence[track], info.sequence, track, info.frameType, Infra::CTime::elapsedMs() - info.queueTime);
    if (m_owner) {
        EventParameter parameter(track, "lost frame");
        m_owner->onEvent(kEventLostFrame, &parameter);
    }
}

void CFrameState::countDelays(const FrameInfo& info)
{
    const FrameStateConfig config = getFrameStateConfig();
    m_period.addFrame(info.times, info.queueTime, Infra::CTime::elapsedMs(), config);
    if (m_period.frameCount() < kFramesPerReport)
        return;

    m_period.print(config);
    if (config.fileOutput && !config.directory.empty())
        m_period.appendToFile(
            Infra::formatString("%s/netStatDump_%p.txt", config.directory.c_str(), static_cast<void*>(m_owner)));
    m_period = {};
}

} // namespace Zarvo::StreamSvr
