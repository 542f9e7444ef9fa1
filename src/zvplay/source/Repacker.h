#pragma once

#include "streamconvertor/formats/PixelShape.h"
#include "streampackage/StreamPackage.h"
#include "streamparser/ParserFrameInfo.h"

#include <deque>
#include <memory>
#include <optional>

namespace Zarvo::Play {

/// Whether the frames of such a stream carry times in milliseconds. In others the pictures are timed by their frame
/// rate, and the sound follows them as it came.
bool countsMilliseconds(StreamParser::StreamType type);

/// Packs the frames of a stream other than ZVAV into ZVAV frames, which a recording takes in whatever the stream was,
/// and which keep sound and pictures apart. Muxers send sound ahead of the pictures of its time; here the sound waits
/// until a picture of its time has come, so that a recording that begins at a key picture keeps the sound that goes
/// with it. One thread at a time.
class Repacker {
public:
    /// What follows in the stream once this frame has come: empty while it waits, and for a picture before the first
    /// key picture.
    Bytes repack(const StreamParser::ParserFrameInfo& record);

    /// The sound that still waits, at the stream's end.
    Bytes rest();

private:
    struct Sound {
        int32_t time = 0;
        Bytes frame;
    };

    /// Into the end of `out`; nothing where the packer refuses the frame.
    void pack(const StreamParser::ParserFrameInfo& record, Bytes& out);
    /// The waiting sound from before `time`, oldest first, into the end of `out`.
    void release(int32_t time, Bytes& out);

    StreamPackage::PackagePtr m_packer;
    std::unique_ptr<Bytes> m_packed; ///< Where the packer leaves a frame; it stays in place when we move.
    std::deque<Sound> m_waiting;
    std::optional<int32_t> m_latest; ///< The latest time that a picture has shown so far.
    /// ZVAV frames have no place for the pixels' shape that the stream's container alone states.
    StreamConvertor::CPixelShapeInHeaders m_pixelShape;
};

} // namespace Zarvo::Play
