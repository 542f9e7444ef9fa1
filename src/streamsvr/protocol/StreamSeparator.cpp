#include "streamsvr/protocol/StreamSeparator.h"

#include "streamsvr/util/LogPrinter.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include <charconv>
#include <cstring>
#include <new>
#include <optional>

namespace Zarvo::StreamSvr {

namespace {

/// RECORD too, which a server that offers it must answer rather than take for noise.
constexpr std::string_view kKeywords[] = {"RTSP/", "OPTIONS",  "GET_PARAMETER", "DESCRIBE", "SETUP", "PLAY",
                                          "PAUSE", "TEARDOWN", "SET_PARAMETER", "ANNOUNCE", "RECORD"};
constexpr std::string_view kEndOfHead = "\r\n\r\n";
constexpr std::string_view kEndOfBareHead = "\n\n";

/// A request of a method not among the keywords, which is answered rather than skipped: a method token, a space, the
/// target and " RTSP/" (RFC 2326 6.1). Until its line is whole, what has come must fit that form.
bool mayBeRequestLine(std::string_view held)
{
    constexpr size_t kLongestLine = 4096;
    const auto isToken = [](char c) { return std::isupper(static_cast<unsigned char>(c)) || c == '_' || c == '-'; };
    const size_t end = held.find_first_of("\r\n");
    const std::string_view line = held.substr(0, std::min({end, held.size(), kLongestLine}));
    const size_t space = line.find(' ');
    const std::string_view method = line.substr(0, space);
    // Judged alike however its bytes come: a line of other bytes, or longer than any request's, is none whole or not.
    if (method.empty() || !std::ranges::all_of(method, isToken) ||
        !std::ranges::all_of(line, [](char c) { return c >= ' ' && c <= '~'; }))
        return false;
    if (space == std::string_view::npos || end == std::string_view::npos)
        return end == std::string_view::npos && held.size() < kLongestLine;
    const size_t version = line.rfind(" RTSP/");
    return end < kLongestLine && version != std::string_view::npos && version > space;
}

/// A block that packets point into is filled until less than this is left.
constexpr size_t kLeastRoom = 2048;

/// 0 when the head names none; empty when its value is not a length (RFC 2326 12.14: 1*DIGIT) that fits.
std::optional<uint32_t> contentLength(std::string_view head)
{
    constexpr std::string_view kName = "Content-Length";
    constexpr std::string_view kBlank = " \t\r";
    for (size_t start = head.find('\n'); start != std::string_view::npos; start = head.find('\n', start)) {
        std::string_view line = head.substr(++start);
        line = line.substr(0, line.find('\n'));
        if (line.size() < kName.size() || ::strncasecmp(line.data(), kName.data(), kName.size()) != 0)
            continue;
        const size_t colon = line.find_first_not_of(kBlank, kName.size());
        if (colon == std::string_view::npos || line[colon] != ':')
            continue;
        const size_t digit = line.find_first_not_of(kBlank, colon + 1);
        const size_t end = line.find_last_not_of(kBlank) + 1;
        uint32_t length = 0;
        if (digit >= end)
            return std::nullopt;
        const auto [stop, error] = std::from_chars(&line[digit], line.data() + end, length);
        return error == std::errc() && stop == line.data() + end ? std::optional(length) : std::nullopt;
    }
    return 0;
}

/// Brings the held bytes to the front of the block or, where that would spoil packets, of a new one.
void makeRoom(SeparatorStatus& status)
{
    const size_t room = status.block.usedSize() - status.receivedLength;
    if (status.parsePosition == 0 || (status.blockIsViewed && room >= kLeastRoom))
        return;
    Memory::CPacket target = status.blockIsViewed ? SeparatorStatus::newBlock() : status.block;
    if (!target.valid()) {
        STREAMSVR_LOG_STATIC(Error, "not enough buffer for using \n");
        return;
    }
    const ByteView held = status.held();
    std::memmove(target.data(), held.data(), held.size());
    status.block = std::move(target);
    status.blockIsViewed = false;
    status.parsePosition = 0;
    status.receivedLength = held.size();
}

} // namespace

Memory::CPacket SeparatorStatus::newBlock()
{
    Memory::CPacket block(kBlockSize, sizeof(BlockMarks));
    if (block.valid())
        new (block.extData()) BlockMarks;
    return block;
}

SeparatorStatus::BlockMarks& SeparatorStatus::marks() const
{
    return *std::launder(reinterpret_cast<BlockMarks*>(block.extData()));
}

IStreamSeparator::IStreamSeparator() : m_status(std::make_shared<SeparatorStatus>()) {}

MutableByteView IStreamSeparator::getBuffer()
{
    makeRoom(*m_status);
    const MutableByteView block(m_status->block.data(), m_status->block.usedSize());
    if (m_status->receivedLength >= block.size()) {
        STREAMSVR_LOG(Error, "StreamSeparator have not enough buffer(%zu) to recv(%zu)\n", m_status->receivedLength,
                      block.size());
        return {};
    }
    return block.subspan(m_status->receivedLength);
}

std::span<const IStreamSeparator::PacketSlot> IStreamSeparator::getPackets() const
{
    return m_status->packets;
}

int IStreamSeparator::setSeparatorStatus(std::shared_ptr<SeparatorStatus> status)
{
    if (!status) {
        STREAMSVR_LOG(Error, "invalid parameter. \n");
        return -1;
    }
    m_status = std::move(status);
    return 0;
}

bool IStreamSeparator::beginInput(size_t length, size_t heldLimit)
{
    m_status->packets.clear();
    const size_t held = m_status->held().size() + length;
    if (length > m_status->block.usedSize() - m_status->receivedLength || held > heldLimit) {
        STREAMSVR_LOG(Error, "m_recv_len:%zu is larger than %zu. \n", held, heldLimit);
        return false;
    }
    m_status->receivedLength += length;
    return true;
}

IStreamSeparator::Step IStreamSeparator::beginPacket(int channel, size_t length)
{
    CMediaFrame frame(length);
    if (!frame.valid()) {
        STREAMSVR_LOG(Error, "get packet failed, size:%zu\n", length);
        return Step::Failed;
    }
    frame.setSize(0);
    m_status->current = {std::move(frame), channel, length};
    return Step::Advanced;
}

bool IStreamSeparator::finishPacket()
{
    PacketSlot& current = m_status->current;
    if (!current.frame.valid())
        return true;
    const ByteView held = m_status->held();
    m_status->consume(
        current.frame.putBuffer(held.first(std::min(held.size(), current.length - current.frame.size()))));
    if (current.frame.size() < current.length)
        return false;
    m_status->packets.push_back(std::exchange(current, {}));
    return true;
}

IStreamSeparator::Step IStreamSeparator::takeText(size_t length)
{
    const Step step = putText(asText(m_status->held().first(length)));
    if (step == Step::Advanced)
        m_status->consume(length);
    return step;
}

IStreamSeparator::Step IStreamSeparator::putText(std::string_view text)
{
    CMediaFrame frame(text.size() + 1);
    if (!frame.valid())
        return Step::Failed;
    frame.getBuffer()[text.size()] = '\0';
    frame.setSize(0);
    frame.putBuffer(asBytes(text));
    m_status->packets.push_back({std::move(frame), kTextChannel, text.size()});
    return Step::Advanced;
}

bool IStreamSeparator::mayBeRtspMessage() const
{
    const std::string_view held = asText(m_status->held());
    return std::ranges::any_of(kKeywords,
                               [&](std::string_view keyword) {
                                   return ::strncasecmp(held.data(), keyword.data(),
                                                        std::min(held.size(), keyword.size())) == 0;
                               }) ||
           mayBeRequestLine(held);
}

IStreamSeparator::Step IStreamSeparator::takeRtspMessage(size_t limit)
{
    const std::string_view held = asText(m_status->held());
    // RFC 2326 section 4: a receiver takes a lone LF for a line end too.
    const size_t blankLine = std::min(held.find(kEndOfHead), held.find(kEndOfBareHead));
    if (blankLine == std::string_view::npos)
        return Step::NeedMore;
    const bool bare = held.substr(blankLine).starts_with(kEndOfBareHead);
    const std::string_view head = held.substr(0, blankLine + (bare ? kEndOfBareHead : kEndOfHead).size());
    std::optional<uint32_t> bodyLength = contentLength(head);
    if (!bodyLength || head.size() + *bodyLength > limit) {
        // Where its body ends is unknown, so the head goes up alone: its reader answers it and ends the exchange.
        STREAMSVR_LOG(Error, "stream error, Content-Length is no number or the message is over %zu bytes\n", limit);
        bodyLength = 0;
    }
    const size_t length = head.size() + *bodyLength;
    if (length > held.size())
        return Step::NeedMore;
    if (!bare)
        return takeText(length);
    // The readers of the head know only CR LF.
    std::string text;
    for (size_t at = 0; at < head.size(); ++at) {
        if (head[at] == '\n' && (at == 0 || head[at - 1] != '\r'))
            text += '\r';
        text += head[at];
    }
    text += held.substr(head.size(), *bodyLength);
    const Step step = putText(text);
    if (step == Step::Advanced)
        m_status->consume(length);
    return step;
}

std::string IStreamSeparator::heldExcerpt() const
{
    constexpr size_t kLength = 12;
    std::string excerpt(asText(m_status->held()).substr(0, kLength));
    std::ranges::replace_if(
        excerpt, [](char c) { return c < ' ' || c > '~'; }, '.');
    return excerpt;
}

} // namespace Zarvo::StreamSvr
