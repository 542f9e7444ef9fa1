#include "streamparser/containers/VOBStream.h"

#include "streamparser/containers/AssemblyBuffer.h"
#include "streamparser/containers/MpegSystems.h"
#include "streamparser/elementary/PesPacket.h"

namespace Zarvo::StreamParser {

using namespace StreamId;

namespace {

constexpr size_t kSectorSize = 2048;
constexpr uint8_t kOpaqueIds[] = {kSystemHeader, kPrivate1, kPadding, kAudio, kVideo};

} // namespace

CVOBStream::CVOBStream() : CPackStream({kMinPackBytes, kPackHeaderSize, kOpaqueIds}) {}

void CVOBStream::reset()
{
    copies().clear();
    m_videoWindow.reset();
}

void CVOBStream::parsePack(ByteView pack)
{
    if (pack.size() != kSectorSize)
        return;

    PackReader packets(pack.subspan(kPackHeaderSize));
    PackReader::Packet content;
    while (const auto packet = packets.next()) {
        if (packet->streamId == kVideo || packet->streamId == kAudio || packet->streamId == kPrivate1)
            content = *packet;
        if (std::ranges::find(kOpaqueIds, packet->streamId) != std::end(kOpaqueIds))
            packets.skipPacket();
    }
    if (content.streamId == kAudio)
        readAudio(pack, content.bytes);
    else if (content.streamId == kVideo)
        readVideo(content.bytes);
}

void CVOBStream::readAudio(ByteView pack, ByteView packet)
{
    ParserFrameInfo frame = assumedAudioFrame(EncodeType::MpegAudio);
    frame.setFrame(pack);
    frame.setPayload(pesPayload(packet).data);
    frame.timestamp = millisecondsOf(pesPts(packet).value_or(0));
    frame.sequence = nextAudioSequence();
    deliver(frame);
}

void CVOBStream::readVideo(ByteView packet)
{
    m_videoPts = pesPts(packet).value_or(m_videoPts);
    m_videoWindow.input(pesPayload(packet).data);
    m_video.parse(m_videoWindow, *this);
    if (m_videoWindow.kept() > AssemblyBuffer::kMaxSize)
        m_videoWindow.reset();
}

void CVOBStream::onFrame(const ParserFrameInfo& picture)
{
    ParserFrameInfo frame = picture;
    frame.setFrameAndPayload(copies().store(picture.payloadBytes()));
    frame.deinterlace = kWholeFrame;
    frame.timestamp = millisecondsOf(m_videoPts);
    deliver(frame);
}

} // namespace Zarvo::StreamParser
