#include "streamapp/rtsp/RtspUrlParser.h"

#include "infra/Text.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>
#include <array>

/// Logs a line that quotes a URL or a part of one, without its credentials.
#define LOG_URL(level, format, text) STREAM_LOG_STATIC(level, format, maskSecrets(text).c_str())

namespace Zarvo::StreamApp {

namespace {

using NetFramework::StrParser;

constexpr size_t kMaxContentLength = 511;
constexpr size_t kMaxExpandKeyLength = 15;
constexpr size_t kMaxTokenLength = 255;
constexpr size_t kMaxFileNameLength = 127;

constexpr std::string_view kExpandKeys[] = {"subtype", "proto", "encrypt", "unicast", "authbasic", "starttime",
                                            "endtime", "token", "Count",   "expire",  "digest",    "user"};
constexpr std::string_view kFileExtensions[] = {".zav", ".mp4"};

bool checkParsed(const RtspUrlInfo& info)
{
    if (!info.parsed)
        STREAM_LOG_STATIC(Error, "parser url failed!\n");
    return info.parsed;
}

bool checkExpandInfo(std::string_view content)
{
    for (auto rest = after(content.substr(1), "&"); rest; rest = after(*rest, "&")) {
        if (!contains(*rest, "=")) {
            STREAM_LOG_STATIC(Error, "invalid expand info!\n");
            return false;
        }
        const std::string_view key = upTo(*rest, "=").substr(0, kMaxExpandKeyLength);
        if (std::ranges::count(kExpandKeys, key) == 0) {
            LOG_URL(Error, "undefined expand: [%s] ,please check legal url!\n", key);
            return false;
        }
    }
    return true;
}

/// Takes the first parameter of that key, if there is one, out of the text, along with one separator.
bool removeParameter(std::string& text, std::string_view key)
{
    const size_t start = text.find(key);
    if (start == std::string::npos)
        return true;
    const size_t next = text.find('&', start);
    if (next != std::string::npos) {
        text.erase(start, start == 0 ? next : next + 1 - start);
    } else if (start > 0) {
        text.erase(start - 1);
    } else {
        LOG_URL(Error, "invalid remove expand info process! content:%s\n", text);
        return false;
    }
    return true;
}

void readProto(std::string_view value, RtspUrlInfo& info)
{
    if (containsNoCase(value, "Private3") || containsNoCase(value, "Zarvo3")) {
        info.protoKind = RtspUrlProto::Private;
        STREAM_LOG_STATIC(Debug, "rtsp url contain private expand flag!\n");
    }
    if (containsNoCase(value, "Onvif")) {
        info.protoKind = RtspUrlProto::Onvif;
        STREAM_LOG_STATIC(Info, "rtsp url contain onvif expand flag!\n");
    }
    if (containsNoCase(value, "TsOverRtp")) {
        info.protoKind = RtspUrlProto::TsOverRtp;
        STREAM_LOG_STATIC(Info, "rtsp url contain TsOverRtp expand flag!\n");
    }
}

bool readUnicast(std::string_view text, RtspUrlInfo& info)
{
    const auto value = after(text, "unicast=");
    if (!value)
        return true;
    if (!contains(*value, "true") && !contains(*value, "false")) {
        LOG_URL(Info, "invalid unicast value! content:%s\n", text);
        return false;
    }
    info.multicast = !contains(*value, "true");
    return true;
}

bool removeExpandInfo(RtspUrlInfo& info)
{
    std::string text = info.content;
    const auto remove = [&](std::string_view key, const char* loggedName) {
        const bool removed = removeParameter(text, key);
        if (!removed)
            STREAM_LOG_STATIC(Error, "remove %s info failed!\n", loggedName);
        return removed;
    };
    if (contains(text, "proxy=")) {
        LOG_URL(Error, "Rtsp url parser don't support this format:%s\n", text);
        return false;
    }
    readProto(after(text, "proto=").value_or(""), info);
    if (!remove("proto=", "proto") || !remove("authbasic=", "authbasic"))
        return false;
    if (!readUnicast(text, info) || !remove("unicast=", "proto"))
        return false;
    info.plainContent = std::move(text);
    return true;
}

/// The text up to and including a recording's extension.
std::optional<std::string_view> findFileName(std::string_view content)
{
    for (const std::string_view extension : kFileExtensions) {
        const size_t position = content.find(extension);
        if (position != std::string_view::npos && position > 0)
            return content.substr(0, position + extension.size());
    }
    return std::nullopt;
}

bool parseUrlType(RtspUrlInfo& info)
{
    const std::string_view content = info.plainContent;
    if (contains(content, "cam/realmonitor?channel=")) {
        info.urlType = RtspUrlType::Live;
    } else if (contains(content, "token=") || contains(content, "cam/playback?channel=") || findFileName(content)) {
        info.urlType = RtspUrlType::Vod;
    } else {
        STREAM_LOG_STATIC(Error, "cann't find url type!\n");
        return false;
    }
    STREAM_LOG_STATIC(Debug, "url type:%s\n", info.urlType == RtspUrlType::Live ? "Live" : "Vod");
    return true;
}

/// Leaves `number` as it is when the parameter is absent or no number.
bool readParameter(std::string_view query, std::string_view key, int& number)
{
    StrParser scanner(after(query, key).value_or(""));
    const auto value = takeNumber<int>(scanner);
    number = value.value_or(number);
    return value.has_value();
}

/// Reads "year_month_day_hour_minute_second".
bool readTime(std::string_view text, Infra::CTime& time)
{
    StrParser scanner(text);
    std::array<int, 6> fields{};
    for (int& field : fields) {
        const auto number = takeNumber<int>(scanner);
        if (!number)
            return false;
        field = *number;
        scanner.ReadToDelim("_");
    }
    const auto [year, month, day, hour, minute, second] = fields;
    time = Infra::CTime(year, month, day, hour, minute, second);
    return true;
}

bool parseLive(std::string_view query, RtspUrlInfo& info)
{
    if (!readParameter(query, "channel=", info.channel)) {
        LOG_URL(Error, "cann't find channel param, content:%s\n", info.plainContent);
        return false;
    }
    if (!readParameter(query, "subtype=", info.subtype)) {
        LOG_URL(Error, "cann't find subtype param, content:%s\n", info.plainContent);
        return false;
    }
    StrParser subtype(upTo(after(query, "subtype=").value_or(""), "&"));
    subtype.ParseInt();
    if (!subtype.GetRest().empty()) {
        LOG_URL(Error, " url content contain unRemoved expand info:%s !\n", info.plainContent);
        return false;
    }
    return true;
}

bool parseTimePlayback(std::string_view query, RtspUrlInfo& info)
{
    RtspUrlKeyInfo& key = info.keyInfo;
    if (!readParameter(query, "channel=", key.channel)) {
        LOG_URL(Error, "cann't find channel:%s\n", info.plainContent);
        return false;
    }
    if (!readParameter(query, "subtype=", key.subtype))
        key.subtype = 0;
    if (!readTime(after(query, "starttime=").value_or(""), key.start)) {
        LOG_URL(Error, "cann't find starttime:%s\n", info.plainContent);
        return false;
    }
    const auto end = after(query, "endtime=");
    if (end && !readTime(*end, key.end))
        return false;
    key.countFlag = !end && contains(query, "Count=1");
    key.kind = RtspPlaybackKind::Time;
    return true;
}

bool parseKeyInfo(RtspUrlInfo& info)
{
    const std::string_view content = info.plainContent;
    if (const auto query = after(content, "cam/realmonitor?"))
        return parseLive(*query, info);

    if (const auto token = after(content, "cam/playback?token=")) {
        if (!contains(*token, "&")) {
            info.keyInfo.kind = RtspPlaybackKind::Token;
            info.keyInfo.token = token->substr(0, kMaxTokenLength);
            return true;
        }
    } else if (const auto query = after(content, "cam/playback?")) {
        return parseTimePlayback(*query, info);
    } else if (const auto fileName = findFileName(content)) {
        info.keyInfo.kind = RtspPlaybackKind::File;
        info.keyInfo.fileName = fileName->substr(0, kMaxFileNameLength);
        return true;
    }
    LOG_URL(Error, "invalid url:%s\n", content);
    return false;
}

} // namespace

std::optional<RtspUrlKeyInfo> RtspUrlInfo::getKeyInfo() const
{
    return checkParsed(*this) ? std::optional(keyInfo) : std::nullopt;
}

std::optional<RtspUrlType> RtspUrlInfo::getUrlType() const
{
    return checkParsed(*this) ? std::optional(urlType) : std::nullopt;
}

int RtspUrlInfo::getChannel() const
{
    return checkParsed(*this) ? channel : -1;
}

int RtspUrlInfo::getSubtype() const
{
    return checkParsed(*this) ? subtype : -1;
}

bool parseUrl(std::string_view url, RtspUrlInfo& info)
{
    if (url.empty()) {
        STREAM_LOG_STATIC(Error, "parseUrl, invalid param!\n");
        return false;
    }
    const auto rest = afterNoCase(url, kRtspScheme);
    if (!rest) {
        STREAM_LOG_STATIC(Error, "illegal rtsp format!url:%s\n", maskSecrets(Infra::maskCredentials(url)).c_str());
        return false;
    }
    const auto content = after(*rest, "/");
    if (!content && !rest->empty()) {
        STREAM_LOG_STATIC(Error, "strparser expect slash(/) is not found!\n");
        return false;
    }
    // The URLs of other servers have none of our forms, and are played all the same.
    if (content && !content->empty())
        parseUrlContent(*content, info);
    info.parsed = true;
    return true;
}

bool parseUrlContent(std::string_view content, RtspUrlInfo& info)
{
    if (content.empty()) {
        STREAM_LOG_STATIC(Error, "invalid param!\n");
        return false;
    }
    if (!checkExpandInfo(content)) {
        LOG_URL(Error, "invalid contain format:%s\n", content);
        return false;
    }
    info.content = content.substr(0, kMaxContentLength);
    if (!removeExpandInfo(info))
        return false;
    if (!parseUrlType(info)) {
        STREAM_LOG_STATIC(Error, "parser url type failed!\n");
        return false;
    }
    if (!parseKeyInfo(info)) {
        STREAM_LOG_STATIC(Error, "parser key info failed!\n");
        return false;
    }
    info.parsed = true;
    return true;
}

} // namespace Zarvo::StreamApp
