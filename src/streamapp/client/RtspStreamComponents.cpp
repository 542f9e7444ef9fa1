#include "streamapp/client/RtspStreamComponents.h"

#include "infra/Print.h"
#include "streamapp/config/ConfigValue.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamsvr/util/Debugfile.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

constexpr std::string_view kTcpTransport = "RtpOverRtsp";
constexpr int kSmallestSensibleBuffer = 8192;

/// Takes the option over if it is there. True when it then is too small to be meant.
bool readBufferSize(ConfigValue option, int& size)
{
    if (option.isNull())
        return false;
    size = option.asInt();
    return size != 0 && size < kSmallestSensibleBuffer;
}

bool reportFailure(const char* operation, int line = __builtin_LINE())
{
    Infra::printError("%s:%d rtsp client %s: failured!!!\n", __FILE_NAME__, line, operation);
    return false;
}

} // namespace

void CRtspStream::Outlet::handle_frame(const CMediaFrame& frame, bool live)
{
    if (live && !Debugfile::get().empty() &&
        Debugfile::selects(__FILE_NAME__, "Zarvo::StreamApp::CRtspRealStream::handle_frame"))
        STREAM_LOG(Info, "frame type=%c, valid=%d \n", frame.frame_type(), frame.valid());
    if (frame.valid()) {
        utcTime = frame.getUtcTime();
    } else {
        ended = true;
        if (live)
            STREAM_LOG(Warn, "Null frame \n");
    }
    consumers.notify(frame.getStreamFrame());
}

CRtspStream::CRtspStream(RtspRealStreamKey key, bool live)
    : m_key(std::move(key)),
      m_client(CRtspClient::create(
          [outlet = m_outlet, live](int /*index*/, const CMediaFrame& frame) { outlet->handle_frame(frame, live); }))
{
}

CRtspStream::~CRtspStream()
{
    m_client->Close();
}

bool CRtspStream::start(const Proc& proc)
{
    const std::lock_guard lock(m_mutex);
    if (m_clientStarted && m_outlet->ended)
        return false;
    if (const int result = m_outlet->consumers.attach(proc); result < 0)
        return result == Infra::kCallbackAlreadyAttached;
    if (m_clientStarted)
        return true;

    m_outlet->ended = false;
    m_client->setReceiveBuffers(m_udpBufferSize, m_tcpBufferSize);
    m_clientStarted = startClient();
    if (!m_clientStarted)
        m_outlet->consumers.detach(proc, false);
    return m_clientStarted;
}

bool CRtspStream::stop(const Proc& proc)
{
    if (m_outlet->consumers.detach(proc) < 0)
        return false;
    // Another consumer may have come meanwhile.
    const std::lock_guard lock(m_mutex);
    if (m_outlet->consumers.count() == 0 && std::exchange(m_clientStarted, false))
        m_client->stop_session();
    return true;
}

bool CRtspStream::getTime(Infra::CTime& time)
{
    const double seconds = m_outlet->utcTime;
    if (seconds > 0)
        time = Infra::CTime(static_cast<uint64_t>(seconds));
    return seconds > 0;
}

bool CRtspStream::getState(int& error)
{
    error = m_client->reportedError();
    return true;
}

CRtspRealStream::~CRtspRealStream()
{
    STREAM_LOG(Info, "CRtspRealStream destroy \n");
}

Component::ComponentVersion CRtspRealStream::getVersion() const
{
    return {kClassId, 1, 0, 0, "$Rev$", __DATE__};
}

bool CRtspRealStream::start(const Proc& proc)
{
    STREAM_LOG(Debug, "rtsp real stream start, status=%d \n", m_outlet->ended.load());
    m_outlet->consumers.printTimings();
    STREAM_LOG(Info, "CRtspRealStream::start\n");
    const bool started = CRtspStream::start(proc);
    STREAM_LOG(Info, "CRtspRealStream::start ret=%d \n", started ? m_outlet->consumers.count() : -1);
    return started;
}

