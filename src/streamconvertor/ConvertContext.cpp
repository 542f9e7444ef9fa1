/*
 * Takes a stream in pieces and writes it out in another form. Bytes go to the parser handle, and
 * the frames it yields pass the key check and `m_stampedStart`, which may hold some back, before
 * `convertFrame` gives them to the converter. `open` must succeed before any input, and `finish`
 * drains the parser, the held frames and the converter in that order. Along the way the flags and
 * `m_source` record what was seen and converted.
 */
#include "streamconvertor/ConvertContext.h"

#include "infra/Md5.h"
#include "mediabase/Mpeg2Headers.h"
#include "mediabase/Zvav.h"
#include "streamparser/StreamParser.h"

#include <climits>

namespace Zarvo::StreamConvertor {

using StreamParser::ParserFrameInfo;
using StreamParser::StreamType;

namespace {

constexpr int kParserBufferSize = 1024 * 1024;

} // namespace

ConvertContext::~ConvertContext()
{
    StreamParser_Destroy(m_parser);
}

ConvertResult ConvertContext::open(StreamType source, ConvertType type, int preheaderlen)
{
    m_parser = source == StreamType::Rtp ? StreamParser_CreateWithType(static_cast<int>(source), kParserBufferSize)
                                         : StreamParser_Create(kParserBufferSize);
    if (m_parser == 0)
        return kBadInput;
    m_converter = createConverter(type, m_output);
    // The kit's own frames and RTP keep the stamps as they are.
    m_stampedStart.timeChangingRates(type != ConvertType::ZavFile && type != ConvertType::ZavStream &&
                                     type != ConvertType::Rtp);
    return m_converter ? m_converter->openOutput(preheaderlen) : kUnsupported;
}

ConvertResult ConvertContext::inputData(ByteView data)
{
    // The size is tested before the cast, as an `int` cannot hold more than `INT_MAX`.
    if (data.empty() || data.size() > INT_MAX ||
        StreamParser_InputData(m_parser, data.data(), static_cast<int>(data.size())) != StreamParser::kOk)
        return kBadInput;
    try {
        return convertParsedFrames();
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

MutableByteView ConvertContext::inputRoom(size_t size)
{
    uint8_t* room = size <= INT_MAX ? StreamParser_InputRoom(m_parser, static_cast<int>(size)) : nullptr;
    return room ? MutableByteView(room, size) : MutableByteView();
}

ConvertResult ConvertContext::inputEnd()
{
    // The frames that the parser holds back for want of the next one's start.
    ConvertResult result = kOk;
    if (StreamParser_InputEnd(m_parser) == StreamParser::kOk) {
        try {
            result = convertParsedFrames();
        } catch (const std::bad_alloc&) {
            result = kNoMemory;
        }
    }
    try {
        // Input may end before `m_stampedStart` has settled. What it holds is converted now, after
        // the parser's last frames, which may have joined it.
        convertHeldFrames();
    } catch (const std::bad_alloc&) {
        result = kNoMemory;
    }
    if (m_converter->flush())
        m_hasConverted = m_soundConverted = true;
    // An earlier error is kept; only a good result turns into `kUnsupported`.
    return result == kOk && m_converter->refusedEveryPicture() ? kUnsupported : result;
}

ConvertResult ConvertContext::finish()
{
    const ConvertResult ended = inputEnd();
    if (ended != kOk)
        m_output.notify(ended);
    const ConvertResult result = m_converter->finish();
    // Closed first, so that `failed` is asked after the last write. A failed write outranks the
    // converter's result, and that outranks the one from `inputEnd`: with a key mismatch and an
    // otherwise good finish, the mismatch is returned.
    m_output.close();
    if (m_output.failed())
        return kWriteFailed;
    return result != kOk ? result : ended;
}

ConvertResult ConvertContext::setKey(StreamParser::KeyType keyType, ByteView key)
{
    if (key.empty())
        return kBadInput;
    StreamParser_SetDecryptKey(m_parser, static_cast<int>(keyType), key.data(), static_cast<int>(key.size()));
    // `checkKey` works from this digest of the key, not from the key itself.
    m_keyDigest = Utils::md5Hex(asText(key));
    return kOk;
}

bool ConvertContext::getSeekInfo(StreamPackage::PackageIndexInfo& info)
{
    m_output.flush();
    // Cleared first, so that no values from an earlier call remain when there is no index.
    info = {};
    return StreamPackage_GetInfo(m_converter->packer(), &info) > 0 && info.data && info.length > 0;
}

int ConvertContext::getFileCount() const
{
    return converts(ConvertType::Mp4) ? m_output.count() : 0;
}

ConvertResult ConvertContext::convertParsedFrames()
{
    // The tables that name the sound come ahead of the frames that they describe.
    if (int32_t codec = 0; StreamParser_GetDeclaredAudio(m_parser, &codec) == StreamParser::kOk && codec != 0)
        m_converter->declareAudio(StreamParser::EncodeType{codec});
    ParserFrameInfo frame;
    while (StreamParser_GetFrame(m_parser, &frame) == StreamParser::kOk) {
        if (!frame.usable())
            continue;
        // Stops at the first mismatch: this frame is not converted, and the ones behind it stay in
        // the parser.
        if (!checkKey(frame)) {
            m_output.notify(kKeyMismatch);
            return kKeyMismatch;
        }
        const bool held = m_stampedStart.hold(frame);
        if (m_stampedStart.settled())
            convertHeldFrames();
        // A frame that was not held comes after those just released, which keeps the parser's
        // order.
        if (!held)
            convertFrame(frame);
    }
    return m_output.failed() ? kWriteFailed : kOk;
}

void ConvertContext::convertHeldFrames()
{
    for (const CStampedStart::Held& each : m_stampedStart.release())
        convertFrame(each.frame);
}

void ConvertContext::convertFrame(const ParserFrameInfo& frame)
{
    const bool converted = m_converter->inputFrame(frame);
    // Accumulates, so a later refused frame does not undo an earlier success.
    m_hasConverted |= converted;
    if (frame.frameType == StreamParser::FrameType::Video) {
        m_pictureConverted |= converted;
        m_source.pictures = true;
        m_source.videoCodec = frame.encodeType;
        // A payload that does not tell keeps the earlier answer.
        if (frame.encodeType == StreamParser::EncodeType::Mpeg2)
            m_source.mpeg1 = MediaBase::isMpeg1Sequence(frame.payloadBytes()).value_or(m_source.mpeg1);
    }
    if (frame.frameType == StreamParser::FrameType::Audio) {
        m_soundConverted |= converted;
        m_source.sound = true;
        m_source.soundCodec = frame.encodeType;
    }
    // Sound sent ahead of the pictures is written with the first of them.
    m_soundConverted |= m_converter->wroteEarlySound();
}

bool ConvertContext::checkKey(const ParserFrameInfo& frame) const
{
    // A frame with no check value, or any frame before a key is set, passes without comparison.
    if (frame.extB3Value == 0 || m_keyDigest.empty())
        return true;
    return MediaBase::zvavKeyCheck(m_keyDigest, frame.extB3Bytes) == frame.extB3Value;
}

} // namespace Zarvo::StreamConvertor
