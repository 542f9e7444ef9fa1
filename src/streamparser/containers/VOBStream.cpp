#include "streamparser/containers/VOBStream.h"

namespace Zarvo::StreamParser {

using namespace StreamId;

namespace {

// The search for the next pack steps over whole packets, whose bytes may look like a pack header.
constexpr uint8_t kOpaqueIds[] = {kSystemHeader, kPrivate1, kPadding, kAudio, kVideo};

} // namespace

CVOBStream::CVOBStream() : CPSStream({kMinPackBytes, kPackHeaderSize, kOpaqueIds}) {}

} // namespace Zarvo::StreamParser
