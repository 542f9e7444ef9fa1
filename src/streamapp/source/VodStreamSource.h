#pragma once

#include "infra/component/ComPtr.h"
#include "streamapp/device/StreamSource.h"
#include "streamapp/rtsp/RtspUrlParser.h"
#include "streamapp/source/StreamSource.h"
#include "streamsvr/media/CallGate.h"
#include "streamsvr/media/StreamSource.h"

#include <optional>

namespace Zarvo::StreamApp {

/// What the playback sources share: one of the device's recordings ("Local.MediaFileStream"), its span of time, and the
/// controls that are passed on to it. The device's refusal is a failure.
///
/// Frames come on the recording's thread. Any thread may call it, as `IStreamSourceBase` describes. The recording and
/// its span are set by `init` and stay; the recording is never called with `m_mutex` held.
class CVodStreamSource : public StreamSvr::IVodStreamSource, public CStreamSource {
public:
    void stop() override;
    /// The destructor of the last derived class calls it too, while that class can still take frames.
    void destroy() override;
    StreamSvr::SessionPacketType getPacketType() override { return StreamSvr::SessionPacketType::Zvav; }

    int pause() override;
    int resume() override;
    int stepFrame(int frames) override;
    int setSpeed(float speed) override;
    int getSpeed(float& speed) override;
    int getTimeRange(Infra::CTime& begin, Infra::CTime& end) override;
    int getDuration(int64_t& microseconds) override;
    int getCurTime(Infra::CTime& now) override;
    int seekByTime(const Infra::CTime& time) override;

protected:
    using IStreamSource = Stream::IStreamSource;

    CVodStreamSource(std::string content, RtspUrlKeyInfo keyInfo);

    /// Which recording the content of a URL names. Nothing when it names none, or none that a peer may ask for.
    static std::optional<RtspUrlKeyInfo> parseContent(const std::string& content);
    static std::string toText(const Infra::CTime& time);

    /// Called for each packet of the recording, one at a time.
    virtual void handle_frame(const Memory::CPacket& packet) = 0;

    bool setEventProc(const StreamSvr::StreamEventProc& eventProc);
    /// Opens the file or the span of time of `m_urlKeyInfo`.
    bool getDataSource();
    bool openRecording(const Json::Value& search);
    /// How `getFileRange` words its failures: the local source names the end that failed, the others do not.
    enum class RangeLog { Plain, NamesTheEnd };

    /// Leaves the recording at its start.
    bool getFileRange(RangeLog wording = RangeLog::Plain);
    bool startRecording();
    bool stopRecording();
    /// Logs when there is none.
    bool hasRecording() const;

    void addRangeToSdp();
    void openDump();
    /// Raises the event for the last frame, or for a recording that cannot tell. Neither needs `m_mutex`.
    void checkForEnd();
    /// For the empty packet: it means the end only after the last frame.
    void reportEmptyPacket();

    const std::string m_content;
    const std::string m_logName;
    RtspUrlKeyInfo m_urlKeyInfo;
    Component::TComPtr<IStreamSource> m_streamSource;
    Infra::CTime m_beginTime;
    Infra::CTime m_endTime;

private:
    /// The whole file's span, and its length where the recording knows it finer than in seconds.
    Infra::CTime m_fileBegin;
    Infra::CTime m_fileEnd;
    std::optional<int64_t> m_fileLengthUs;

private:
    void onPacket(const Memory::CPacket& packet);
    void raise(StreamSvr::StreamEvent event);

    const IStreamSource::Proc m_packetProc{&CVodStreamSource::onPacket, this};
    StreamSvr::CallGate m_gate; ///< Every packet passes it.
    std::atomic<bool> m_lastPacketSeen = false;
};

} // namespace Zarvo::StreamApp
