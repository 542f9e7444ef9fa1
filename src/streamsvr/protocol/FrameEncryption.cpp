#include "streamsvr/protocol/FrameEncryption.h"

#include "mediabase/AesEcb.h"
#include "mediabase/Zvav.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {
namespace {

using MediaBase::AesEcb;
using MediaBase::ZVAVFrameHeader;

bool isTransformed(const ZVAVFrameHeader& header, bool all)
{
    return header.type != MediaBase::ZVAVFrameType::Assist && (all || header.isKeyPicture());
}

int refuseFrame()
{
    STREAM_LOG_STATIC(Error, "invalid ZV frame.\n");
    return -1;
}

int encryptBody(const CMediaFrame& in, const ZVAVFrameHeader& header, CMediaFrame& out, const FrameKey& key)
{
    const size_t plainSize = in.size() - header.bodyOffset();
    CMediaFrame encrypted(header.bodyOffset() + AesEcb::wholeBlocks(plainSize + AesEcb::kBlockSize - 1));
    if (!encrypted.valid())
        return -1;
    const MutableByteView bytes(encrypted.getBuffer(), encrypted.size());
    std::ranges::copy(in.bytes(), bytes.begin());
    std::ranges::fill(bytes.subspan(in.size()), 0);

    AesEcb aes;
    const MutableByteView blocks = bytes.subspan(header.bodyOffset());
    if (!aes.setKey(key) || !aes.encrypt(blocks, blocks)) {
        STREAM_LOG_STATIC(Error, "set encrypt key failed!\n");
        return -1;
    }
    encrypted.copyAttributes(in);
    out = std::move(encrypted);
    return 0;
}

int decryptBody(const CMediaFrame& in, const ZVAVFrameHeader& header, CMediaFrame& out, const FrameKey& key)
{
    const ByteView blocks = in.bytes().subspan(header.bodyOffset());
    if (blocks.size() % AesEcb::kBlockSize != 0) {
        STREAM_LOG_STATIC(Error, "failed to encode with AES raw_size is %zu \n", blocks.size());
        return -1;
    }
    if (header.totalLength < header.bodyOffset() || header.totalLength > in.size())
        return refuseFrame();

    CMediaFrame decrypted(in.size());
    if (!decrypted.valid())
        return -1;
    const MutableByteView bytes(decrypted.getBuffer(), decrypted.size());
    std::ranges::copy(in.bytes().first(header.bodyOffset()), bytes.begin());

    AesEcb aes;
    if (!aes.setKey(key) || !aes.decrypt(blocks, bytes.subspan(header.bodyOffset()))) {
        STREAM_LOG_STATIC(Error, "set decrypt key failed!\n");
        return -1;
    }
    decrypted.setSize(header.totalLength);
    decrypted.getStreamFrame().header()->capacity = static_cast<int32_t>(header.totalLength);
    out = std::move(decrypted);
    return 0;
}

int transformFrame(const CMediaFrame& in, CMediaFrame& out, const FrameKey& key, bool all,
                   decltype(encryptBody)& transform)
{
    const auto header = MediaBase::parseZVAVHeader(in.bytes());
    if (header && !isTransformed(*header, all)) {
        out = in;
        return 0;
    }
    if (!header || header->bodyOffset() > in.size())
        return refuseFrame();
    return transform(in, *header, out, key);
}

} // namespace

int encryptFrame(const CMediaFrame& in, CMediaFrame& out, const FrameKey& key, bool all)
{
    return transformFrame(in, out, key, all, encryptBody);
}

int decryptFrame(const CMediaFrame& in, CMediaFrame& out, const FrameKey& key, bool all)
{
    return transformFrame(in, out, key, all, decryptBody);
}

} // namespace Zarvo::StreamSvr