bool CRtspRealStream::stop(const Proc& proc)
{
    STREAM_LOG(Info, "CRtspRealStream::stop  \n");
    const bool stopped = CRtspStream::stop(proc);
    STREAM_LOG(Info, "CRtspRealStream::stop ret=%d \n", stopped ? m_outlet->consumers.count() : -1);
    m_outlet->consumers.printTimings();
    return stopped;
}

bool CRtspRealStream::getSpeed(float& speed)
{
    speed = 1;
    return true;
}

bool CRtspRealStream::setOption(const Json::Value& options)
{
    const ConfigValue given(options);
    const std::lock_guard lock(m_mutex);
    const std::string transType = given["TransType"].text();
    const bool multicast = given["Multicast"].isNull() ? m_multicast : given["Multicast"].isTrue();
    if (multicast && transType == kTcpTransport) {
        STREAM_LOG(Error, "tcp transtype do not support multicast! \n");
        return false;
    }
    m_multicast = multicast;
    m_transType = multicast && transType == "RtpOverUdp" ? "MultiCast" : transType;
    if (readBufferSize(given["SockRecvBufSize"], m_udpBufferSize))
        STREAM_LOG(Warn, "Maybe the m_udp_buf_size(%d) is too low, please confirm !!!\n", m_udpBufferSize);
    if (readBufferSize(given["TcpSockRecvBufSize"], m_tcpBufferSize))
        STREAM_LOG(Warn, "Maybe the tcp sock buf(%d) too low, please confirm !\n", m_tcpBufferSize);
    return true;
}

bool CRtspRealStream::startClient()
{
    const std::string url = m_key.url + (m_multicast ? "&unicast=false" : "");
    STREAM_LOG(Info, "rtsp client start, url=%s, user=%s, transtype=%s \n", maskSecrets(url).c_str(),
               m_key.userName.c_str(), m_transType.c_str());
    if (!m_client->start(url, m_transType, m_key.userName, m_key.password)) {
        STREAM_LOG(Error, "rtsp client start: failured!!!\n");
        return false;
    }
    STREAM_LOG(Info, "CRtspRealStream::start finish, state=%d \n", 0);
    return true;
}

Component::ComponentVersion CRtspFileStream::getVersion() const
{
    return {kClassId, 1, 0, 0, "$Rev$", __DATE__};
}

bool CRtspFileStream::pause()
{
    return m_client->pause() || reportFailure("pause");
}

bool CRtspFileStream::resume()
{
    return m_client->resume() || reportFailure("play");
}

bool CRtspFileStream::stepFrame(int /*frames*/)
{
    return reportFailure("stepFrame");
}

bool CRtspFileStream::setSpeed(float speed)
{
    m_client->setSpeed(speed);
    return true;
}

bool CRtspFileStream::getSpeed(float& speed)
{
    speed = m_client->speed();
    return true;
}

bool CRtspFileStream::seek(int64_t bytes, Origin origin)
{
    if (origin != Origin::Begin)
        return reportFailure("seek");
    m_client->setByteRange(bytes);
    return true;
}

bool CRtspFileStream::seekBySeconds(int seconds, Origin origin)
{
    if (origin != Origin::Begin)
        return reportFailure("stepFrame");
    m_client->seekByTime(seconds);
    return true;
}

bool CRtspFileStream::seekByTime(const Infra::CTime& time)
{
    m_client->seekByClock(time);
    m_outlet->utcTime = static_cast<double>(time.makeTime());
    return true;
}

bool CRtspFileStream::setOption(const Json::Value& options)
{
    const std::lock_guard lock(m_mutex);
    if (readBufferSize(ConfigValue(options)["TcpSockRecvBufSize"], m_tcpBufferSize))
        STREAM_LOG(Warn, "Maybe the tcp sock buf(%d) too low for vod !\n", m_tcpBufferSize);
    return true;
}

bool CRtspFileStream::startClient()
{
    return m_client->start(m_key.url, kTcpTransport, m_key.userName, m_key.password) || reportFailure("start");
}

} // namespace Zarvo::StreamApp
