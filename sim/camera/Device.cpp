/*
 * Assembles the simulated device from clip players, the components that offer them as encoders,
 * and a starting configuration. The players are made first, because the encoders keep plain
 * pointers to them. Starting or stopping an encoder attaches a callback to its player or detaches
 * it, so frames go from the player straight to whoever asked.
 */
#include "camera/Device.h"

#include "streamapp/config/ConfigItems.h"
#include "streamapp/device/Inputs.h"
#include "streamapp/device/MagicBox.h"

namespace Zarvo::Sim {
namespace {

using namespace Media;

constexpr std::string_view kDocuments = R"({
    "RTSP": {"Enable": true, "Port": 554, "RTP": {"StartPort": 20000, "EndPort": 40000}, "MaxConnections": 128},
    "NTP": {"TimeZone": 0},
    "RemoteChannel": []
})";

Json::Value encodeDocument(bool hasAudio)
{
    Json::Value document;
    // Indexing a null value creates the arrays and objects on the way, here a list of one channel
    // with one main format.
    Json::Value& format = document[0]["MainFormat"][0];
    format["VideoEnable"] = true;
    format["AudioEnable"] = hasAudio;
    format["Video"]["FPS"] = kFrameRate;
    return document;
}

template <class I>
class TInputs final : public TLocalFactory<I> {
public:
    explicit TInputs(int count) : m_count(count) {}

    std::optional<int> countChannels() override { return m_count; }

private:
    const int m_count;
};

// Owns nothing: the player must outlive it. The pointer may be null for audio, and `start` and
// `stop` do not check it.
template <class I>
class TEncoder : public TLocalComponent<I> {
public:
    explicit TEncoder(ClipPlayer* player) : m_player(player) {}

    bool start(const EncoderProc& proc) override { return m_player->attach(proc); }
    bool stop(const EncoderProc& proc) override { return m_player->detach(proc); }

protected:
    ClipPlayer* const m_player;
};

class VideoEncoder final : public TEncoder<IDevVideoEnc>, public TLocalFactory<IDevVideoEnc> {
public:
    VideoEncoder(ClipPlayer& player, bool skipToKeyFrames) : TEncoder(&player), m_skipToKeyFrames(skipToKeyFrames) {}

    IDevVideoEnc* create(int channel, int /*group*/, int subtype) override
    {
        // The factory is the encoder itself, so all callers share one object. Channels count from
        // 0 here, and there is just the main stream.
        return channel == 0 && subtype == 0 ? this : nullptr;
    }

    bool forceIFrame() override
    {
        // Without skipping, the request still succeeds, and the next key frame comes when the clip
        // reaches it.
        if (m_skipToKeyFrames)
            m_player->skipToKeyFrame();
        return true;
    }

private:
    const bool m_skipToKeyFrames;
};

class AudioEncoder final : public TEncoder<IDevAudioEnc>, public TLocalFactory<IDevAudioEnc> {
public:
    using TEncoder::TEncoder;

    IDevAudioEnc* create(int channel, int subtype) override
    {
        const bool known = channel == 0 && (subtype == 0 || subtype == StreamApp::CEncodeConfig::kTalkSlot);
        // Refusing here when there is no player keeps callers from a `start` that would use a null
        // pointer. The talk slot plays the same clip as the main stream.
        return m_player && known ? this : nullptr;
    }
};

class MagicBox final : public TLocalComponent<Manager::IMagicBox> {
public:
    bool getProductDefinition(const std::string& name, Json::Value& definition) override
    {
        Json::Value all;
        all["Device"] = "zv-camera";
        all["VideoInputChannels"] = 1;
        // An empty name asks for the whole definition. An unknown one yields null, and so false.
        definition = name.empty() ? all : all.get(name, {});
        return !definition.isNull();
    }

    std::string getDeviceClass() override { return "IPC"; }
    std::string getSerialNo() override { return Device::kSerialNo; }

private:
    TSingleFactory<Manager::IMagicBox> m_factory{*this};
};

} // namespace

struct Device::Components {
    // Without a sound file, `audio` is null: no audio input is counted and the audio encoder hands
    // out nothing.
    Components(ClipPlayer& video, ClipPlayer* audio, bool skipToKeyFrames)
        : audioInputs(audio ? 1 : 0), videoEncoder(video, skipToKeyFrames), audioEncoder(audio)
    {
    }

    TInputs<IDevVideoIn> videoInputs{1};
    TInputs<IDevAudioIn> audioInputs;
    VideoEncoder videoEncoder;
    AudioEncoder audioEncoder;
    MagicBox magicBox;
};

// An unreadable or unusable video throws here, before anything else is built. A paced player's
// thread starts now but waits for a listener.
Device::Device(const DeviceOptions& options) : m_video(cutVideo(loadFile(options.videoFile)), options.paced)
{
    if (!options.audioFile.empty())
        m_audio = std::make_unique<ClipPlayer>(cutAudio(loadFile(options.audioFile)), options.paced);
    m_components = std::make_unique<Components>(m_video, m_audio.get(), options.skipToKeyFrames);
    // `Camera` merges its own options after this constructor, so they win over these values.
    m_config.merge(kDocuments);
    m_config.setConfig(StreamApp::CEncodeConfig::kName, encodeDocument(m_audio != nullptr));
}

// Defined here because `Components` is incomplete outside this file, and its owning pointer needs
// the full type to delete it.
Device::~Device() = default;

} // namespace Zarvo::Sim
