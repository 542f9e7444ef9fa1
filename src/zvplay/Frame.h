#pragma once

#include "streamparser/ParserFrameInfo.h"

#include <chrono>

namespace Zarvo::Play {

using Milliseconds = std::chrono::milliseconds;

/// What a decoder is opened for.
struct Format {
    StreamParser::FrameType type{};
    StreamParser::EncodeType codec{};
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    Bytes codecData;

    bool operator==(const Format&) const = default;
};

/// One compressed frame on its way from a stream or a file to the decoders.
struct Frame {
    Format format;
    Bytes whole; ///< As it came in; of other streams than ZVAV, the ZVAV frames that a recording takes with it.
    Bytes payload;
    bool encrypted = false;
    bool dependent = false; ///< A picture that decoding cannot start with.
    bool hidden = false;    ///< Decoded only for the sake of the frames after it.

    Milliseconds time{};       ///< When to play it, from the start.
    bool timed = true;         ///< False for a frame that merely follows the picture of that time.
    Milliseconds timeOrigin{}; ///< The stream's own timestamp at time 0.
    StreamParser::ParserDateTime date;

    bool isPicture() const { return format.type == StreamParser::FrameType::Video; }
    bool isSound() const { return format.type == StreamParser::FrameType::Audio; }
};

} // namespace Zarvo::Play
