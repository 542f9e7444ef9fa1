#pragma once

#include "streamapp/rtsp/RtspMethod.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Zarvo::StreamApp {

enum class RtspPreParseResult { Request = 0, Response = 1, Incomplete = 2, Wrong = 3 };

struct RtspPreParseInfo {
    RtspPreParseResult result = RtspPreParseResult::Wrong;
    size_t length = 0; ///< Of the first message with its body, arrived or not; 0 until its head is whole.
    RtspMethod method = RtspMethod::Response;
    uint32_t cseq = 0;
    int status = 0; ///< Responses only.
};

/// Delimits and classifies a received RTSP message, and keeps its text: the base of the client's CRtspReqParser and
/// the server's CRtspRspParser. For one thread at a time.
class CRtspParser {
public:
    /// A text of this length or more is refused as a whole.
    static constexpr size_t kMaxMessageLength = 65540;

    RtspPreParseInfo preParse(std::string_view text);

    /// The text last given to preParse.
    std::optional<std::string> getBuffer() const;

private:
    std::string m_buffer;
};

} // namespace Zarvo::StreamApp
