#include "streamsvr/protocol/SdpText.h"

#include <strings.h>

namespace Zarvo::StreamSvr {
namespace {

using std::to_string;

void writeLine(std::string& out, char letter, std::string_view value)
{
    out += letter;
    out += '=';
    out += value.substr(0, SdpLimit::kLine - 2);
    out += "\r\n";
}

void writeOptional(std::string& out, char letter, std::string_view value)
{
    if (!value.empty())
        writeLine(out, letter, value);
}

template <class Item, class Format>
void writeEach(std::string& out, char letter, const std::vector<Item>& items, Format format)
{
    for (const Item& item : items)
        writeLine(out, letter, format(item));
}

std::string_view plainText(const std::string& text)
{
    return text;
}

std::string originText(const SdpOrigin& origin)
{
    return origin.userName + ' ' + to_string(origin.sessionId) + ' ' + to_string(origin.sessionVersion) + ' ' +
           origin.networkType + ' ' + origin.addressType + ' ' + origin.address;
}

std::string connectionText(const SdpConnection& connection)
{
    const bool ip4 = strcasecmp(connection.addressType.c_str(), "IP4") == 0;
    const bool ip6 = strcasecmp(connection.addressType.c_str(), "IP6") == 0;

    std::string text = connection.networkType + ' ' + connection.addressType + ' ' + connection.address;
    if (ip4 && connection.count >= 1)
        text += '/' + to_string(connection.ttl);
    if ((ip4 || ip6) && connection.count >= 2)
        text += '/' + to_string(connection.count);
    return text;
}

std::string bandwidthText(const SdpBandwidth& bandwidth)
{
    return bandwidth.type + ':' + to_string(bandwidth.value);
}

std::string timeText(const SdpTime& time)
{
    return to_string(time.start) + ' ' + to_string(time.stop);
}

std::string zonesText(const std::vector<SdpZone>& zones)
{
    std::string text;
    for (const SdpZone& zone : zones)
        text += to_string(zone.time) + ' ' + zone.offset + ' ';
    return text;
}

std::string attributeText(const SdpAttribute& attribute)
{
    return attribute.value.empty() ? attribute.name : attribute.name + ':' + attribute.value;
}

std::string mediaText(const SdpMedia& media)
{
    std::string text = media.type + ' ' + to_string(media.port);
    if (media.portCount != 1)
        text += '/' + to_string(media.portCount);
    text += ' ' + media.protocol;
    for (const std::string& format : media.formats)
        text += ' ' + format;
    return text;
}

void writeMedia(std::string& out, const SdpMedia& media)
{
    writeLine(out, 'm', mediaText(media));
    writeOptional(out, 'i', media.information);
    writeEach(out, 'c', media.connections, connectionText);
    writeEach(out, 'b', media.bandwidths, bandwidthText);
    writeEach(out, 'a', media.attributes, attributeText);
    writeOptional(out, 'k', media.key);
}

} // namespace

std::string writeSdp(const SdpSession& session)
{
    std::string out;
    writeLine(out, 'v', to_string(session.version));
    writeLine(out, 'o', originText(session.origin));
    writeOptional(out, 's', session.name);
    writeOptional(out, 'i', session.information);
    writeOptional(out, 'u', session.uri);
    writeEach(out, 'e', session.emails, plainText);
    writeEach(out, 'p', session.phones, plainText);
    writeEach(out, 'c', session.connections, connectionText);
    if (session.connections.empty())
        writeLine(out, 'c', "IN IP4 0.0.0.0");
    writeEach(out, 'b', session.bandwidths, bandwidthText);
    writeEach(out, 't', session.times, timeText);
    if (session.times.empty())
        writeLine(out, 't', "0 0");
    writeOptional(out, 'z', zonesText(session.zones));
    writeOptional(out, 'k', session.key);
    writeEach(out, 'a', session.attributes, attributeText);
    for (const SdpMedia& media : session.media)
        writeMedia(out, media);
    return out;
}

} // namespace Zarvo::StreamSvr
