/*
 * Cuts the received byte stream into heads and audio frames, and builds frames for sending.
 * `input` looks at the first byte held: the interleave marker leads to `takeFrame`, anything else
 * to `takeHead`. Both leave an incomplete piece unconsumed and answer `NeedMore`, so it is looked
 * at again from its start once more bytes are there.
 */
#include "streamapp/talkback/HttpTalkbackStreamSeparator.h"

#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/packetisation/FrameKind.h"
#include "streamsvr/protocol/InterleaveHeader.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

// Leaves room for the header, so that the two together fill at most one block.
constexpr size_t kMaxFrameLength = SeparatorStatus::kBlockSize - ZVInterleaveHeader::kSize;

} // namespace

bool isTalkbackRequest(std::string_view text)
{
    return contains(text, kHeadEnd) && contains(text, "/videotalk HTTP/1.1");
}

bool isTalkbackResponse(std::string_view text)
{
    return contains(text, kHeadEnd) && contains(text, "HOST: Talk Server/1.0");
}

CMediaFrame makeTalkbackFrame(int channel, ByteView audio)
{
    CMediaFrame frame = CMediaFrame::copyOf(audio);
    const Memory::CPacket header(ZVInterleaveHeader::kSize);
    if (!frame.valid() || !header.valid())
        return {};
    MediaBase::ByteWriter out(MutableByteView(header.data(), header.usedSize()));
    ZVInterleaveHeader{.channel = static_cast<uint8_t>(channel), .length = static_cast<uint32_t>(audio.size())}.write(
        out);
    frame.setExtraData(header);
    frame.setFrameType(FrameKind::kAudio);
    return frame;
}

int CHttpTalkbackStreamSeparator::input(size_t length)
{
    return separate(length, SeparatorStatus::kBlockSize,
                    [this] { return status().held().front() == kInterleaveMarker ? takeFrame() : takeHead(); });
}

IStreamSeparator::Step CHttpTalkbackStreamSeparator::takeFrame()
{
    const auto header = ZVInterleaveHeader::read(status().held());
    if (!header)
        return Step::NeedMore;
    // Checked before anything is consumed; a length over the limit fails the stream rather than
    // being skipped.
    if (header->length > kMaxFrameLength) {
        STREAM_LOG(Error, "m_recv_len:%u is larger than %zu\n", header->length, kMaxFrameLength);
        return Step::Failed;
    }
    status().consume(ZVInterleaveHeader::kSize);
    // To a listener an empty frame means that the connection has failed.
    return header->length == 0 ? Step::Advanced : beginPacket(header->channel, header->length);
}

IStreamSeparator::Step CHttpTalkbackStreamSeparator::takeHead()
{
    const std::string_view held = asText(status().held());
    const auto rest = after(held, kHeadEnd);
    if (!rest)
        return Step::NeedMore;
    // Includes the blank line: with 200 bytes held and 40 after it, the head is the first 160.
    const std::string_view head = held.substr(0, held.size() - rest->size());
    status().consume(head.size());
    // Asked first, because the text of a request also passes `isTalkbackResponse`.
    if (isTalkbackRequest(head))
        return putText(kTalkbackRequest);
    return isTalkbackResponse(head) ? putText(kTalkbackResponse) : Step::Advanced;
}

} // namespace Zarvo::StreamApp
