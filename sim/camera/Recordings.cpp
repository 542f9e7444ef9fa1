/*
 * Builds a player for a search or a file name out of the ".zav" files of one directory. A search
 * loads each file, cuts it to the wanted span, sorts what is left by the time of its first frame
 * and joins it into one recording. A search for another channel or stream, or one that matches
 * nothing, gives null.
 */
#include "camera/Recordings.h"

#include "camera/RecordingPlayer.h"
#include "streamapp/config/ConfigValue.h"

#include <json/value.h>

#include <filesystem>
#include <iomanip>
#include <map>
#include <sstream>

namespace Zarvo::Sim {
namespace {

using Infra::CTime;
using Stream::IStreamSource;

std::optional<CTime> parseTime(const std::string& text)
{
    std::tm at{};
    if (std::istringstream in(text); !(in >> std::get_time(&at, "%Y-%m-%d %H:%M:%S")))
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0.
    return CTime(at.tm_year + 1900, at.tm_mon + 1, at.tm_mday, at.tm_hour, at.tm_min, at.tm_sec);
}

IStreamSource* playerFor(Recording recording)
{
    return recording.frames().empty() ? nullptr : new RecordingPlayer(std::move(recording));
}

} // namespace

Recordings::Recordings(std::string directory) : m_directory(std::move(directory))
{
    registerInterface(IStreamSource::kInterfaceName);
}

Recordings::~Recordings()
{
    unregisterInterface(IStreamSource::kInterfaceName);
}

int Recordings::resolveToken(const char* token, Json::Value& search)
{
    if (std::string_view(token) != "1")
        return -1;
    search[0]["Channel"] = 1;
    search[0]["VideoStream"] = "Main";
    return 0;
}

IStreamSource* Recordings::create(const Json::Value& search, std::string_view /*protocol*/)
{
    const StreamApp::ConfigValue wanted(search.isArray() ? search[0] : search);
    if (wanted["Channel"].asInt() != 0 || wanted["VideoStream"].text() != "Main")
        return nullptr;
    const auto begin = parseTime(wanted["StartTime"].text());
    const auto end = parseTime(wanted["EndTime"].text());

    // Directory entries come in no set order, so the map sorts them; a multimap keeps both of two
    // parts that begin in the same second.
    std::multimap<CTime, Recording> found;
    // With the error code, a directory that cannot be opened yields no entries instead of an
    // exception.
    std::error_code unreadable;
    for (const auto& entry : std::filesystem::directory_iterator(m_directory, unreadable)) {
        Recording part = entry.path().extension() == ".zav" ? Recording::load(entry.path()) : Recording();
        if (begin && end)
            part.cut(*begin, *end);
        // The key is a copy, as the part that it is taken from moves into the map.
        if (!part.frames().empty())
            found.emplace(CTime(part.frames().front().time), std::move(part));
    }
    Recording all;
    for (auto& [time, part] : found) {
        all.append(std::move(part));
        if (wanted["Count"].asInt() == 1)
            break;
    }
    return playerFor(std::move(all));
}

IStreamSource* Recordings::create(const std::string& fileName, std::string_view /*protocol*/)
{
    return playerFor(Recording::load(m_directory + "/" + fileName));
}

} // namespace Zarvo::Sim
