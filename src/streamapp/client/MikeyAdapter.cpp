/*
 * Decrypts arriving frames and encrypts outgoing ones, track by track. `setParameter` comes first:
 * it agrees on keys from the description and gives each usable track a mode and, where needed, a
 * key. After that `input` converts one frame and holds it, and `output` hands it over. There is
 * one slot for each direction and one for a header, shared by all tracks, so the caller must fetch
 * the output before the next frame of that direction, or the held one is overwritten.
 */
#include "streamapp/client/MikeyAdapter.h"

#include "streamapp/client/MediaAdapterFactory.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/protocol/InterleaveHeader.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

bool isInterleaveHeader(ByteView bytes)
{
    // The size is tested first, because `front` must not be called on an empty view.
    return bytes.size() == ZVInterleaveHeader::kSize && bytes.front() == kInterleaveMarker;
}

/// A new header like `old`, for a frame whose length the cipher has changed.
Memory::CPacket withLength(ByteView old, size_t length)
{
    // Keeps the old header's other fields. If the old one cannot be read, a default header is
    // used.
    ZVInterleaveHeader header = ZVInterleaveHeader::read(old).value_or(ZVInterleaveHeader{});
    header.length = static_cast<uint32_t>(length);
    Memory::CPacket packet(ZVInterleaveHeader::kSize);
    if (packet.valid()) {
        MediaBase::ByteWriter out(MutableByteView(packet.data(), ZVInterleaveHeader::kSize));
        header.write(out);
    }
    return packet;
}

bool isPlain(const StreamClientEncryptInfo& info)
{
    // One of these is enough to leave the stream unencrypted.
    return static_cast<uint8_t>(info.dataUnvarnished) != 0 || info.encryptLevel == 0 ||
           info.keyExchangeType == StreamClientEncryptInfo::kNotConfigured;
}

/// A connection names a track by half its channel; a media session by its place in the description.
int adapterIndexOf(const RtspSetupReply& reply)
{
    const RtspTransport& transport = reply.transport;
    const bool byChannel =
        transport.kind == RtspTransportKind::Interleaved && transport.packetType != RtspPacketType::PrivateRtp;
    // Interleaved channels 2 and 3 belong to index 1. This must be the index that callers later
    // pass to `input` and `output`.
    return byChannel ? transport.clientLow / 2 : reply.mediaIndex;
}

} // namespace

int CMikeyAdapter::setParameter(IMediaAdapterParameter* parameter)
{
    // The cast gives null for a null pointer as well as for another type, so both are refused
    // below.
    const auto* info = dynamic_cast<const AdapterParameterInfo*>(parameter);
    if (!info || !info->encryptInfo || !info->rtspInfo || info->sdp.empty()) {
        STREAM_LOG(Error, "invalid parameter\n");
        return -1;
    }
    const StreamClientEncryptInfo& encryption = *info->encryptInfo;
    if (isPlain(encryption)) {
        STREAM_LOG(Info, "data unvarnished(%d) , the key exchange alg(%d) , encrypt level(%d)\n",
                   encryption.dataUnvarnished, encryption.keyExchangeType, encryption.encryptLevel);
        // No key is agreed and the tracks keep their modes; in the initial one, SendPlain, `input`
        // passes frames on unchanged.
        return 0;
    }
    CSdpParser sdp;
    if (sdp.attach(info->sdp) < 0) {
        STREAM_LOG(Error, "attach sdp failed,sdp %s \n", maskSecrets(info->sdp).c_str());
        return -1;
    }
    // Looked up in the whole description, so it holds for all its sending audio tracks alike.
    const bool encryptsAudio = contains(info->sdp, "audio-encrypt");
    const auto setUp = [&](const RtspSetupReply& reply) { return setUpMedia(reply, sdp, encryptsAudio); };
    // The order matters: `setUpMedia` derives its keys from what `agreeOnKeys` has settled. The
    // first reply that fails ends the setup, and tracks before it stay set.
    return agreeOnKeys(encryption, sdp) && std::ranges::all_of(info->rtspInfo->setupReplies, setUp) ? 0 : -1;
}

