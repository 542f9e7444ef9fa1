#pragma once

#include "mediabase/H264Headers.h"
#include "mediabase/H265Headers.h"
#include "mediabase/Mpeg2Headers.h"
#include "mediabase/Mpeg4Headers.h"
#include "streamparser/ParserFrameInfo.h"

#include <optional>

namespace Zarvo::StreamParser {

/// Times the pictures of bare H.264, H.265, MPEG-2 and MPEG-4 streams and of AVI files, which carry no presentation
/// times, where the stream reorders them: each picture is decoded one frame after the one before (in AVI, at the time
/// of its chunk), and shown in the order of its picture order count (of MPEG-2, its temporal reference in its group; of
/// MPEG-4, the time of its VOP), as late as the pictures that the stream says a decoder holds back. Pictures of streams
/// that show them in the order decoded are shown when AVI decodes them, and those of bare streams stay untimed. One
/// thread at a time.
///
/// A reordered picture is shown when a decoder that holds so many pictures back has decoded the picture as many places
/// after it in the order shown. Where AVI leaves frames out, that picture's chunk is not known before it comes: the
/// picture is then timed as though no frame were left out before it, and `time` tells which picture it waits for.
class CPictureOrder {
public:
    /// Of the next record that the parser gives. Where its presentation time is the decode time of a picture still to
    /// come, that picture's place in the order decoded.
    std::optional<int64_t> time(ParserFrameInfo& frame);

    /// Of a picture of a stream that brings its pictures a frame apart in the order decoded, but stamps them with the
    /// times of that order, as a camera's frames do: where the stream reorders them, the decode and presentation times
    /// of its place in either order. Untouched where it does not, or where that cannot be told yet.
    void timeDecodeOrdered(ParserFrameInfo& picture)
    {
        if (picture.frameType == FrameType::Video && picture.presentationTime < 0 && picture.decodeTime < 0)
            timeByOrder(picture);
    }

    /// The place in the order decoded and the decode time of the latest picture timed by its order; nothing before it.
    struct Decoded {
        int64_t place = 0;
        int64_t decodeTime = 0;
        /// False where the stream turned out not to reorder its pictures: those that waited are shown when decoded.
        bool reordered = true;
    };
    std::optional<Decoded> latest() const { return m_latest; }
    /// Whether the pictures that wait do so only to learn from the next one whether the stream reorders: where none
    /// comes, they are shown when decoded.
    bool reorderingUntold() const { return m_reorderingUntold; }
    /// Of an MPEG-2 sequence that may hold a picture back: whether its pictures so far showed any other than in the
    /// order decoded; nothing before they could tell.
    std::optional<bool> reorders() const { return m_mpeg2Reorders; }
    /// The pictures to come are timed as a look at them ahead told `reorders`: where the stream does not reorder them,
    /// its first is shown when decoded rather than waiting for the next to tell.
    void foretell(std::optional<bool> reorders)
    {
        if (!m_mpeg2Reorders)
            m_mpeg2Reorders = reorders;
    }

    /// Of the first slice of `picture`, with the parameter sets that come before it, counted on from the pictures
    /// given before; nothing where it cannot be told.
    std::optional<int64_t> pictureOrderCount(ByteView picture, EncodeType codec);
    /// The picture just counted starts the count anew.
    bool restarts() const { return m_restarts; }

private:
    /// False where the stream does not reorder its pictures, or where it cannot be told yet.
    bool timeByOrder(ParserFrameInfo& frame);

    std::optional<int64_t> h264Count(const MediaBase::H264SliceHeader& slice);
    std::optional<int64_t> h265Count(const MediaBase::HevcPictureOrder& order);
    std::optional<int64_t> mpeg2Count(ByteView picture);
    std::optional<int64_t> mpeg4Count(ByteView picture);
    int reorderFrames(EncodeType codec) const;

    enum class Timing { Unknown, ByOrder, Untimed };
    Timing m_timing = Timing::Unknown;

    MediaBase::H264Sps m_h264Sps;
    MediaBase::HevcSpsInfo m_h265Sps;
    MediaBase::HevcPpsInfo m_h265Pps;
    bool m_haveSps = false; ///< Or MPEG-2's sequence header.
    bool m_mpeg2LowDelay = false;
    /// Whether an MPEG-2 sequence that may hold a picture back (low_delay 0) shows any other than in the order decoded:
    /// it may as well have no B pictures. Told by its second picture; till then its first waits.
    std::optional<bool> m_mpeg2Reorders;
    bool m_reorderingUntold = false;
    MediaBase::Mpeg4Vol m_mpeg4Layer;
    uint64_t m_mpeg4Seconds = 0;         ///< Of the latest reference VOP.
    uint64_t m_mpeg4PreviousSeconds = 0; ///< Of the one before it, from which B VOPs count.

    // The picture order count of the last picture that later ones count from.
    int64_t m_previousMsb = 0;
    int64_t m_previousLsb = 0;
    bool m_restarts = false; ///< The picture just read starts the count anew.

    int64_t m_decoded = 0;    ///< Pictures decoded so far.
    int64_t m_firstSlot = 0;  ///< Where the pictures since the count last restarted begin, in frames.
    int64_t m_firstCount = 0; ///< The count of the picture that restarted it.
    int64_t m_countStep = 0;  ///< By how much the count steps from one picture shown to the next.
    std::optional<Decoded> m_latest;
    std::optional<int64_t> m_awaited; ///< Of the picture just timed.
};

} // namespace Zarvo::StreamParser
