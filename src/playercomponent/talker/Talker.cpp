#include "playercomponent/talker/Talker.h"

#include "mediabase/ByteWriter.h"
#include "playercomponent/log/Log.h"

#include <array>

namespace Zarvo::QMCommon {

namespace {

constexpr const char* kTag = "Talker";
constexpr int kSpeakerBufferSize = 921600;

int captureBlockSize(int sampleRate)
{
    return sampleRate < 32000 ? 1024 : 2048;
}

std::unique_ptr<IAudioPacker> packerFor(int packType)
{
    if (packType != 0)
        return std::make_unique<OldPacker>();
    return std::make_unique<ZVAVAudioPacker>();
}

/// The text to log, or null when all went well.
const char* startSpeaker(int port)
{
    if (!PLAY_OpenStream(port, nullptr, 0, kSpeakerBufferSize))
        return "PLAY_OpenStream failed.\r\n";
    if (!PLAY_Play(port, nullptr))
        return "PLAY_Play failed.\r\n ";
    return PLAY_PlaySound(port) ? nullptr : "PLAY_PlaySound failed.\r\n";
}

} // namespace

Talker::Talker(const TalkAudioFormat& format, int packType)
    : m_format(format),
      m_encoder(CAudioEncoderManager::getAudioEncoder(format.encodeType)),
      m_packer(packerFor(packType))
{
}

void Talker::setListener(std::weak_ptr<ITalkerListener> listener)
{
    const std::lock_guard lock(m_listenerLock);
    m_listener = std::move(listener);
}

std::shared_ptr<ITalkerListener> Talker::listener() const
{
    const std::lock_guard lock(m_listenerLock);
    return m_listener.lock();
}

int Talker::startTalk()
{
    KIT_LOG(Debug, kTag, "startTalk.\r\n");
    const std::lock_guard lock(m_controlLock);
    // The audio comes first, so that a talk which cannot have it never reports that it has started.
    if (m_stopped || m_talking || !openAudio())
        return kFailed;
    if (getStream() != kSucceeded) {
        closeAudioPlay();
        return kFailed;
    }
    m_talking = true;
    KIT_LOG(Debug, kTag, "startTalk OK.\r\n");
    return kSucceeded;
}

void Talker::stopTalk()
{
    const std::lock_guard lock(m_controlLock);
    m_stopped = true;
    if (m_talking)
        closeStream();
    closeMicrophone();
    closeAudioPlay();
    m_talking = false;
}

bool Talker::openAudio()
{
    KIT_LOG(Debug, kTag, "PLAY_OpenAudioRecord sd = %d, sr=%d,type=%d\r\n", m_format.sampleDepth, m_format.sampleRate,
            static_cast<int>(m_format.encodeType));
    if (!m_encoder)
        KIT_LOG(Error, kTag, "getAudioEncoder.\r\n");
    else if (!openAudioPlay())
        KIT_LOG(Error, kTag, "openAudioPlay failed.\r\n");
    return m_port != Play::kNoPort;
}

bool Talker::openAudioPlay()
{
    int port = Play::kNoPort;
    if (!PLAY_GetFreePort(&port))
        return false;
    if (const char* failure = startSpeaker(port)) {
        KIT_LOG(Error, kTag, "%s", failure);
        PLAY_ReleasePort(port);
        return false;
    }
    m_port = port;
    return true;
}

void Talker::closeAudioPlay()
{
    const int port = m_port.exchange(Play::kNoPort);
    if (port == Play::kNoPort)
        return;
    PLAY_SoundOff();
    if (PLAY_Stop(port))
        KIT_LOG(Debug, kTag, "PLAY_Stop OK\r\n");
    if (PLAY_CloseStream(port))
        KIT_LOG(Debug, kTag, "PLAY_CloseStream OK\r\n");
    if (PLAY_ReleasePort(port))
        KIT_LOG(Debug, kTag, "PLAY_ReleasePort OK\r\n");
}

int Talker::openAudioRecord()
{
    KIT_LOG(Debug, kTag, "openAudioRecord \r\n");
    const std::lock_guard lock(m_controlLock);
    if (m_stopped || m_workThread)
        return kFailed;
    auto worker = std::make_unique<CWorkThread>([this](ByteView pcm) { sendAudio(pcm); });
    if (!PLAY_OpenAudioRecord(&onCaptured, m_format.sampleDepth, m_format.sampleRate,
                              captureBlockSize(m_format.sampleRate), 0, worker.get())) {
        KIT_LOG(Error, kTag, "openAudioRecord failed!\r\n");
        return kFailed;
    }
    m_workThread = std::move(worker);
    return kSucceeded;
}

int Talker::closeAudioRecord()
{
    const std::lock_guard lock(m_controlLock);
    return closeMicrophone();
}

int Talker::closeMicrophone()
{
    if (!m_workThread)
        return kFailed;
    KIT_LOG(Debug, kTag, "PLAY_CloseAudioRecord OK\r\n");
    const bool closed = PLAY_CloseAudioRecord();
    m_workThread.reset();
    return resultOf(closed);
}

int Talker::playSound()
{
    if (m_port == Play::kNoPort)
        return kFailed;
    KIT_LOG(Debug, kTag, "playSound OK\r\n");
    return resultOf(PLAY_PlaySound(m_port));
}

int Talker::stopSound()
{
    if (m_port == Play::kNoPort)
        return kFailed;
    KIT_LOG(Debug, kTag, "stopSound OK\r\n");
    return resultOf(PLAY_SoundOff());
}

int Talker::sendPressDown()
{
    return sendMessage(1, "AudioTalk.PressDown");
}

int Talker::sendPopUp()
{
    return sendMessage(2, "AudioTalk.PopUp");
}

int Talker::inputData(ByteView data)
{
    return PLAY_InputData(m_port, data.data(), static_cast<int>(data.size()));
}

void Talker::onCaptured(const uint8_t* data, int length, void* user)
{
    static_cast<CWorkThread*>(user)->add({data, static_cast<size_t>(length)});
}

void Talker::sendAudio(ByteView pcm)
{
    const std::lock_guard lock(m_sendLock);
    if (const auto bodyLength = m_encoder ? m_encoder->encode(pcm, m_packer->headerSize()) : std::nullopt)
        sendData(m_packer->pack(m_encoder->buffer(), *bodyLength, m_format, false));
}

int Talker::sendMessage(uint32_t id, std::string_view text)
{
    constexpr TalkAudioFormat kMessageFormat = {TalkEncodeType::G711A, 8000, 16};
    const std::lock_guard lock(m_sendLock);
    std::array<uint8_t, 64> buffer = {};
    MediaBase::ByteWriter body(MutableByteView(buffer).subspan(m_packer->headerSize()));
    body.le32(id);
    body.text(text);
    body.u8(0);
    return sendData(m_packer->pack(buffer, body.position(), kMessageFormat, true));
}

} // namespace Zarvo::QMCommon
