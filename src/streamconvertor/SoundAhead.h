#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Zarvo::StreamConvertor {

/// How long the pictures of the recording at `path` last before its first sound, in ticks of 90 kHz, as the writers
/// that wait for that sound count them: read ahead from the start of the file, up to half a minute of pictures. None
/// where the file cannot be read, is no regular file (a pipe gives its bytes but once), has no sound that soon, or
/// begins with its sound. Any thread.
std::optional<int64_t> picturesBeforeSound(const std::string& path);

/// How long the writers may hold the first pictures of the recording at `path` for its first sound, in ticks of 90 kHz;
/// none where they need not wait longer than usual. For a conversion of the whole file, whose output nobody watches as
/// it is written. Any thread.
std::optional<int64_t> soundWaitFor(const std::string& path);

} // namespace Zarvo::StreamConvertor
