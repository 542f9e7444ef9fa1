#pragma once

#include "playercomponent/talker/Talker.h"

namespace Zarvo::QMCommon {

/// Reads a talk description, a JSON object with "url", "isEncrypt", "psk", "encodeType", "sampleRate", "sampleDepth"
/// and "packType". Any thread may call it.
class CAudioTalkerBuilder {
public:
    /// Null when the text is not JSON.
    static std::shared_ptr<Talker> createAudioTalker(std::string_view description);
};

} // namespace Zarvo::QMCommon
