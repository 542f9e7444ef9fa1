#pragma once

#include "mediabase/Bytes.h"

#include <map>
#include <string>

namespace Zarvo::Sim {

inline constexpr const char* kPlaylistPath = "/recording/index.m3u8";

/// Cuts a run of ZVAV frames into an HLS playlist and its segments ("/recording/segment-0.zav" and on), by path.
///
/// Segments last at least two seconds and begin at key frames. Every key frame gets a position tag, and so does every
/// P-frame of subtype 1, which is taken to need only its key frame. Throws std::runtime_error on a damaged frame, or
/// without a key frame.
///
/// With `byteRanges` the segments are parts of one file, "/recording/all.zav", that "#EXT-X-BYTERANGE" names: with an
/// offset for every other segment, and without for those between, which follow on from the one before.
std::map<std::string, std::string> cutIntoHls(ByteView recording, bool byteRanges = false);

} // namespace Zarvo::Sim
