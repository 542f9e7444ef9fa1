/*
 * Maps the various names of a live stream to one canonical URL. The request is split into head and
 * path, the path is looked up among the aliases and then among the built-in forms, and a match
 * replaces the whole path. Recordings and unknown forms pass through. The lock guards just the
 * alias table.
 */
#include "streamapp/server/UrlFilter.h"

#include "infra/Text.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/rtsp/RtspUrlParser.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

constexpr size_t kMaxUrlLength = 1022;
constexpr int kPsiaIdsPerChannel = 100;

std::optional<int> leadingNumber(std::string_view text)
{
    NetFramework::StrParser scanner(text);
    const auto number = takeNumber<uint16_t>(scanner);
    if (!number)
        STREAM_LOG_STATIC(Error, "parser failed, status=%d.\n", scanner.GetStatus());
    return number;
}

bool isRecording(std::string_view url)
{
    RtspUrlInfo info;
    if (!parseUrlContent(url, info))
        STREAM_LOG_STATIC(Error, "parser reqUrl %s failed.", maskSecrets(url).c_str());
    return info.urlType == RtspUrlType::Vod;
}

/// A form whose numbers could not be read has had its own log line, and passes unchanged too.
bool isKnownForm(std::string_view path)
{
    return contains(path, "media/") || contains(path, "PSIA/Streaming/channels/") ||
           contains(path, "cam/realmonitor?channel=");
}

} // namespace

int UrlFilter::addMap(std::string_view name, int channel, int subtype)
{
    if (name.empty() || channel < 0 || subtype < 0) {
        STREAM_LOG(Error, "Invalid paramter\n");
        return -1;
    }
    const std::lock_guard lock(m_mutex);
    m_aliases.insert_or_assign(std::string(name), Stream{channel, subtype});
    return 0;
}

std::string UrlFilter::filter(std::string_view requestUrl) const
{
    std::string url(requestUrl);
    if (!isRecording(requestUrl) && requestUrl.size() > kRtspScheme.size()) {
        const std::string head(requestUrl.substr(0, requestUrl.find('/', kRtspScheme.size())));
        const std::string_view path = requestUrl.substr(head.size());
        STREAM_LOG(Info, "URL HEAD: %s.\n", maskSecrets(head + "/").c_str());
        if (const auto stream = findStream(path))
            url =
                head + Infra::formatString("/cam/realmonitor?channel=%d&subtype=%d", stream->channel, stream->subtype);
        else if (!isKnownForm(path))
            STREAM_LOG(Error, "unknown req url, %s\n", maskSecrets(requestUrl).c_str());
    }
    return url.substr(0, kMaxUrlLength);
}

std::optional<UrlFilter::Stream> UrlFilter::findStream(std::string_view path) const
{
    {
        const std::lock_guard lock(m_mutex);
        // Aliases come first, so one can override even "/" or a "media/" path.
        if (const auto alias = m_aliases.find(path); alias != m_aliases.end())
            return alias->second;
    }
    // No path means the first channel's main entry, channel 1 with subtype 0.
    if (path.empty() || path == "/")
        return Stream{1, 0};

    // "/media/3/1" gives channel 3, subtype 1. If either number is missing, the URL stays
    // unchanged.
    if (const auto numbers = after(path, "media/")) {
        const auto channel = leadingNumber(*numbers);
        const auto second = after(*numbers, "/");
        if (channel && !second)
            STREAM_LOG(Error, "req_url=%s.\n", maskSecrets(*numbers).c_str());
        if (const auto subtype = channel && second ? leadingNumber(*second) : std::nullopt)
            return Stream{*channel, *subtype};
    } else if (const auto idText = after(path, "PSIA/Streaming/channels/")) {
        // The id packs both numbers: 301 is channel 3, subtype 1.
        if (const auto id = leadingNumber(*idText))
            return Stream{*id / kPsiaIdsPerChannel, *id % kPsiaIdsPerChannel};
    }
    return std::nullopt;
}

} // namespace Zarvo::StreamApp
