#pragma once

#include "infra/component/ComPtr.h"
#include "streamapp/encrypt/ZVEncryptLiveStreamSource.h"
#include "streamapp/encrypt/ZVEncryptVodStreamSource.h"

namespace Zarvo::StreamApp {

/// Decrypts what a client sends. It has no state, so any thread may call it. Results are 0 or -1.
class IEncryptDecoder {
public:
    virtual ~IEncryptDecoder() = default;

    /// As `ZVEncryptHelper::getTek`.
    virtual int getTek(const std::string& sourceId, MutableByteView buffer, size_t& length) = 0;
    /// As `StreamSvr::decryptFrame`.
    virtual int decrypt(const StreamSvr::CMediaFrame& in, StreamSvr::CMediaFrame& out, const StreamSvr::FrameKey& key,
                        bool all) = 0;
};

/// The component that makes the server's encrypted sources: create one, then give it its key. One thread at a time.
class ISvrEncryptCreater : public Component::IUnknown {
public:
    static constexpr std::string_view kInterfaceName = "ISvrEncryptCreater";

    class IFactory : public Component::IFactoryUnknown {
    public:
        virtual ISvrEncryptCreater* create() = 0;
    };

    virtual std::shared_ptr<CZVEncryptLiveStreamSource> createLiveStreamSource(int channel, int subtype,
                                                                               const std::string& sourceId) = 0;
    virtual std::shared_ptr<CZVEncryptVodStreamSource> createVodStreamSource(const std::string& content) = 0;
    virtual std::shared_ptr<CZVEncryptRemoteLiveStreamSource>
    createRemoteLiveStreamSource(int channel, int subtype, const std::string& sourceId) = 0;
    /// For the source of that type that it made last; a local one comes before a relayed one. False when there is none.
    virtual bool SetEncryptInfo(StreamSvr::DataSourceType type, std::string_view psk) = 0;
    virtual std::unique_ptr<IEncryptDecoder> createEncryptDecoder() = 0;
};

/// Registers the kit's own under the class "Local", once per process.
void initStreamAppZVEncryptComponent();

/// A new one; empty when none is registered.
Component::TComPtr<ISvrEncryptCreater> getSvrEncryptCreater();

/// Whether the content of a URL asks for encryption.
bool asksForEncryption(std::string_view content);

} // namespace Zarvo::StreamApp
