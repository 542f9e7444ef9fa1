#pragma once

#include <string>
#include <string_view>

namespace Zarvo::Component {

/// What a component says about itself. A plain value.
struct ComponentVersion {
    /// `revisionText` is a number or of the form "$Rev: 23572 $"; `buildDate` is of the form "Apr  6 2016".
    ComponentVersion(std::string_view name, int major, int minor, int revision, const char* revisionText,
                     const char* buildDate);

    std::string name; ///< At most 31 characters.
    int major;
    int minor;
    int revision;
    int sourceRevision = 0;
    int year = 0;
    int month = 0; ///< 13 when the date names no month.
    int day = 0;
};

} // namespace Zarvo::Component
