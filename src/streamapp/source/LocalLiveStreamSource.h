#pragma once

#include "streamapp/config/ConfigSupplier.h"
#include "streamapp/source/LocalEncoders.h"
#include "streamapp/source/StreamSource.h"
#include "streamsvr/media/CallGate.h"
#include "streamsvr/media/StreamSource.h"

namespace Zarvo::StreamApp {

/// One stream of one of the device's own channels. It takes ZVAV frames from the encoders that the "Encode" document
/// enables, builds its SDP from the first of them, and builds it anew when the document or the frames' format changes.
///
/// Frames and events come on the encoders' threads. Any thread may call it, as `IStreamSourceBase` describes. It does
/// not start again after `stop`.
class CLocalLiveStreamSource : public StreamSvr::ILiveStreamSource, public CStreamSource {
public:
    /// `channel` counts the device's own channels from 1. Null for a channel or a subtype that cannot be.
    static std::shared_ptr<CLocalLiveStreamSource> create(int channel, int subtype);
    ~CLocalLiveStreamSource() override;

    /// The channel, from 1, by which the encoders are looked up. Call it before `init`.
    int SetChannelNo(int channelNo);

    int init(const StreamSvr::StreamEventProc& eventProc) override;
    int start(const StreamSvr::DataProc& frameProc) override;
    void stop() override;
    void deinit() override;
    int setIFrame() override;
    int enableMedia(int mediaIndex) override;
    int disableMedia(int mediaIndex) override;
    StreamSvr::SessionPacketType getPacketType() override { return StreamSvr::SessionPacketType::Zvav; }

protected:
    /// The arguments must pass `checkStream`.
    CLocalLiveStreamSource(int channel, int subtype);
    static bool checkStream(int channel, int subtype);

    /// Learns from a frame, and builds the SDP once every enabled medium is known. Called with `m_mutex` held.
    virtual SdpProgress initSdp(const StreamSvr::CMediaFrame& frame);

    const int m_channel; ///< From 0.
    const int m_subtype;
    bool m_encrypted = false; ///< For the dump filter.

private:
    /// What the "Encode" document says about this stream.
    struct Settings {
        bool videoEnable = false;
        bool audioEnable = false;
        bool svcEnable = false;
        std::vector<int> audioChannels;

        CLocalEncoders::Set encoders() const;
    };

    struct TrackUse {
        bool described = false; ///< By this SDP or an earlier one.
        int enableCount = 0;
    };

    // LocalLiveStreamSourceConfig.cpp
    int init_local_encoder();
    bool checkEncoders(CLocalEncoders::Set wanted, CLocalEncoders::Set found) const;
    void on_encode_config(const std::string& name, const ConfigItemPtr& item);
    void applySettings(const Settings& settings);
    bool logAudioChange(const Settings& before, const Settings& after) const;
    void adoptAudioChannels();
    void leaveDevice();

    // LocalLiveStreamSource.cpp
    void on_video_proc(int channel, const Memory::CPacket& packet);
    void on_audio_proc(int channel, const Memory::CPacket& packet);
    bool isUnwantedData(const Stream::CMediaFrame::Header& header) const;
    int get_video_level(const Stream::CMediaFrame::Header& header) const;
    void dump(const StreamSvr::CMediaFrame& frame);
    bool isSelectedForDump(std::string_view content) const;
    void process(std::unique_lock<std::mutex>& lock, int track, StreamSvr::CMediaFrame& frame);
    int countUse(int mediaIndex, int change);

    // LocalLiveStreamSourceSdp.cpp
    void resetSdp();
    bool learnFrom(const StreamSvr::CMediaFrame& frame);
    bool describeVideo();
    bool describeAudio();
    void checkFormat(const StreamSvr::CMediaFrame& frame);
    bool audioFormatChanged(const StreamSvr::CMediaFrame& frame) const;
    bool videoFormatChanged(const StreamSvr::CMediaFrame& frame) const;

    StreamSvr::CallGate m_gate; ///< Every call from the device passes it.
    int m_channelNo;            ///< From 0.

    // Guarded by `m_mutex`. The settings and the encoders in use change only with `m_encoderMutex` held as well.
    std::unique_ptr<CConfigSupplier> m_configSupplier;
    Settings m_settings;
    CLocalEncoders::Set m_encodersInUse;
    std::array<TrackUse, kTrackBackAudio> m_tracks{};

    std::mutex m_encoderMutex; ///< Held while waiting for an encoder, so no frame's thread takes it. Before `m_mutex`.
    CLocalEncoders m_encoders;
    bool m_encodersStarted = false;
};

} // namespace Zarvo::StreamApp
