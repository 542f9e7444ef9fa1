#pragma once

#include "Parsing.h"
#include "support/Media.h"

/// What the tests of the container parsers share.
namespace Zarvo::Test {

using Info = StreamParser::ParserFrameInfo;
using Numbers = std::vector<int32_t>;

/// 30 small pictures at 25 a second, every tenth a key frame.
std::string shortClip(VideoCodec codec);

/// The same in a file that gives each picture its time, as a muxer's input.
std::string timedClip(VideoCodec codec);

/// The records of one type.
std::vector<Record> only(const std::vector<Record>& records, StreamParser::FrameType type);

/// The video decodes to the pictures of shortClip, but for `heldBack` at the end at most, and is described like them.
void expectShortClip(const std::vector<Record>& records, VideoCodec codec, size_t heldBack);

/// The audio is the file's bytes, but for `heldBack` at the end at most.
void expectAudio(const std::vector<Record>& records, const std::string& path, size_t heldBack);

Bytes concat(std::initializer_list<ByteView> parts);

/// A PES packet, with a PTS if one is given.
Bytes pesPacket(uint8_t streamId, ByteView payload, std::optional<uint64_t> pts = {});

/// The units of a 160x120 H.264 stream, each behind a long start code.
struct H264Units {
    Bytes sps, pps, idr, inter;
};
const H264Units& h264Units();

} // namespace Zarvo::Test
