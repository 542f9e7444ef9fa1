#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Zarvo::StreamApp {

/// How an extra header joins a message that already has a line of its name.
enum class RtspHeaderKind : char {
    Replace = 'r',
    Append = 'a',
    Prepend = 'p',
    NewLine = 'l',
    Received = ' ', ///< Collected from a received message; never changes an existing line.
};

/// One header to add to a message, or one that a message carried.
struct RtspHeaderItem {
    std::string name;  ///< Without the colon.
    std::string value; ///< A received value keeps the blank that followed the colon.
    RtspHeaderKind kind = RtspHeaderKind::Replace;

    bool operator==(const RtspHeaderItem&) const = default;
};

using RtspHeaderList = std::vector<RtspHeaderItem>;

/// Merges the items, in order, into the head of a built message. A name that the head lacks becomes its last line.
void addHeaders(const RtspHeaderList& items, std::string& message);

/// Puts the header lines of a received message, in their order, in front of those that the list already holds.
/// The list lives as long as a dialogue, so it keeps at most five values of a name and 256 items.
void collectHeaders(std::string_view message, RtspHeaderList& list);

/// The first item of exactly that name, or null.
const RtspHeaderItem* findHeader(const RtspHeaderList& list, std::string_view name);

} // namespace Zarvo::StreamApp
