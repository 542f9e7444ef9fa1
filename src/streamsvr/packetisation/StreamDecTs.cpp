/*
 * Collects transport stream packets into pictures. The end of a picture shows when the packet that
 * starts the next one arrives, so that packet is held back in m_nextInput while the picture waits.
 * The same member tells both methods whether a picture is ready: InputFrame refuses packets while
 * it is set, and OutputFrame gives nothing while it is not. After Ready the caller therefore takes
 * the output before it offers more.
 */
#include "streamsvr/packetisation/StreamDecTs.h"

#include "infra/Print.h"

#include <utility>

namespace Zarvo::StreamSvr {

namespace {
constexpr uint8_t kDefaultFrameRate = 25;
}

ParserResult CStreamDecTs::InputFrame(const CMediaFrame& input)
{
    if (m_nextInput) {
        Infra::printWarn("%s:%d \n", __FILE_NAME__, __LINE__);
        // The refused packet is not stored, so the caller has to offer it again after taking the
        // picture.
        return ParserResult::NotTaken;
    }
    const PutResult result = m_splitter.input(input.bytes(), false);
    if (result == PutResult::Error) {
        Reset();
        return ParserResult::Failed;
    }
    if (result == PutResult::Taken)
        return ParserResult::Ok;
    // Its content still has to go through the splitter, which OutputFrame sees to.
    m_nextInput = input;
    return ParserResult::Ready;
}

CMediaFrame CStreamDecTs::OutputFrame()
{
    if (!m_nextInput) {
        // Every caller ends its loop this way, so it is no fault.
        Infra::printDebug("frame not complete.\n");
        return {};
    }
    CMediaFrame output = makeOutput();
    // The order matters: the picture is copied out before the splitter is cleared, and m_nextInput
    // is emptied before the replay, or InputFrame would refuse the packet.
    const CMediaFrame next = *m_nextInput;
    m_nextInput.reset();
    m_splitter.clear();
    // The result is not needed: a failure has reset the state, and another finished picture would
    // set m_nextInput for the next call.
    InputFrame(next);
    return output;
}

CMediaFrame CStreamDecTs::makeOutput()
{
    const FrameDescription& frame = m_splitter.description();
    const double now = utcNow();
    std::optional<ZVAVFrameBuilder> envelope;
    if (destination() == PacketType::PrivateFrame) {
        const auto codec = zvavCodecOf(frame.codec);
        if (!codec)
            Infra::printError("%s:%d unsported encode_type:%d\n", __FILE_NAME__, __LINE__,
                              static_cast<int>(frame.codec));
        // Has to come before label(), which moves the sequence number on.
        envelope = beginEnvelope(frame, now, kDefaultFrameRate);
        envelope->setCodec(codec.value_or(kUnknownZvavCodec));
    }

    auto [output, body] = allocate(m_splitter.frame().size(), envelope ? &*envelope : nullptr);
    if (!output.valid()) {
        Infra::printError("%s::Output frame alloc failed!\n", envelope ? "CStreamDecRtp" : "CStreamDecTs");
        return {};
    }
    // The output needs its own copy, since the splitter is cleared right after this returns.
    std::ranges::copy(m_splitter.frame(), body.begin());
    if (envelope)
        envelope->write({output.getBuffer(), output.size()});
    label(output, frame, now);
    measure(output);
    return output;
}

void CStreamDecTs::Reset()
{
    m_splitter.discard();
    m_nextInput.reset();
}

} // namespace Zarvo::StreamSvr
