/*
 * Recovers RTSP packets from a Base64 stream that may be cut at any point. Each step moves a run
 * of digits into a buffer, decodes what is complete and feeds it to an inner RTSP separator, whose
 * packets join this object's own list.
 */
#include "streamapp/server/TunnelSeparator.h"

#include "infra/Base64.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

constexpr size_t kGroupLength = 4;
constexpr char kPadding = '=';
constexpr std::string_view kWhiteSpace = " \t\r\n";

} // namespace

int CTunnelSeparator::input(size_t length)
{
    return separate(length, StreamSvr::SeparatorStatus::kBlockSize, [this] { return step(); });
}

/// Takes a run of digits and the character that ends it.
CTunnelSeparator::Step CTunnelSeparator::step()
{
    const std::string_view held = asText(status().held());
    const std::string_view digits = Utils::Base64::leadingDigits(held);
    const std::string_view end = held.substr(digits.size(), 1);
    status().consume(digits.size() + end.size());

    m_digits += digits;
    const bool padded = end.starts_with(kPadding);
    // Without padding only whole groups can be decoded: of 10 digits, 8 become 6 bytes and 2 wait.
    // Padding ends the message, so everything goes; a second '=' then finds no digits left.
    if (!decode(padded ? m_digits.size() : m_digits.size() / kGroupLength * kGroupLength))
        return Step::Failed;
    // An empty end means the input ran out, which is no error.
    if (padded || end.find_first_not_of(kWhiteSpace) == std::string_view::npos)
        return Step::Advanced;
    STREAM_LOG(Error, "parse base64 request failed\n");
    return Step::Failed;
}

bool CTunnelSeparator::decode(size_t count)
{
    const Bytes decoded = Utils::Base64::decode(std::string_view(m_digits).substr(0, count));
    m_digits.erase(0, count);
    return m_rtsp.feed(decoded, [this](const PacketSlot& packet) { status().packets.push_back(packet); });
}

} // namespace Zarvo::StreamApp
