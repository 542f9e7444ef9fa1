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

class Parser {
public:
    explicit Parser(StreamParser::StreamType type = {});
    Parser(const Parser&) = delete;
    ~Parser();

    int handle() const { return m_handle; }
    int input(ByteView bytes) const { return StreamParser_InputData(m_handle, bytes.data(), int(bytes.size())); }

    /// The records of the last input.
    std::vector<Record> take() const;

    /// Inputs `stream` in pieces and gives all records; with `ended`, those that wait for the stream's end too.
    std::vector<Record> parse(ByteView stream, size_t pieceSize = SIZE_MAX, bool ended = false) const;

private:
    int m_handle;
};

/// The records of the whole stream, with `ended` those that wait for its end too. The test fails unless pieces of 1,
/// 188 and 4096 bytes give the same.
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
