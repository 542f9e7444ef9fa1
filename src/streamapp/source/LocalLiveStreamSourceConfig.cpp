// How a local live source follows the "Encode" document.
#include "streamapp/source/LocalLiveStreamSource.h"
#include "streamsvr/util/LogPrinter.h"

#include <utility>

namespace Zarvo::StreamApp {

CLocalEncoders::Set CLocalLiveStreamSource::Settings::encoders() const
{
    CLocalEncoders::Set wanted;
    wanted[kTrackVideo] = videoEnable;
    for (int channel = 0; channel < kAudioTrackCount; ++channel)
        wanted[kTrackAudio + channel] = audioEnable && std::ranges::count(audioChannels, channel) != 0;
    return wanted;
}

int CLocalLiveStreamSource::init_local_encoder()
{
    auto supplier = CConfigSupplier::create();
    if (!supplier) {
        STREAM_LOG(Error, "<channel:%d, subtype:%d> create config failed!\n", m_channel, m_subtype);
        return -1;
    }
    supplier->attach(CEncodeConfig::kName, {&CLocalLiveStreamSource::on_encode_config, this});
    if (supplier->getConfig(CEncodeConfig::kName) < 0) {
        STREAM_LOG(Error, "<channel:%d, subtype:%d> init config failed!\n", m_channel, m_subtype);
        return -1;
    }
    supplier->m_channel = m_channel;

    const std::lock_guard encoderLock(m_encoderMutex);
    const CLocalEncoders::Set wanted = m_settings.encoders();
    if (!checkEncoders(wanted, m_encoders.find(wanted, m_channelNo, m_subtype)))
        return -1;
    std::unique_lock lock(m_mutex);
    m_configSupplier.swap(supplier);
    m_encodersInUse = wanted;
    adoptAudioChannels();
    resetSdp();
    lock.unlock();
    m_encodersStarted = true;
    m_encoders.start(wanted);
    return 0;
}

bool CLocalLiveStreamSource::checkEncoders(CLocalEncoders::Set wanted, CLocalEncoders::Set found) const
{
    const CLocalEncoders::Set missing = wanted & ~found;
    if (missing[kTrackVideo]) {
        STREAM_LOG(Error, "<channel:%d subtype:%d> videoEnc getComponentInstance failed! \n", m_channel, m_subtype);
        return false;
    }
    for (int entry = 0; const int channel : m_settings.audioChannels) {
        if (channel >= 0 && channel < kAudioTrackCount && missing[kTrackAudio + channel]) {
            STREAM_LOG(Error,
                       "<channel:%d subtype:%d> audioEnc[%d--%d]getComponentInstance failed! audioChannelNO:%d\n",
                       m_channelNo + channel, m_subtype, channel, entry, channel);
            return false;
        }
        ++entry;
    }
    if (wanted.none())
        STREAM_LOG(Error, "audio and video all unenable, create encoder failed: channel:%d subtype:%d\n", m_channel,
                   m_subtype);
    return wanted.any();
}

void CLocalLiveStreamSource::on_encode_config(const std::string& name, const ConfigItemPtr& item)
{
    const StreamSvr::CallGate::Pass pass(m_gate);
    if (!pass)
        return;
    const auto* config = dynamic_cast<const CEncodeConfig*>(item.get());
    if (!config) {
        STREAM_LOG(Error, "<channel:%d, subtype:%d> config invalid, expect:%s, actual:%s\n", m_channel, m_subtype,
                   CEncodeConfig::kName, name.c_str());
        return;
    }
    const auto [audioEnable, videoEnable] = config->m_streamEnable[m_subtype];
    STREAM_LOG(Info, "newEncode->m_channelNo=%d, m_channel=%d, video enable=%d, audio enable=%d\n", config->m_channelNo,
               m_channel, videoEnable, audioEnable);
    if (config->m_channelNo != m_channel) {
        STREAM_LOG(Info, "channel is not same, m_channelNo=%d, m_channel=%d \n", config->m_channelNo, m_channel);
        return;
    }
    applySettings({videoEnable, audioEnable, config->m_svcEnable, config->m_audioChannels[m_subtype]});
}

void CLocalLiveStreamSource::applySettings(const Settings& settings)
{
    const std::lock_guard encoderLock(m_encoderMutex);
    const bool videoChanged = m_encodersStarted && settings.videoEnable != m_settings.videoEnable;
    if (videoChanged)
        STREAM_LOG(Info, "<channel:%d,subtype:%d> video encode exchange, Enable=%d !\n", m_channel, m_subtype,
                   settings.videoEnable);
    const bool audioChanged = m_encodersStarted && logAudioChange(m_settings, settings);
    if (!videoChanged && !audioChanged) {
        STREAM_LOG(Info, "%s", m_encodersStarted ? "have not change. \n" : "first set config .\n");
        const std::lock_guard lock(m_mutex);
        m_settings = settings;
        return;
    }

    // Encoders stop before the settings change and start after it, since a frame of a disabled medium fails the SDP.
    const CLocalEncoders::Set inUse = m_encoders.find(settings.encoders(), m_channelNo, m_subtype);
    m_encoders.stopAllBut(inUse);
    std::unique_lock lock(m_mutex);
    m_settings = settings;
    m_encodersInUse = inUse;
    if (videoChanged)
        m_video.videoReady = false;
    if (audioChanged)
        adoptAudioChannels();
    resetSdp();
    // A source that has announced nothing yet still owes its first SDP, not a changed one.
    if (m_state == State::Waiting)
        STREAM_LOG(Warn, "<channel:%d,subtype:%d> encode exchange in init processing sdp!\n", m_channel, m_subtype);
    else if (m_state == State::Running)
        m_state = State::Rebuilding;
    lock.unlock();
    m_encoders.start(inUse);
    if (videoChanged && settings.videoEnable)
        setIFrame();
}

/// False when there is none.
bool CLocalLiveStreamSource::logAudioChange(const Settings& before, const Settings& after) const
{
    const char* change = nullptr;
    if (before.audioEnable != after.audioEnable)
        change = "audio encode";
    else if (before.audioChannels.size() != after.audioChannels.size())
        change = "the channelcount of audio channelinfo";
    else if (before.audioChannels != after.audioChannels)
        change = "the channelinfo of audio channelinfo";
    if (change)
        STREAM_LOG(Info, "<channel:%d,subtype:%d> %s exchange!\n", m_channel, m_subtype, change);
    return change != nullptr;
}

/// Their formats are learnt afresh.
void CLocalLiveStreamSource::adoptAudioChannels()
{
    m_audio = {};
    for (const int channel : m_settings.audioChannels)
        m_audio.entries.push_back({.index = channel, .enable = true});
}

void CLocalLiveStreamSource::leaveDevice()
{
    std::unique_lock lock(m_mutex);
    auto supplier = std::move(m_configSupplier);
    lock.unlock();
    supplier.reset();

    const std::lock_guard encoderLock(m_encoderMutex);
    if (std::exchange(m_encodersStarted, false))
        STREAM_LOG(Info, "CLocalLiveStreamSource::stop_all_encoder. \n");
    m_encoders.stopAllBut({});
}

} // namespace Zarvo::StreamApp
