/*
 * Turns flag words into names and frames headings with dashed lines for the library's log;
 * algorithmNames supplies the table that flagNames walks.
 */
#include "netautoadaptor/Log.h"

#include "netautoadaptor/Records.h"

namespace Zarvo::NetAutoAdaptor {

std::string flagNames(int flags, const char* none, std::span<const FlagName> names)
{
    std::string text = flags == 0 ? none : "";
    for (const auto& [flag, name] : names) {
        if (flags & flag)
            text += name;
    }
    return text;
}

std::string algorithmNames(int flags)
{
    // Each name ends in a space because flagNames puts nothing between them: 0x9 gives
    // "ALG_SLOWRESUME ALG_SVC ".
    static constexpr FlagName kNames[] = {
        {ALG_SLOWRESUME, "ALG_SLOWRESUME "}, {ALG_FORCESYNC, "ALG_FORCESYNC "},
        {ALG_DROPALL, "ALG_DROPALL "},       {ALG_SVC, "ALG_SVC "},
        {ALG_LGOP_REFI, "ALG_LGOP_REFI "},
    };
    return flagNames(flags, "ALG_NONE ", kNames);
}

void printRule()
{
    NAA_LOG(Info, "------------------------------------------------\n");
}

void printHeading(const char* line)
{
    printRule();
    // The text must bring its own newline.
    NAA_LOG(Info, "%s", line);
    printRule();
}

} // namespace Zarvo::NetAutoAdaptor
