#pragma once

#include "streamparser/ParserFrameInfo.h"

#include <optional>

namespace Zarvo::StreamParser {

/// Some MPEG-2 encoders stamp each picture with the time of its place in the order decoded, so that players show the
/// B pictures as late as the pictures that they precede. Where the temporal references of a stream show it, each
/// picture is shown at the time of the place that its reference gives in its group, and decoded a frame before the
/// time that it brought. Streams whose times follow their references stay as they are. One thread at a time.
class CDecodeOrderStamps {
public:
    /// Of the next record that the parser gives.
    void retime(ParserFrameInfo& frame);

private:
    /// Whether a timed picture, the `decoded`th of its group and shown at place `place` in it, has the time of its
    /// place in the order decoded rather than of its place as shown.
    bool showsDecodeOrder(const ParserFrameInfo& picture, uint32_t place, uint32_t decoded) const;

    struct FirstTimed {
        uint32_t place = 0;
        uint32_t decoded = 0; ///< Pictures of the group decoded before it.
        int64_t presentationTime = 0;
    };
    std::optional<FirstTimed> m_firstTimed; ///< Of the current group.
    uint32_t m_groupPictures = 0;           ///< Of the current group so far.
    bool m_stampedInDecodeOrder = false;
};

} // namespace Zarvo::StreamParser
