#include "streamapp/source/LocalEncoders.h"

#include "infra/component/Component.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {
namespace {

using Component::getComponentInstance;
using Component::kLocalClass;

constexpr int kEncoderCount = CLocalEncoders::Set().size();

} // namespace

CLocalEncoders::Set CLocalEncoders::find(Set wanted, int channelNo, int subtype)
{
    for (int track = 0; track < kEncoderCount; ++track) {
        if (wanted[track] && !m_found[track])
            m_found[track] = lookUp(track, channelNo, subtype);
    }
    return wanted & m_found;
}

void CLocalEncoders::start(Set encoders)
{
    for (int track = 0; track < kEncoderCount; ++track) {
        if (encoders[track] && !m_running[track])
            run(track, true);
    }
}

void CLocalEncoders::stopAllBut(Set kept)
{
    for (int track = 0; track < kEncoderCount; ++track) {
        if (!kept[track] && m_running[track])
            run(track, false);
    }
}

bool CLocalEncoders::forceIFrame()
{
    std::unique_lock lock(m_videoMutex);
    const auto video = m_video;
    lock.unlock();
    return !video || video->forceIFrame();
}

bool CLocalEncoders::lookUp(int track, int channelNo, int subtype)
{
    if (track == kTrackVideo) {
        const auto video = getComponentInstance<Media::IDevVideoEnc>(kLocalClass, {}, channelNo, 0, subtype);
        const std::lock_guard lock(m_videoMutex);
        return static_cast<bool>(m_video = video);
    }
    const int channel = track - kTrackAudio;
    m_audio[channel] = getComponentInstance<Media::IDevAudioEnc>(kLocalClass, {}, channelNo + channel, subtype);
    return static_cast<bool>(m_audio[channel]);
}

void CLocalEncoders::run(int track, bool on)
{
    m_running[track] = on;
    const char* change = on ? "enable" : "disable";
    if (track == kTrackVideo) {
        const bool done = on ? m_video->start(m_videoProc) : m_video->stop(m_videoProc);
        STREAM_LOG(Info, "video encode %s, ret = %d \n", change, done);
        return;
    }
    const int channel = track - kTrackAudio;
    const bool done = on ? m_audio[channel]->start(m_audioProc) : m_audio[channel]->stop(m_audioProc);
    STREAM_LOG(Info, "audio[%d] encode %s, ret = %d \n", channel, change, done);
}

} // namespace Zarvo::StreamApp
