#pragma once

#include "streamapp/client/StreamClientEncryptInfo.h"
#include "streamapp/rtsp/RtspInfo.h"
#include "streamsvr/media/MediaTypes.h"
#include "streamsvr/protocol/FrameEncryption.h"
#include "streamsvr/protocol/SdpParser.h"
#include "streamsvr/protocol/mikey/Mikey.h"
#include "streamsvr/transport/MediaAdapter.h"

namespace Zarvo::StreamApp {

/// What an adapter is set up from. It only borrows, for the length of `setParameter`.
struct AdapterParameterInfo : StreamSvr::IMediaAdapterParameter {
    const RtspInfo* rtspInfo = nullptr;
    std::string_view sdp;
    const StreamClientEncryptInfo* encryptInfo = nullptr;
};

/// The client's side of an encrypted stream: takes the keys from the description's MIKEY message, decrypts the key
/// pictures that arrive, and encrypts talk audio if the description asks for it. One thread at a time.
class CMikeyAdapter final : public StreamSvr::IMediaAdapter {
public:
    /// The results of `output`: a 32-bit interleave header, which its frame follows, or a frame.
    static constexpr int kHeader = 0;
    static constexpr int kFrame = 1;

    /// Takes an AdapterParameterInfo. Fails for a wrong key.
    int setParameter(StreamSvr::IMediaAdapterParameter* parameter) override;
    int input(int mediaIndex, const StreamSvr::CMediaFrame& in) override;
    int output(int mediaIndex, StreamSvr::CMediaFrame& out) override;
    /// For an adapter that CMediaAdapterFactory made.
    void destroy() override;

private:
    enum class Mode { SendPlain = 0, Encrypt = 2, ReceivePlain = 3, Decrypt = 4 };

    struct Media {
        Mode mode = Mode::SendPlain;
        StreamSvr::FrameKey key{};

        bool sending() const { return mode == Mode::SendPlain || mode == Mode::Encrypt; }
    };

    bool agreeOnKeys(const StreamClientEncryptInfo& info, const StreamSvr::CSdpParser& sdp);
    bool setUpMedia(const RtspSetupReply& reply, const StreamSvr::CSdpParser& sdp, bool encryptsAudio);
    bool checkIndex(int mediaIndex) const;

    StreamSvr::CMikey m_mikey;
    std::array<Media, StreamSvr::kMaxMediaCount> m_media;
    StreamSvr::CMediaFrame m_header;
    StreamSvr::CMediaFrame m_toSend;
    StreamSvr::CMediaFrame m_received;
};

} // namespace Zarvo::StreamApp
