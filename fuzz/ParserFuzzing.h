// What the fuzz targets of the stream parsers share.
#pragma once

#include "infra/Print.h"
#include "streamsvr/packetisation/StreamParser.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamSvr {

inline std::unique_ptr<CStreamParser> quietParser(PacketType source, PacketType destination)
{
    Infra::setPrintLevel(Infra::PrintLevel::Off);
    CLogPrinter::instance().setStdoutOutput(false);
    return CStreamParser::Create(source, destination);
}

/// One input, and each output that comes of it.
template <class Consumer>
void feed(CStreamParser& parser, const CMediaFrame& input, Consumer consume)
{
    if (parser.InputFrame(input) != ParserResult::Ready)
        return;
    for (CMediaFrame output = parser.OutputFrame(); output.valid(); output = parser.OutputFrame())
        consume(output);
}

} // namespace Zarvo::StreamSvr
