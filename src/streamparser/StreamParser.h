// The stream parser's flat API: push a stream's bytes in, in pieces of any size, and take frame records out.
//
// Any thread may call these functions, but calls on one handle must not overlap, except StreamParser_Destroy. All but
// the two creates return a Zarvo::StreamParser::Result; none throws or logs.
#pragma once

#include "streamparser/ParserFrameInfo.h"

#include <cstdint>

namespace Zarvo::StreamParser {

/// What an RTP stream carries. The packets do not say, so the caller does.
struct ParserRtpParam {
    int32_t reserved = 0;
    int32_t encodeType = 0;
    int32_t payloadType = 0;
    int32_t audioSampleRate = 0;
    int32_t audioChannels = 0;
    int32_t channelCount = 0;
    int32_t channelId = 0;
    int32_t discardFlag = 0;
    int32_t audioPayloadType = 0;
    int32_t audioEncodeType = 0;
    int32_t deinterlace = 0;
    int32_t frameRate = 0;
};

} // namespace Zarvo::StreamParser

/// A parser that detects the stream's type. Returns a handle from 1 to 1023, or 0 when none is free.
/// The parser's buffers grow as needed, whatever `bufferSize` says.
int StreamParser_Create(int bufferSize);

/// A parser for the given Zarvo::StreamParser::StreamType.
int StreamParser_CreateWithType(int streamType, int bufferSize);

/// Copies and parses the bytes. Records not taken since the last input are dropped. Until the type is known (4096 bytes
/// at least) the result is kTypeNotYetKnown; up to 1 MiB of such bytes is parsed once it is. kBufferTooSmall says that
/// an unfinished frame outgrew 64 MiB and was dropped.
int StreamParser_InputData(int handle, const uint8_t* data, int length);

/// Room for the next `length` bytes of input in the parser's own window, or null. Bytes put there and then given to
/// StreamParser_InputData are parsed where they lie instead of being copied. Records not taken are dropped, as at an
/// input; the room lasts until the next call on the handle.
uint8_t* StreamParser_InputRoom(int handle, int length);

/// Says that the stream has ended: the frames that waited for the start of the next one are made records, as an input
/// makes them, and the records that waited behind an AVI's reordered pictures for the chunks of the later pictures at
/// whose decoding they are shown are given out. Further input goes on from there.
int StreamParser_InputEnd(int handle);

/// The oldest record, or kNoFrame.
int StreamParser_GetFrame(int handle, Zarvo::StreamParser::ParserFrameInfo* out);

/// Key type 1 is AES, with 16, 24 or 32 bytes. A key that the format cannot use is ignored.
int StreamParser_SetDecryptKey(int handle, int keyType, const void* key, int keyLength);

/// Only mode 0 has parameters; `size` is that of the caller's record.
int StreamParser_SetRtpParam(int handle, int mode, const Zarvo::StreamParser::ParserRtpParam* param, unsigned size);
int StreamParser_GetRtpParam(int handle, int mode, Zarvo::StreamParser::ParserRtpParam* out, unsigned* size);

/// The encode type of the sound that the stream's own tables name before any of it comes, as a transport stream's
/// program map does; Unknown (0) where they name none, or have not come yet.
int StreamParser_GetDeclaredAudio(int handle, int32_t* encodeType);

/// The handle is bad from now on; a call still running on it finishes safely.
int StreamParser_Destroy(int handle);
