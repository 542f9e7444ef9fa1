#pragma once

#include "streamapp/device/AudioDec.h"
#include "streamapp/encrypt/SvrEncryptCreater.h"
#include "streamapp/server/StreamSink.h"

namespace Zarvo::StreamApp {

/// Plays the back channel of one session on the device's "AudioDec", decrypted if the session's URL asks for
/// encryption. Any thread may call it.
class CLocalOnvifTalkStreamSink final : public IStreamSink {
public:
    /// Null when the device has no speaker to give, or the session could not be decrypted.
    static std::shared_ptr<IStreamSink> create(const std::string& content);
    ~CLocalOnvifTalkStreamSink() override { deinit(); }

    int start(const StreamSvr::StreamEventProc& eventProc) override;
    int put(int mediaIndex, const StreamSvr::CMediaFrame& frame) override;
    void deinit() override;

private:
    explicit CLocalOnvifTalkStreamSink(std::string content) : m_content(std::move(content)) {}

    bool decrypt(StreamSvr::CMediaFrame& frame);

    const std::string m_content;
    Component::TComPtr<Media::IAudioDec> m_speaker;
    std::unique_ptr<IEncryptDecoder> m_decryptor; ///< Null for a plain session.

    std::mutex m_mutex;
    std::unique_ptr<Media::IAudioDecChannel> m_audioDecoder;
    bool m_started = false;
    std::optional<StreamSvr::FrameKey> m_key;
};

} // namespace Zarvo::StreamApp
