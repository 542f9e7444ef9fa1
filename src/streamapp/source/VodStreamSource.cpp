#include "streamapp/source/VodStreamSource.h"

#include "infra/Text.h"
#include "infra/component/Component.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/server/RtspServiceLoader.h"
#include "streamsvr/util/LogPrinter.h"

#include <json/value.h>

namespace Zarvo::StreamApp {

using namespace StreamSvr;
using Infra::CTime;

namespace {

constexpr std::string_view kOwner = "Zarvo";
constexpr int64_t kSecondUs = 1'000'000;
constexpr int64_t kMillisecondUs = 1'000;

int resultOf(bool done)
{
    return done ? 0 : -1;
}

/// The device takes the name for a path, on which it must not be led out of its recordings.
bool isSafeFileName(std::string name)
{
    std::ranges::replace(name, '\\', '/');
    return !contains("/" + name + "/", "/../") && name.find('\0') == std::string::npos;
}

bool isAllowed(const RtspUrlKeyInfo& key)
{
    if (key.kind == RtspPlaybackKind::Time)
        return key.channel >= 1 && key.subtype >= 0 && key.subtype < std::ssize(kStreamTypeNames);
    return isSafeFileName(key.fileName);
}

} // namespace

CVodStreamSource::CVodStreamSource(std::string content, RtspUrlKeyInfo keyInfo)
    : m_content(std::move(content)), m_logName(maskSecrets(m_content)), m_urlKeyInfo(std::move(keyInfo))
{
}

std::optional<RtspUrlKeyInfo> CVodStreamSource::parseContent(const std::string& content)
{
    RtspUrlInfo url;
    if (!parseUrlContent(content, url))
        STREAM_LOG_STATIC(Error, "%s:%d,parser url content failed!\n", __FILE_NAME__, __LINE__);
    else if (url.urlType != RtspUrlType::Vod)
        STREAM_LOG_STATIC(Error, "%s %d, invalid url type:%d\n", __FILE_NAME__, __LINE__,
                          static_cast<int>(url.urlType));
    else if (!isAllowed(url.keyInfo))
        STREAM_LOG_STATIC(Error, "%s:%d get playback info failed!\n", __FILE_NAME__, __LINE__);
    else
        return url.keyInfo;
    return std::nullopt;
}

std::string CVodStreamSource::toText(const CTime& time)
{
    return time.format("yyyy-MM-dd HH:mm:ss",
                       CTime::kPatternSeparator | CTime::kPatternDateOrder | CTime::kPatternHourMode);
}

void CVodStreamSource::stop()
{
    STREAM_LOG(Info, "content:%s stop \n", m_logName.c_str());
    stopRecording();
}

void CVodStreamSource::destroy()
{
    m_gate.setOpen(false);
    stopRecording();
    m_gate.waitUntilEmpty();
}

int CVodStreamSource::pause()
{
    return resultOf(hasRecording() && m_streamSource->pause());
}

int CVodStreamSource::resume()
{
    return resultOf(hasRecording() && m_streamSource->resume());
}

int CVodStreamSource::stepFrame(int frames)
{
    return resultOf(hasRecording() && m_streamSource->stepFrame(frames));
}

int CVodStreamSource::setSpeed(float speed)
{
    // Every PLAY sets the speed, and a device that has only one must still be able to play.
    return resultOf(hasRecording() && (m_streamSource->setSpeed(speed) || speed == 1));
}

int CVodStreamSource::getSpeed(float& speed)
{
    return resultOf(hasRecording() && m_streamSource->getSpeed(speed));
}

int CVodStreamSource::getTimeRange(CTime& begin, CTime& end)
{
    begin = m_beginTime;
    end = m_endTime;
    return resultOf(hasRecording());
}

int CVodStreamSource::getDuration(int64_t& microseconds)
{
    microseconds = (m_endTime - m_beginTime) * kSecondUs;
    // The times count whole seconds. Over the whole file, its last frame may end nearly one later.
    if (m_fileLengthUs && m_beginTime == m_fileBegin && m_endTime == m_fileEnd)
        microseconds = std::max(microseconds, *m_fileLengthUs);
    return resultOf(hasRecording());
}

int CVodStreamSource::getCurTime(CTime& now)
{
    if (!hasRecording() || !m_streamSource->getTime(now))
        return -1;
    // Playing sets out from a key frame, which may lie before the span. A resume from there would be out of range.
    now = std::clamp(now, m_beginTime, m_endTime);
    return 0;
}

int CVodStreamSource::seekByTime(const CTime& time)
{
    return resultOf(hasRecording() && m_streamSource->seekByTime(time));
}

bool CVodStreamSource::setEventProc(const StreamEventProc& eventProc)
{
    if (!eventProc) {
        STREAM_LOG(Error, "invalid proc !\n");
        return false;
    }
    const std::lock_guard lock(m_mutex);
    m_eventProc = eventProc;
    return true;
}

bool CVodStreamSource::getDataSource()
{
    const RtspUrlKeyInfo& key = m_urlKeyInfo;
    if (key.kind == RtspPlaybackKind::Time) {
        Json::Value search;
        search["Channel"] = Json::Int64{CRtspServiceLoader::instance().settings().startChannel} + key.channel - 1;
        search["VideoStream"] = std::string(kStreamTypeNames[key.subtype]);
        search["StartTime"] = toText(key.start);
        search["EndTime"] = toText(key.end);
        if (key.countFlag)
            search["Count"] = 1;
        openRecording(search);
    } else if (key.kind == RtspPlaybackKind::File) {
        STREAM_LOG(Info, "get_data_source, filename=%s\n", key.fileName.c_str());
        m_streamSource =
            Component::getComponentInstance<IStreamSource>(Stream::kLocalFileStream, {}, key.fileName, kOwner);
    }
    if (!m_streamSource) {
        STREAM_LOG(Error, "create stream source failed!playbackType=%d\n", static_cast<int>(key.kind));
        STREAM_LOG(Error, "get data source failed!\n");
    }
    return static_cast<bool>(m_streamSource);
}

bool CVodStreamSource::openRecording(const Json::Value& search)
{
    m_streamSource = Component::getComponentInstance<IStreamSource>(Stream::kLocalFileStream, {}, search, kOwner);
    return static_cast<bool>(m_streamSource);
}

bool CVodStreamSource::getFileRange(RangeLog wording)
{
    const bool namesTheEnd = wording == RangeLog::NamesTheEnd;
    const auto readTimeAt = [&](IStreamSource::Origin origin, const std::string& end, CTime& time) {
        const std::string seekPlace = namesTheEnd ? " " + end : "";
        const std::string timePlace = namesTheEnd ? " " + end + " time" : "";
        if (!m_streamSource->seek(0, origin))
            STREAM_LOG(Error, "content: %s seek%s fail\n", m_logName.c_str(), seekPlace.c_str());
        else if (!m_streamSource->getTime(time))
            STREAM_LOG(Error, "content: %s getTime%s fail\n", m_logName.c_str(), timePlace.c_str());
        else
            return true;
        return false;
    };
    CTime begin;
    CTime end;
    if (readTimeAt(IStreamSource::Origin::End, "end", end) &&
        readTimeAt(IStreamSource::Origin::Begin, "begin", begin)) {
        if (begin <= end) {
            m_beginTime = m_fileBegin = begin;
            m_endTime = m_fileEnd = end;
            int64_t lengthMs = 0;
            m_fileLengthUs.reset();
            if (m_streamSource->getLength(lengthMs))
                m_fileLengthUs = lengthMs * kMillisecondUs;
            return true;
        }
        if (namesTheEnd)
            STREAM_LOG(Error, "invalid time, end_time(%s) < begin_time(%s)!\n", toText(end).c_str(),
                       toText(begin).c_str());
        else
            STREAM_LOG(Error, "invalid time !\n");
    }
    STREAM_LOG(Error, "get file range failed!\n");
    return false;
}

bool CVodStreamSource::startRecording()
{
    if (m_streamSource->start(m_packetProc))
        return true;
    STREAM_LOG(Error, "IStreamSource start failed\n");
    return false;
}

bool CVodStreamSource::stopRecording()
{
    return m_streamSource && m_streamSource->stop(m_packetProc);
}

bool CVodStreamSource::hasRecording() const
{
    if (!m_streamSource)
        STREAM_LOG(Error, "invalid streamsource ptr!\n");
    return static_cast<bool>(m_streamSource);
}

void CVodStreamSource::addRangeToSdp()
{
    int64_t lengthUs = 0;
    getDuration(lengthUs);
    m_sdp.addSessionAttribute("range", Infra::formatString("npt=0-%.6f", static_cast<double>(lengthUs) / kSecondUs));
}

void CVodStreamSource::openDump()
{
    const StreamDumpSettings settings = CStreamDump::settings();
    if (!m_dump.isOpen() && !settings.directory.empty() && settings.content == m_content)
        m_dump.open(settings.directory, Infra::formatString("playback_enc_%p.zav", static_cast<void*>(this)));
}

void CVodStreamSource::checkForEnd()
{
    int type = 0;
    const bool known = m_streamSource->getPacketType(type);
    m_lastPacketSeen = known && type == IStreamSource::kLastPacket;
    if (!known) {
        STREAM_LOG(Error, "IStreamSource do not implement getPacketType()!\n");
        raise(streamEventException);
    } else if (m_lastPacketSeen) {
        STREAM_LOG(Info, "content:%s play complete!\n", m_logName.c_str());
        raise(streamEventFilePlayComplete);
    }
}

void CVodStreamSource::reportEmptyPacket()
{
    STREAM_LOG(Info, "%s\n", m_lastPacketSeen ? "VOD StreamSource playback completed" : "invalid packet!");
    raise(m_lastPacketSeen ? streamEventPlaybackOver : streamEventException);
}

void CVodStreamSource::onPacket(const Memory::CPacket& packet)
{
    if (const CallGate::Pass pass(m_gate); pass)
        handle_frame(packet);
}

void CVodStreamSource::raise(StreamEvent event)
{
    std::unique_lock lock(m_mutex);
    queueEvent(event);
    raiseQueuedEvents(lock);
}

} // namespace Zarvo::StreamApp
