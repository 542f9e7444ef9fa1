/*
 * Runs test streams through the parser's flat API and turns what comes back into records that
 * outlive it. A Parser owns one handle from construction to destruction; parse() feeds it piece by
 * piece and empties it with take() after each piece, so the records gather in the order given.
 * parseInAnyPieces() repeats that with fresh parsers to show that the cuts between pieces change
 * nothing.
 */
#include "Parsing.h"

#include <gtest/gtest.h>

namespace Zarvo::Test {

using namespace StreamParser;

std::ostream& operator<<(std::ostream& out, const Record& record)
{
    return out << "{type " << int(record.info.frameType) << '/' << int(record.info.frameSubType) << ", status "
               << int(record.info.frameStatus) << ", sequence " << record.info.sequence << ", " << record.payload.size()
               << " of " << record.frame.size() << " bytes}";
}

Parser::Parser(StreamType type)
    : m_handle(type == StreamType::Unknown ? StreamParser_Create(0) : StreamParser_CreateWithType(int(type), 0))
{
}

Parser::~Parser()
{
    StreamParser_Destroy(m_handle);
}

std::vector<Record> Parser::take() const
{
    std::vector<Record> records;
    for (ParserFrameInfo info; StreamParser_GetFrame(m_handle, &info) == kOk;) {
        // The bytes are copied while the parser's pointers still stand. The pointers are then
        // nulled because the defaulted comparison of records would otherwise compare addresses,
        // which differ between two parsers with equal output.
        Record record{info, copyOf(info.payloadBytes()), copyOf(info.frameBytes()),
                      copyOf({info.codecData, size_t(info.codecDataLength)})};
        record.info.payload = record.info.frameData = record.info.codecData = nullptr;
        record.info.ext9CData = record.info.extB0Data = record.info.extB1Text = nullptr;
        records.push_back(std::move(record));
    }
    return records;
}

int Parser::inputInRoom(ByteView bytes) const
{
    constexpr int kMore = 7;
    uint8_t* room = StreamParser_InputRoom(m_handle, int(bytes.size()) + kMore);
    if (!room)
        throw std::runtime_error("the parser gave no room");
    std::ranges::copy(bytes, room);
    return StreamParser_InputData(m_handle, room, int(bytes.size()));
}

std::vector<Record> Parser::parse(ByteView stream, size_t pieceSize, bool ended, Feed feed) const
{
    std::vector<Record> records;
    // A `pieceSize` of 0 would take empty pieces and never finish.
    while (!stream.empty()) {
        const ByteView piece = stream.first(std::min(pieceSize, stream.size()));
        stream = stream.subspan(piece.size());
        const int result = feed == Feed::InRoom ? inputInRoom(piece) : input(piece);
        // A small piece may hold too little to tell the stream's type; that is no failure, and the
        // next piece carries on.
        if (result != kOk && result != kTypeNotYetKnown)
            throw std::runtime_error("the input failed with " + std::to_string(result));
        for (Record& record : take())
            records.push_back(std::move(record));
    }
    if (feed == Feed::InRoom && !StreamParser_InputRoom(m_handle, 1))
        throw std::runtime_error("the parser gave no room");
    if (ended && StreamParser_InputEnd(m_handle) == kOk) {
        for (Record& record : take())
            records.push_back(std::move(record));
    }
    return records;
}

std::vector<Record> parseInAnyPieces(ByteView stream, StreamType type, bool ended)
{
    // The whole stream in one copied piece is the yardstick for the six runs below: three sizes,
    // each fed in two ways.
    const std::vector<Record> records = Parser(type).parse(stream, SIZE_MAX, ended);
    for (const Feed feed : {Feed::Copied, Feed::InRoom}) {
        for (const size_t pieceSize : {1, 188, 4096}) {
            EXPECT_EQ(Parser(type).parse(stream, pieceSize, ended, feed), records)
                << "in pieces of " << pieceSize << (feed == Feed::InRoom ? ", read into its room" : "");
        }
    }
    return records;
}

Bytes payloadsOf(const std::vector<Record>& records, FrameType type)
{
    Bytes payloads;
    for (const Record& record : records) {
        if (record.info.frameType == type && record.info.usable())
            append(payloads, record.payload);
    }
    return payloads;
}

} // namespace Zarvo::Test
