#pragma once

#include "streamparser/StreamParser.h"
#include "support/Files.h"

#include <iosfwd>
#include <vector>

/// Running streams through the parser's flat API.
namespace Zarvo::Test {

/// A frame record that owns its bytes. The pointers in `info` are null.
struct Record {
    StreamParser::ParserFrameInfo info;
    Bytes payload;
    Bytes frame;
    Bytes codecData;

    bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& record);

/// How the bytes reach the parser: copied from the caller's, or read into the room that it gives.
enum class Feed { Copied, InRoom };

class Parser {
public:
    explicit Parser(StreamParser::StreamType type = {});
    Parser(const Parser&) = delete;
    ~Parser();

    int handle() const { return m_handle; }
    int input(ByteView bytes) const { return StreamParser_InputData(m_handle, bytes.data(), int(bytes.size())); }
    /// Puts the bytes into a room somewhat larger than they need, as a reader that asks for more than it gets.
    int inputInRoom(ByteView bytes) const;

    /// The records of the last input.
    std::vector<Record> take() const;

    /// Inputs `stream` in pieces and gives all records; with `ended`, those that wait for the stream's end too. Fed in
    /// room, it also asks for room once more at the end, as a reader does before it finds that nothing is left.
    std::vector<Record> parse(ByteView stream, size_t pieceSize = SIZE_MAX, bool ended = false,
                              Feed feed = Feed::Copied) const;

private:
    int m_handle;
};

/// The records of the whole stream, with `ended` those that wait for its end too. The test fails unless pieces of 1,
/// 188 and 4096 bytes give the same, copied or read into the parser's room.
std::vector<Record> parseInAnyPieces(ByteView stream, StreamParser::StreamType type = {}, bool ended = false);

/// The payloads of the usable records of one type, joined.
Bytes payloadsOf(const std::vector<Record>& records, StreamParser::FrameType type);

/// One field of every record.
template <typename Field>
std::vector<Field> fieldOf(const std::vector<Record>& records, Field StreamParser::ParserFrameInfo::*field)
{
    std::vector<Field> values;
    for (const Record& record : records)
        values.push_back(record.info.*field);
    return values;
}

} // namespace Zarvo::Test
