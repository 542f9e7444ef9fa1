/*
 * Offers the stream parser as flat functions on integer handles. Creating registers an analyzer
 * with the handle manager, the other calls look it up by its handle, and destroying takes it out
 * again. Most calls go through withAnalyzer(), which turns an unknown handle or a lack of memory
 * into a result code. Data goes in by the input functions and frames come out through
 * StreamParser_GetFrame(), while all parsing state stays in the analyzer.
 */
#include "streamparser/StreamParser.h"

#include "streamparser/core/HandleMgr.h"
#include "streamparser/core/StreamAnalyzer.h"

#include <new>

using namespace Zarvo;
using namespace Zarvo::StreamParser;

namespace {

constexpr int kRtpParamMode = 0;

// Ties a parameter's key to its place in the struct, so that setting and getting work from the
// same rows.
struct RtpField {
    std::string_view key;
    int32_t ParserRtpParam::*member;
    bool resetsOthers = false; ///< A new encode type starts its medium afresh.
};

constexpr RtpField kRtpFields[] = {
    {RtpKey::kPayloadType, &ParserRtpParam::payloadType},
    {RtpKey::kEncodeType, &ParserRtpParam::encodeType, true},
    {RtpKey::kAudioSampleRate, &ParserRtpParam::audioSampleRate},
    {RtpKey::kAudioChannels, &ParserRtpParam::audioChannels},
    {RtpKey::kChannelCount, &ParserRtpParam::channelCount},
    {RtpKey::kChannelId, &ParserRtpParam::channelId},
    {RtpKey::kDiscardFlag, &ParserRtpParam::discardFlag},
    {RtpKey::kAudioPayloadType, &ParserRtpParam::audioPayloadType},
    {RtpKey::kAudioEncodeType, &ParserRtpParam::audioEncodeType, true},
    {RtpKey::kDeinterlace, &ParserRtpParam::deinterlace},
    {RtpKey::kFrameRate, &ParserRtpParam::frameRate},
};

// Runs `call` on the handle's analyzer and passes its result on. The handle is tested first, so
// checks inside `call` are reached only with a known one.
template <typename Call>
int withAnalyzer(int handle, Call call)
{
    const auto analyzer = CHandleMgr::instance().find(handle);
    if (!analyzer)
        return kBadHandle;
    try {
        return call(*analyzer);
    } catch (const std::bad_alloc&) {
        return kUnavailable;
    }
}

void setRtpFields(CStreamAnalyzer& analyzer, const ParserRtpParam& param)
{
    // Two passes, encode types first. In table order the payload type would be set before the
    // encode type, whose reset would then wipe it out.
    for (const bool resetting : {true, false}) {
        for (const RtpField& field : kRtpFields) {
            if (field.resetsOthers == resetting)
                analyzer.setParam(field.key, param.*field.member);
        }
    }
}

// Reading resets nothing, so one pass in table order is enough.
void getRtpFields(CStreamAnalyzer& analyzer, ParserRtpParam& param)
{
    int64_t value = 0;
    for (const RtpField& field : kRtpFields) {
        analyzer.getParam(field.key, value);
        param.*field.member = int32_t(value);
    }
}

} // namespace

int StreamParser_Create(int bufferSize)
{
    return StreamParser_CreateWithType(int(StreamType::Unknown), bufferSize);
}

int StreamParser_CreateWithType(int streamType, int /*bufferSize*/)
{
    try {
        return CHandleMgr::instance().add(std::make_shared<CStreamAnalyzer>(StreamType(streamType)));
    } catch (const std::bad_alloc&) {
        // Means failure, although it equals kOk: this function returns a handle, not a result
        // code.
        return 0;
    }
}

int StreamParser_InputData(int handle, const uint8_t* data, int length)
{
    return withAnalyzer(handle, [&](CStreamAnalyzer& analyzer) {
        // Null data counts as empty input whatever the length says, while a negative length is
        // refused even then.
        return length < 0 ? kBadArgument : analyzer.inputData(data ? ByteView(data, size_t(length)) : ByteView());
    });
}

// Does not use withAnalyzer(), because it returns a pointer: an unknown handle, a length of 0 or
// less and a lack of memory all give null. The room belongs to the analyzer and must not be freed
// by the caller.
uint8_t* StreamParser_InputRoom(int handle, int length)
{
    const auto analyzer = CHandleMgr::instance().find(handle);
    if (!analyzer || length <= 0)
        return nullptr;
    try {
        return analyzer->inputRoom(size_t(length)).data();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int StreamParser_InputEnd(int handle)
{
    return withAnalyzer(handle, [](CStreamAnalyzer& analyzer) { return analyzer.inputEnd(); });
}

int StreamParser_GetFrame(int handle, ParserFrameInfo* out)
{
    return withAnalyzer(handle,
                        [&](CStreamAnalyzer& analyzer) { return out ? analyzer.getFrame(*out) : kBadArgument; });
}

int StreamParser_SetDecryptKey(int handle, int keyType, const void* key, int keyLength)
{
    return withAnalyzer(handle, [&](CStreamAnalyzer& analyzer) {
        // A null key or a length of 0 or less becomes an empty key, which is still handed to the
        // analyzer.
        const size_t length = key && keyLength > 0 ? size_t(keyLength) : 0;
        analyzer.setDecryptKey(KeyType(keyType), ByteView(static_cast<const uint8_t*>(key), length));
        return kOk;
    });
}

int StreamParser_SetRtpParam(int handle, int mode, const ParserRtpParam* param, unsigned size)
{
    // Tested before the handle, so a null pointer gives kBadArgument even when the handle is
    // unknown too.
    if (!param)
        return kBadArgument;
    return withAnalyzer(handle, [&](CStreamAnalyzer& analyzer) {
        // Other modes are accepted without effect, and the size is not looked at.
        if (mode != kRtpParamMode)
            return kOk;
        // A larger size is fine, as only the fields known here are read.
        if (size < sizeof(ParserRtpParam))
            return kBadArgument;
        setRtpFields(analyzer, *param);
        return kOk;
    });
}

// `size` works both ways: it brings in the room at `out` and takes back the bytes filled in, 0 for
// a mode without parameters. When the room is too small, both are left as they were.
int StreamParser_GetRtpParam(int handle, int mode, ParserRtpParam* out, unsigned* size)
{
    if (!out || !size)
        return kBadArgument;
    return withAnalyzer(handle, [&](CStreamAnalyzer& analyzer) {
        if (mode != kRtpParamMode) {
            *size = 0;
            return kOk;
        }
        if (*size < sizeof(ParserRtpParam))
            return kBadArgument;
        getRtpFields(analyzer, *out);
        *size = sizeof(ParserRtpParam);
        return kOk;
    });
}

int StreamParser_GetDeclaredAudio(int handle, int32_t* encodeType)
{
    if (!encodeType)
        return kBadArgument;
    return withAnalyzer(handle, [&](CStreamAnalyzer& analyzer) {
        *encodeType = int32_t(analyzer.declaredAudio());
        return kOk;
    });
}

int StreamParser_Destroy(int handle)
{
    // Once the handle is taken out, a second call with it gives kBadHandle. Pointers in frames
    // from this analyzer must not be used afterwards.
    return CHandleMgr::instance().take(handle) ? kOk : kBadHandle;
}
