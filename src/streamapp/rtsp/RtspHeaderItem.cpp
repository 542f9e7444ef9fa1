/*
 * Merges extra headers into the text of an outgoing message and gathers the header lines of
 * received ones into a list. Both directions use the same item type, whose kind decides how
 * addHeaders treats a line that already exists. Names are compared with exact letter case
 * throughout.
 */
#include "streamapp/rtsp/RtspHeaderItem.h"

#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamApp {

namespace {

constexpr size_t kMaxValuesOfAName = 5;
constexpr size_t kMaxCollectedHeaders = 256;

/// `valueStart` is just behind the colon of a line of the item's name.
void mergeIntoLine(const RtspHeaderItem& item, size_t valueStart, std::string& message)
{
    // The caller matched inside the head, so a line end is sure to follow, at the latest the one
    // that begins the head's end.
    const size_t lineEnd = message.find(kLineEnd, valueStart);
    switch (item.kind) {
    case RtspHeaderKind::Replace:
        message.replace(valueStart, lineEnd - valueStart, ' ' + item.value);
        break;
    case RtspHeaderKind::Append:
        // For an empty value, `lineEnd - 1` is the colon, so the index stays within the line.
        message.insert(lineEnd, (message[lineEnd - 1] == ' ' ? "" : " ") + item.value);
        break;
    case RtspHeaderKind::Prepend:
        message.insert(valueStart, ' ' + item.value + (message[valueStart] == ' ' ? "" : " "));
        break;
    case RtspHeaderKind::NewLine:
        message.insert(lineEnd, "\r\n" + item.name + ": " + item.value);
        break;
    case RtspHeaderKind::Received:
        break;
    }
}

void collectHeader(RtspHeaderItem header, RtspHeaderList& list)
{
    size_t values = 0;
    for (RtspHeaderItem& item : list) {
        if (item.name != header.name)
            continue;
        // A repeated value changes nothing, not even its position, so a dialogue that repeats its
        // headers does not grow the list.
        if (item.value == header.value)
            return;
        // With five values of the name present, a sixth overwrites the fifth one found, and the
        // list keeps its size.
        if (++values == kMaxValuesOfAName) {
            item = std::move(header);
            return;
        }
    }
    // New items enter at the front, so the back is what gives way.
    if (list.size() >= kMaxCollectedHeaders)
        list.pop_back();
    list.insert(list.begin(), std::move(header));
}

} // namespace

void addHeaders(const RtspHeaderList& items, std::string& message)
{
    for (const RtspHeaderItem& item : items) {
        // Searched again for each item, because the previous merge may have moved the end of the
        // head.
        const size_t headEnd = message.find(kHeadEnd);
        if (headEnd == std::string::npos) {
            STREAM_LOG_STATIC(Error, "invalid head info \n");
            return;
        }
        // The leading line end keeps "Session" from matching inside "X-Session:" and skips the
        // request line.
        const std::string lineStart = "\r\n" + item.name + ':';
        const size_t line = message.find(lineStart);
        // A missing name gives npos, which is greater than `headEnd`, so it takes the insert
        // branch just like a match that lies in the body.
        if (line < headEnd)
            mergeIntoLine(item, line + lineStart.size(), message);
        else
            message.insert(headEnd, lineStart + ' ' + item.value);
    }
}

void collectHeaders(std::string_view message, RtspHeaderList& list)
{
    // Backwards, as each line goes to the front. What is left at the end is the request or status line.
    std::string_view head = message.substr(0, message.find(kHeadEnd));
    for (size_t end = head.rfind(kLineEnd); end != std::string_view::npos; end = head.rfind(kLineEnd)) {
        const std::string_view line = head.substr(end + kLineEnd.size());
        if (const auto value = after(line, ":"))
            collectHeader({std::string(upTo(line, ":")), std::string(*value), RtspHeaderKind::Received}, list);
        head = head.substr(0, end);
    }
}

const RtspHeaderItem* findHeader(const RtspHeaderList& list, std::string_view name)
{
    // The pointer refers to an element of the vector, so it must not be used after the list has
    // changed.
    const auto found = std::ranges::find(list, name, &RtspHeaderItem::name);
    return found == list.end() ? nullptr : &*found;
}

} // namespace Zarvo::StreamApp
