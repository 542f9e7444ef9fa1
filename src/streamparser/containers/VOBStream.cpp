#include "streamparser/containers/VOBStream.h"

namespace Zarvo::StreamParser {

using namespace StreamId;

namespace {

constexpr size_t kSectorSize = 2048;
// The search for the next pack steps over whole packets, whose bytes may look like a pack header.
constexpr uint8_t kOpaqueIds[] = {kSystemHeader, kPrivate1, kPadding, kAudio, kVideo};

} // namespace

CVOBStream::CVOBStream() : CPSStream({kMinPackBytes, kPackHeaderSize, kOpaqueIds}) {}

void CVOBStream::parsePack(ByteView pack)
{
    if (pack.size() == kSectorSize)
        CPSStream::parsePack(pack);
}

} // namespace Zarvo::StreamParser
