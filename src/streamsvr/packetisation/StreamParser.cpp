#include "streamsvr/packetisation/StreamParser.h"

#include "infra/Print.h"
#include "streamsvr/packetisation/StreamDec.h"
#include "streamsvr/packetisation/StreamEnc.h"

namespace Zarvo::StreamSvr {

namespace {

ParserResult unsupported(const char* operation)
{
    Infra::printError("%s Unsup!\n", operation);
    return ParserResult::Unsupported;
}

} // namespace

std::unique_ptr<CStreamParser> CStreamParser::Create(PacketType source, PacketType destination)
{
    if (source == PacketType::Rtp || source == PacketType::Ts)
        return CStreamDec::Create(source, destination);
    if (source == PacketType::FrameAuto)
        return CStreamEnc::Create(source, destination);
    Infra::printError("CStreamParser::Create src_type[%s] unsupported!\n", packetTypeName(source));
    return nullptr;
}

void CStreamParser::print(CStreamParser& other)
{
    other.PrintInfo();
}

ParserResult CStreamParser::InputFrame(const CMediaFrame& /*input*/)
{
    return unsupported("InputFrame");
}

CMediaFrame CStreamParser::OutputFrame()
{
    unsupported("OutputFrame");
    return {};
}

ParserResult CStreamParser::SetParam(const RtpDecodeParam& /*param*/)
{
    return unsupported("SetParam");
}

ParserResult CStreamParser::SetParam(const PsOutputParam& /*param*/)
{
    return unsupported("SetParam");
}

ParserResult CStreamParser::SetParam(const TsOutputParam& /*param*/)
{
    return unsupported("SetParam");
}

ParserResult CStreamParser::SetParam(const RtpSenderState& /*param*/)
{
    return unsupported("SetParam");
}

ParserResult CStreamParser::SetParam(const InterleaveParam& /*param*/)
{
    return unsupported("SetParam");
}

ParserResult CStreamParser::GetParam(RtpSenderState& /*out*/)
{
    return unsupported("GetParam");
}

ParserResult CStreamParser::GetStatis(StreamStatistics& /*out*/)
{
    return unsupported("GetStatis");
}

void CStreamParser::PrintInfo()
{
    unsupported("PrintInfo");
}

bool createStreamParser(TRefPtr<CStreamParser>& parser, PacketType source, PacketType destination)
{
    parser = CStreamParser::Create(source, destination);
    return parser != nullptr;
}

} // namespace Zarvo::StreamSvr
