#include "streamapp/encrypt/SvrEncryptCreater.h"

#include "infra/component/Component.h"
#include "streamapp/ComponentFactory.h"
#include "streamapp/encrypt/ZVEncryptHelper.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

class CEncryptDecoder final : public IEncryptDecoder {
public:
    int getTek(const std::string& sourceId, MutableByteView buffer, size_t& length) override
    {
        return ZVEncryptHelper::instance().getTek(sourceId, buffer, length);
    }

    int decrypt(const CMediaFrame& in, CMediaFrame& out, const FrameKey& key, bool all) override
    {
        return decryptFrame(in, out, key, all);
    }
};

template <class Source>
std::shared_ptr<Source> remember(std::weak_ptr<Source>& last, std::shared_ptr<Source> source)
{
    last = source;
    return source;
}

template <class Source>
bool giveKey(const std::weak_ptr<Source>& last, std::string_view psk)
{
    const auto source = last.lock();
    if (source)
        source->SetEncryptInfo(psk);
    return source != nullptr;
}

class CSVRZVEncryptCreater final : public ISvrEncryptCreater {
public:
    void destroy() override { delete this; }
    Component::ComponentVersion getVersion() const override
    {
        return {"CSVRZVEncryptCreater", 1, 0, 0, "$Rev: 0 $", "Apr  6 2016"};
    }

    std::shared_ptr<CZVEncryptLiveStreamSource> createLiveStreamSource(int channel, int subtype,
                                                                       const std::string& sourceId) override
    {
        return remember(m_livestreamsource, CZVEncryptLiveStreamSource::create(channel, subtype, sourceId));
    }

    std::shared_ptr<CZVEncryptVodStreamSource> createVodStreamSource(const std::string& content) override
    {
        return remember(m_vodstreamsource, CZVEncryptVodStreamSource::create(content));
    }

    std::shared_ptr<CZVEncryptRemoteLiveStreamSource> createRemoteLiveStreamSource(int channel, int subtype,
                                                                                   const std::string& sourceId) override
    {
        return remember(m_remotelivestreamsource, CZVEncryptRemoteLiveStreamSource::create(channel, subtype, sourceId));
    }

    bool SetEncryptInfo(DataSourceType type, std::string_view psk) override
    {
        if (type == DataSourceType::Live &&
            (giveKey(m_livestreamsource, psk) || giveKey(m_remotelivestreamsource, psk)))
            return true;
        if (type == DataSourceType::Vod && giveKey(m_vodstreamsource, psk))
            return true;
        const auto address = [](const auto& last) -> void* { return last.lock().get(); };
        STREAM_LOG(Error,
                   "SetEncryptInfo error, type:%d, m_livestreamsource:%p, m_vodstreamsource:%p, "
                   "m_remotelivestreamsource:%p \n",
                   static_cast<int>(type), address(m_livestreamsource), address(m_vodstreamsource),
                   address(m_remotelivestreamsource));
        return false;
    }

    std::unique_ptr<IEncryptDecoder> createEncryptDecoder() override { return std::make_unique<CEncryptDecoder>(); }

private:
    std::weak_ptr<CZVEncryptLiveStreamSource> m_livestreamsource;
    std::weak_ptr<CZVEncryptVodStreamSource> m_vodstreamsource;
    std::weak_ptr<CZVEncryptRemoteLiveStreamSource> m_remotelivestreamsource;
};

} // namespace

void initStreamAppZVEncryptComponent()
{
    STREAM_LOG_STATIC(Info, "[StreamAppComponent] initStreamAppZVEncryptComponent \n");
    static TComponentFactory<ISvrEncryptCreater> factory(
        Component::kLocalClass, []() -> ISvrEncryptCreater* { return new CSVRZVEncryptCreater; });
}

Component::TComPtr<ISvrEncryptCreater> getSvrEncryptCreater()
{
    return Component::createComponentObject<ISvrEncryptCreater>();
}

bool asksForEncryption(std::string_view content)
{
    return contains(content, "&encrypt=1");
}

} // namespace Zarvo::StreamApp
