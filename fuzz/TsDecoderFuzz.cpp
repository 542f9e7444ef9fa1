/*
 * Cuts the input into pieces of one transport stream packet and feeds them in order to a single
 * decoder, whose frames are dropped.
 */
#include "ParserFuzzing.h"

#include "mediabase/ByteReader.h"
#include "mediabase/Ts.h"

using namespace Zarvo;
using namespace Zarvo::StreamSvr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto decoder = quietParser(PacketType::Ts, PacketType::PrivateFrame);
    // The last piece may be shorter.
    for (MediaBase::ByteReader in({data, size}); !in.atEnd();)
        feed(*decoder, CMediaFrame::copyOf(in.bytes(std::min(MediaBase::Ts::kPacketSize, in.remaining()))),
             [](const CMediaFrame&) {});
    return 0;
}
