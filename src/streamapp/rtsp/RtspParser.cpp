/*
 * Finds where the first message in a received text ends, then reads its method, CSeq and status.
 * The head must be whole before its length is known, and the body must have arrived before the
 * head is classified.
 */
#include "streamapp/rtsp/RtspParser.h"

#include "streamapp/rtsp/RtspHeaderReaders.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

std::optional<RtspMethod> classify(std::string_view head)
{
    // The index becomes the enum value, so kRtspMethodNames must keep the order of RtspMethod.
    for (size_t index = 0; index < kRtspMethodNames.size(); ++index) {
        if (startsWithNoCase(head, kRtspMethodNames[index]))
            return static_cast<RtspMethod>(index);
    }
    return std::nullopt;
}

RtspPreParseResult readHead(std::string_view head, RtspPreParseInfo& info)
{
    const auto cseq = getCSeq(head);
    const auto method = classify(head);
    if (!cseq || !method)
        return RtspPreParseResult::Wrong;
    info.cseq = *cseq;
    info.method = *method;
    if (isRequest(*method))
        return RtspPreParseResult::Request;

    const auto status = getStatusCode(head);
    if (!status)
        return RtspPreParseResult::Wrong;
    info.status = *status;
    return RtspPreParseResult::Response;
}

} // namespace

RtspPreParseInfo CRtspParser::preParse(std::string_view text)
{
    if (text.size() >= kMaxMessageLength) {
        STREAM_LOG(Error, "preParse fail, message is too long.\n");
        return {.result = RtspPreParseResult::Wrong};
    }
    // Kept before the checks below, so getBuffer also returns a text that turns out incomplete or
    // wrong.
    m_buffer = text;

    const size_t headEnd = text.find(kHeadEnd);
    if (headEnd == std::string_view::npos)
        return {.result = RtspPreParseResult::Incomplete};
    const std::string_view head = text.substr(0, headEnd + kHeadEnd.size());
    const int contentLength = getContentLength(head);
    if (contentLength < 0)
        return {.result = RtspPreParseResult::Wrong};

    RtspPreParseInfo info{.length = head.size() + static_cast<size_t>(contentLength)};
    // A head of 120 bytes with a Content-Length of 30 gives length 150. With 140 bytes received
    // the result is Incomplete, and the length tells the caller how much to wait for.
    info.result = info.length > text.size() ? RtspPreParseResult::Incomplete : readHead(head, info);
    return info;
}

std::optional<std::string> CRtspParser::getBuffer() const
{
    if (m_buffer.empty()) {
        STREAM_LOG(Error, "get buffer failed, buf len=0\n");
        return std::nullopt;
    }
    return m_buffer;
}

} // namespace Zarvo::StreamApp
