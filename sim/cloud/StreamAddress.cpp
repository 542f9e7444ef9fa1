/*
 * Turns a transfer path into an RTSP address on the camera that the stream URL names.
 * streamAddress strips a closing "/encrypt", has cameraPath translate the rest, and joins the
 * result to the URL's scheme and host. The path is judged first, so an unknown one gives nothing
 * even when the URL is a single stream.
 */
#include "cloud/StreamAddress.h"

#include <array>
#include <ctime>
#include <regex>

namespace Zarvo::Sim {

namespace {

// Cameras keep local time, and this one runs on the same machine.
std::string cameraTime(const std::string& utcSeconds)
{
    // The pattern lets at most 11 digits through, so stoll cannot run out of range.
    const std::time_t seconds = std::stoll(utcSeconds);
    std::tm local{};
    localtime_r(&seconds, &local);
    std::array<char, 32> text{};
    return {text.data(), std::strftime(text.data(), text.size(), "%Y_%m_%d_%H_%M_%S", &local)};
}

std::optional<std::string> cameraPath(const std::string& transferPath)
{
    static const std::regex kLive(R"(/real/(\d{1,9})/(\d{1,9}))");
    static const std::regex kByTime(R"(/playback/(\d{1,9})/(\d{1,11})/(\d{1,11}))");
    const std::string byName = "/playback/";

    std::smatch match;
    if (std::regex_match(transferPath, match, kLive))
        return "/cam/realmonitor?channel=" + match.str(1) + "&subtype=" + match.str(2);
    if (std::regex_match(transferPath, match, kByTime)) {
        return "/cam/playback?channel=" + match.str(1) + "&subtype=0&starttime=" + cameraTime(match.str(2)) +
               "&endtime=" + cameraTime(match.str(3));
    }
    // Tested after the by-time form, which shares this prefix: "/playback/1/100/200" would
    // otherwise become "/1/100/200".
    if (transferPath.starts_with(byName) && transferPath != byName)
        return "/" + transferPath.substr(byName.size());
    // Talk is the back channel of a live session.
    if (transferPath == "/talk")
        return "/cam/realmonitor?channel=1&subtype=0";
    return std::nullopt;
}

} // namespace

std::optional<std::string> streamAddress(const std::string& streamUrl, std::string transferPath)
{
    constexpr std::string_view kEncrypt = "/encrypt";
    const bool encrypted = transferPath.ends_with(kEncrypt);
    if (encrypted)
        transferPath.resize(transferPath.size() - kEncrypt.size());
    const std::optional<std::string> path = cameraPath(transferPath);
    if (!path)
        return std::nullopt;

    static const std::regex kCamera(R"((\w+://[^/]+)(/|/cam/.*)?)");
    std::smatch match;
    if (!std::regex_match(streamUrl, match, kCamera))
        return streamUrl;
    return match.str(1) + *path + (encrypted ? "&encrypt=1" : "");
}

} // namespace Zarvo::Sim
