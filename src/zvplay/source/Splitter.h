#pragma once

#include "streamparser/core/StreamAnalyzer.h"
#include "zvplay/Frame.h"
#include "zvplay/source/Repacker.h"

#include <optional>

namespace Zarvo::Play {

/// Cuts a byte stream into frames, without decrypting them, and puts them on one steady time line. One thread at a
/// time.
class Splitter {
public:
    std::vector<Frame> split(ByteView data);

    /// The frames that waited for the stream's end.
    std::vector<Frame> end();

private:
    std::vector<Frame> framesOfTheRecords();
    Frame frameOf(const StreamParser::ParserFrameInfo& record);
    /// The frame as it came in, or from other streams than ZVAV, what the repacker gives.
    Bytes wholeOf(const StreamParser::ParserFrameInfo& record);
    void advanceTo(const StreamParser::ParserFrameInfo& picture);

    std::unique_ptr<StreamParser::CStreamAnalyzer> m_parser;
    Repacker m_repacker;

    std::optional<Milliseconds> m_origin; ///< The first picture's timestamp.
    Milliseconds m_time{};                ///< Of the last picture.
    Milliseconds m_latestTime{};          ///< Of the picture that is shown last.
    Milliseconds m_stampTime{};           ///< What `m_latestStamp` stands for.
    int32_t m_latestStamp = 0;
    bool m_reordered = false;
};

} // namespace Zarvo::Play
