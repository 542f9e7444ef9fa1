/*
 * Writes the audio body of each ZVAV frame that talkers send to one file. Each opened channel
 * refers back to the speaker for the file and its mutex, so the speaker must outlive its channels.
 */
#include "camera/Speaker.h"

#include "mediabase/Zvav.h"

#include <stdexcept>

namespace Zarvo::Sim {

class Speaker::Channel final : public Media::IAudioDecChannel {
public:
    explicit Channel(Speaker& speaker) : m_speaker(speaker) {}

    bool start() override { return true; }
    void stop() override {}

    int put(ByteView frame, float /*speed*/) override
    {
        const auto audio = MediaBase::parseZVAVFrame(frame);
        if (!audio || audio->header.type != MediaBase::ZVAVFrameType::Audio)
            return -1;
        const std::lock_guard lock(m_speaker.m_mutex);
        // Write and flush share one lock, so that the frames of several talkers do not mix.
        return m_speaker.m_file.write(audio->body) == std::ssize(audio->body) && m_speaker.m_file.flush() ? 0 : -1;
    }

private:
    Speaker& m_speaker;
};

Speaker::Speaker(const std::string& path)
{
    if (!m_file.open(path, Infra::CFile::kWrite))
        throw std::runtime_error("cannot write " + path);
}

std::unique_ptr<Media::IAudioDecChannel> Speaker::openChannel(const SignalProc& /*proc*/)
{
    return std::make_unique<Channel>(*this);
}

} // namespace Zarvo::Sim