bool CMikeyAdapter::agreeOnKeys(const StreamClientEncryptInfo& info, const CSdpParser& sdp)
{
    // Negative lengths become 0 before the cast. Cast directly, -1 would turn into a huge number
    // and be cut to the full size of `psk` instead.
    const size_t keyLength = std::min(static_cast<size_t>(std::max(info.pskLen, 0)), sizeof(info.psk));
    // The result is checked only after the message has been fetched, so that `refuse` can log
    // both.
    const bool configured =
        m_mikey.SetMikeyConfig(static_cast<KeyExchangeType>(info.keyExchangeType), {info.psk, keyLength}) == 0;
    const auto message = sdp.getMikeyMessage();
    if (!message) {
        STREAM_LOG(Error, "get mikey msg failed\n");
        return false;
    }
    const auto refuse = [&](const char* step) {
        STREAM_LOG(Warn, "responder %s failed, keyExchangeType:%d, pskLen:%d, msg:%s\n", step, info.keyExchangeType,
                   info.pskLen, message->c_str());
        return false;
    };
    if (!configured || !m_mikey.ResponderAuthenticate(*message))
        return refuse("authenticate");
    // The devices do not wait for the verification message, so it is not sent.
    return m_mikey.ResponderCreateMessage() || refuse("create message");
}

bool CMikeyAdapter::setUpMedia(const RtspSetupReply& reply, const CSdpParser& sdp, bool encryptsAudio)
{
    const int index = adapterIndexOf(reply);
    // `input` refuses the frames of a track that has no place here.
    if (reply.mediaIndex >= sdp.getMediaCount() || !checkIndex(index))
        return true;
    Media& media = m_media[index];
    const SdpMediaType type = sdp.getMediaType(reply.mediaIndex);
    if (type == SdpMediaType::Video) {
        media.mode = Mode::Decrypt;
    } else if (type == SdpMediaType::Audio && sdp.getMediaDirection(reply.mediaIndex) == SdpDirection::SendOnly) {
        // The description's "sendonly" audio is the talk track, on which this side sends.
        media.mode = encryptsAudio ? Mode::Encrypt : Mode::SendPlain;
    } else {
        // Such a track is handed on as it arrives and needs no key, so a failure to derive one
        // cannot fail the setup here.
        media.mode = Mode::ReceivePlain;
        return true;
    }

    // The key belongs to the SSRC from the SETUP reply, so setup has to wait for those replies.
    const uint32_t ssrc = reply.transport.ssrc;
    STREAM_LOG(Info, "generate tek start,  index:%d, ssrc:0x%x\n", index, ssrc);
    const auto key = m_mikey.GenerateTEK(ssrc);
    if (!key) {
        STREAM_LOG(Error, "generate tek failed,  index:%d, ssrc:0x%x\n", index, ssrc);
        return false;
    }
    media.key = *key;
    return true;
}

// Returns 0 when it has only stored a header, `kOutputReady` when a frame can be fetched, and
// `kFailed` otherwise.
int CMikeyAdapter::input(int mediaIndex, const CMediaFrame& in)
{
    if (!checkIndex(mediaIndex))
        return kFailed;
    if (isInterleaveHeader(in.bytes())) {
        m_header = in;
        return 0;
    }
    const Media& media = m_media[mediaIndex];
    // Starts as the input frame, which is already the result for the two plain modes.
    CMediaFrame out = in;
    if ((media.mode == Mode::Encrypt && encryptFrame(in, out, media.key, true) != 0) ||
        (media.mode == Mode::Decrypt && decryptFrame(in, out, media.key, false) != 0))
        return kFailed;
    // Encryption can change the length, so a header carried with the frame is rewritten to the new
    // size. For received frames `output` does this with the stored header.
    if (const ByteView header = in.getExtraData().view(); media.mode == Mode::Encrypt && isInterleaveHeader(header))
        out.setExtraData(withLength(header, out.size()));
    (media.sending() ? m_toSend : m_received) = out;
    return kOutputReady;
}

// After a header and a frame that decrypts to 984 bytes, the first call returns `kHeader` with
// length 984, the second `kFrame`, and a third `kFailed`.
int CMikeyAdapter::output(int mediaIndex, CMediaFrame& out)
{
    if (!checkIndex(mediaIndex))
        return kFailed;
    const bool sending = m_media[mediaIndex].sending();
    CMediaFrame& held = sending ? m_toSend : m_received;
    if (!held.valid())
        return kFailed;
    if (!sending && m_header.valid()) {
        // Taking the header empties its slot, so the next call goes on to the frame, which stays
        // held until then.
        out = CMediaFrame::copyOf(withLength(std::exchange(m_header, {}).bytes(), held.size()).view());
        return kHeader;
    }
    out = std::exchange(held, {});
    return kFrame;
}

void CMikeyAdapter::destroy()
{
    STREAM_LOG(Info, "destroy mikey adpater ...\n");
    // The factory deletes this object, so no member may be used after the call.
    CMediaAdapterFactory::instance().destoryMediaAdapter(this);
}

bool CMikeyAdapter::checkIndex(int mediaIndex) const
{
    if (!isMediaIndex(mediaIndex))
        STREAM_LOG(Error, "media index[%d] out of range[%d]\n", mediaIndex, kMaxMediaCount);
    return isMediaIndex(mediaIndex);
}

} // namespace Zarvo::StreamApp
