#include "streamapp/source/LocalOnvifTalkStreamSink.h"

#include "infra/component/Component.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/util/Debugfile.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

std::shared_ptr<IStreamSink> CLocalOnvifTalkStreamSink::create(const std::string& content)
{
    const std::shared_ptr<CLocalOnvifTalkStreamSink> sink(new CLocalOnvifTalkStreamSink(content));
    if (asksForEncryption(content)) {
        const auto creator = getSvrEncryptCreater();
        sink->m_decryptor = creator ? creator->createEncryptDecoder() : nullptr;
        if (!sink->m_decryptor) {
            STREAM_LOG_STATIC(Error, "createComponentObject<ISvrEncryptCreater>  failed, content:%s \n",
                              maskSecrets(content).c_str());
            return nullptr;
        }
    }
    sink->m_speaker = Component::getComponentInstance<Media::IAudioDec>();
    if (!sink->m_speaker) {
        STREAM_LOG_STATIC(Error, "get audio decoder device pointer failed!\n");
        return nullptr;
    }
    sink->m_audioDecoder = sink->m_speaker->openChannel([](int /*signal*/) {});
    if (!sink->m_audioDecoder) {
        STREAM_LOG_STATIC(Error, "create audio decode device failed!\n");
        return nullptr;
    }
    STREAM_LOG_STATIC(Info, "CLocalOnvifTalkStreamSink::create, content:%s\n", maskSecrets(content).c_str());
    return sink;
}

int CLocalOnvifTalkStreamSink::start(const StreamEventProc& /*eventProc*/)
{
    const std::lock_guard lock(m_mutex);
    m_started = m_audioDecoder && m_audioDecoder->start();
    if (!m_started)
        STREAM_LOG(Error, "start audio dec failed\n");
    return m_started ? 0 : -1;
}

int CLocalOnvifTalkStreamSink::put(int mediaIndex, const CMediaFrame& frame)
{
    if (!frame.valid()) {
        STREAM_LOG(Error, "put invalid frame.\n");
        return -1;
    }
    const int kind = frame.frame_type();
    if (Debugfile::selects(__FILE_NAME__, "Zarvo::StreamApp::CLocalOnvifTalkStreamSink::put"))
        STREAM_LOG(Info, "mediaIndex=%d, Type=%d(%c) \n", mediaIndex, kind, kind);

    const std::lock_guard lock(m_mutex);
    if (!m_started) {
        STREAM_LOG(Error, "have't start talk yet, igore the frame\n");
        return -1;
    }
    CMediaFrame plain = frame;
    if (m_decryptor && kind == FrameKind::kAudio && !decrypt(plain))
        return -1;
    m_audioDecoder->put(plain.bytes(), 1);
    return 0;
}

void CLocalOnvifTalkStreamSink::deinit()
{
    const std::lock_guard lock(m_mutex);
    m_started = false;
    if (const auto decoder = std::move(m_audioDecoder)) {
        decoder->stop();
        m_speaker->closeChannel();
    }
}

/// Without the right key the speaker would get loud noise, so a frame that comes before the key is dropped.
bool CLocalOnvifTalkStreamSink::decrypt(CMediaFrame& frame)
{
    if (!m_key) {
        FrameKey key{};
        if (size_t length = 0; m_decryptor->getTek(m_content, key, length) < 0 || length != key.size())
            return false;
        m_key = key;
    }
    return m_decryptor->decrypt(CMediaFrame(frame), frame, *m_key, true) == 0;
}

} // namespace Zarvo::StreamApp
