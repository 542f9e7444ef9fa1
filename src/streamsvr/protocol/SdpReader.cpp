#include "streamsvr/protocol/SdpText.h"

#include "infra/Print.h"
#include "netframework/StrParser.h"

#include <algorithm>
#include <array>

// Each reader below sees the value of one line and nothing beyond it, and stores nothing from a malformed line.

namespace Zarvo::StreamSvr {
namespace {

using NetFramework::StrParser;

bool takeWord(StrParser& line, std::string& word, size_t limit)
{
    word = line.ReadToDelim(" ").substr(0, limit);
    line.SkipSpace();
    return !word.empty();
}

template <class Number>
bool takeNumber(StrParser& line, Number& number)
{
    const int64_t value = std::is_signed_v<Number> ? line.ParseInt64() : static_cast<int64_t>(line.ParseUInt64());
    if (line.GetStatus() != 0)
        return false;
    number = static_cast<Number>(value);
    return true;
}

bool takeSpaces(StrParser& line)
{
    if (line.MatchChar(' ') < 0)
        return false;
    line.SkipSpace();
    return true;
}

void takeText(const StrParser& line, std::string& text, size_t limit = SdpLimit::kText)
{
    if (!line.GetRest().empty())
        text = line.GetRest().substr(0, limit);
}

void appendText(const StrParser& line, std::vector<std::string>& texts)
{
    if (!line.GetRest().empty())
        takeText(line, texts.emplace_back());
}

SdpSection& currentSection(SdpSession& session)
{
    if (session.media.empty())
        return session;
    return session.media.back();
}

void readVersion(StrParser& line, SdpSession& session)
{
    if (!takeNumber(line, session.version))
        Infra::printWarn("sdp_parse_version error\n");
}

void readOrigin(StrParser& line, SdpSession& session)
{
    SdpOrigin origin;
    if (!takeWord(line, origin.userName, SdpLimit::kName) || !takeNumber(line, origin.sessionId) || !takeSpaces(line) ||
        !takeNumber(line, origin.sessionVersion) || !takeSpaces(line) ||
        !takeWord(line, origin.networkType, SdpLimit::kToken) || !takeWord(line, origin.addressType, SdpLimit::kToken))
        return;
    if (const auto address = line.ParseIpAddr()) {
        origin.address = address->substr(0, SdpLimit::kAddress);
        session.origin = std::move(origin);
    }
}

void readInformation(StrParser& line, SdpSession& session)
{
    if (std::string& information = currentSection(session).information; information.empty())
        takeText(line, information);
}

void readConnection(StrParser& line, SdpSession& session)
{
    SdpConnection connection;
    if (!takeWord(line, connection.networkType, SdpLimit::kToken) ||
        !takeWord(line, connection.addressType, SdpLimit::kToken))
        return;

    const bool hasTtl = line.GetRest().find('/') != std::string_view::npos;
    connection.address = line.ReadToDelim(hasTtl ? "/" : " ").substr(0, SdpLimit::kAddress);
    if (connection.address.empty() || (hasTtl && !takeNumber(line, connection.ttl)))
        return;
    if (hasTtl && (line.MatchChar('/') < 0 || !takeNumber(line, connection.count)))
        connection.count = 1;
    currentSection(session).connections.push_back(std::move(connection));
}

void readBandwidth(StrParser& line, SdpSession& session)
{
    SdpBandwidth bandwidth;
    bandwidth.type = line.ReadToDelim(":").substr(0, SdpLimit::kToken);
    if (!bandwidth.type.empty() && takeNumber(line, bandwidth.value))
        currentSection(session).bandwidths.push_back(std::move(bandwidth));
}

void readTime(StrParser& line, SdpSession& session)
{
    SdpTime time;
    if (takeNumber(line, time.start) && takeSpaces(line) && takeNumber(line, time.stop))
        session.times.push_back(time);
}

void readZones(StrParser& line, SdpSession& session)
{
    if (!session.zones.empty())
        return;
    SdpZone zone;
    while (takeNumber(line, zone.time) && takeSpaces(line) && takeWord(line, zone.offset, SdpLimit::kToken))
        session.zones.push_back(zone);
}

void readKey(StrParser& line, SdpSession& session)
{
    if (SdpKey& key = currentSection(session).key; key.empty())
        key = line.ReadWord().substr(0, SdpLimit::kName);
}

int trackIdOf(std::string_view control)
{
    StrParser text(control);
    int trackId = -1;
    if (text.FindStringNoCase("trackID=") >= 0) {
        text.ReadToDelim("=");
        takeNumber(text, trackId);
    }
    return trackId;
}

void readAttribute(StrParser& line, SdpSession& session)
{
    SdpAttribute attribute;
    attribute.name = line.ReadToDelim(": ").substr(0, SdpLimit::kName);
    if (attribute.name.empty())
        return;
    if (line.GetPrevChar() == ':')
        attribute.value = line.GetRest();

    if (attribute.name == "control" && !session.media.empty()) {
        session.media.back().control = attribute.value;
        session.media.back().trackId = trackIdOf(attribute.value);
    }
    currentSection(session).attributes.push_back(std::move(attribute));
}

bool takeFormats(StrParser& line, SdpMedia& media)
{
    do {
        StrParser format(line.ReadWord());
        if (format.GetText().empty())
            return false;
        media.formats.push_back(format.GetText());
        takeNumber(format, media.payload);
    } while (takeSpaces(line) && !line.GetRest().empty());
    return true;
}

void readMedia(StrParser& line, SdpSession& session)
{
    SdpMedia media;
    if (!takeWord(line, media.type, SdpLimit::kName) || !takeNumber(line, media.port))
        return;
    if (line.MatchChar('/') >= 0 && takeNumber(line, media.portCount))
        media.portCount = std::max(media.portCount, 1);
    if (takeSpaces(line) && takeWord(line, media.protocol, SdpLimit::kToken) && takeFormats(line, media))
        session.media.push_back(std::move(media));
}

struct SdpLineType {
    char letter;
    void (*read)(StrParser& line, SdpSession& session);
};

constexpr std::array<SdpLineType, 14> kLineTypes = {{
    {'v', readVersion},
    {'o', readOrigin},
    {'s', [](StrParser& line, SdpSession& session) { takeText(line, session.name, SdpLimit::kName); }},
    {'i', readInformation},
    {'u', [](StrParser& line, SdpSession& session) { takeText(line, session.uri); }},
    {'e', [](StrParser& line, SdpSession& session) { appendText(line, session.emails); }},
    {'p', [](StrParser& line, SdpSession& session) { appendText(line, session.phones); }},
    {'c', readConnection},
    {'b', readBandwidth},
    {'t', readTime},
    {'z', readZones},
    {'k', readKey},
    {'a', readAttribute},
    {'m', readMedia},
}};

void readLine(std::string_view text, SdpSession& session)
{
    StrParser line(text.substr(0, text.find('\r')));
    line.SkipSpace();
    const auto type = std::ranges::find(kLineTypes, line.GetCurChar(), &SdpLineType::letter);
    line.ReadChars(1);
    if (type != kLineTypes.end() && line.MatchChar('=') >= 0)
        type->read(line, session);
}

} // namespace

SdpSession readSdp(std::string_view text)
{
    SdpSession session;
    // A body may come with its terminator counted in.
    StrParser lines(text.substr(0, text.find('\0')));
    while (!lines.GetRest().empty())
        readLine(lines.ReadToDelim("\n"), session);
    return session;
}

} // namespace Zarvo::StreamSvr
