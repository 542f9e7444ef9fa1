#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace Zarvo::StreamApp {

/// What an RTSP message is: one of the ten requests, or a response.
enum class RtspMethod {
    Options = 0,
    Describe = 1,
    Announce = 2,
    Setup = 3,
    Play = 4,
    Record = 5,
    Pause = 6,
    Teardown = 7,
    SetParameter = 8,
    GetParameter = 9,
    Response = 10,
};

/// The text that a message of each RtspMethod starts with.
inline constexpr std::array<std::string_view, 11> kRtspMethodNames{
    "OPTIONS", "DESCRIBE", "ANNOUNCE",      "SETUP",         "PLAY",  "RECORD",
    "PAUSE",   "TEARDOWN", "SET_PARAMETER", "GET_PARAMETER", "RTSP/",
};

/// The requests, in the order of a Public header.
inline constexpr std::array kRtspRequestMethods{
    RtspMethod::Options, RtspMethod::Describe, RtspMethod::Announce, RtspMethod::Setup,        RtspMethod::Play,
    RtspMethod::Record,  RtspMethod::Pause,    RtspMethod::Teardown, RtspMethod::SetParameter, RtspMethod::GetParameter,
};

/// Empty for a value that is no RtspMethod.
constexpr std::string_view methodName(RtspMethod method)
{
    const auto index = static_cast<size_t>(method);
    return index < kRtspMethodNames.size() ? kRtspMethodNames[index] : std::string_view();
}

constexpr bool isRequest(RtspMethod method)
{
    return method >= RtspMethod::Options && method < RtspMethod::Response;
}

} // namespace Zarvo::StreamApp
