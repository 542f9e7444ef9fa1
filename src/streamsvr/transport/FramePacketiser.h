// Turning a frame into one frame of interleaved RTP packets, as a channel sends it. One thread at a time for a parser.
#pragma once

#include "streamsvr/packetisation/StreamParser.h"

namespace Zarvo::StreamSvr {

/// Creates the parser unless there is one, and sets it up for `channel`. False, with a log line, when it cannot.
bool preparePacketiser(TRefPtr<CStreamParser>& parser, const RtpSenderState& sender, int channel);

/// The packets, with the frame's type, level and time. Not valid on failure, and the parser is then reset.
CMediaFrame packetiseFrame(CStreamParser& parser, const CMediaFrame& frame);

} // namespace Zarvo::StreamSvr
