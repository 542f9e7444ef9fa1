#pragma once

#include "streamparser/containers/AssemblyBuffer.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"

#include <optional>

namespace Zarvo::StreamParser {

/// Joins the video payloads of a program stream into pictures. It can cut H.264, MPEG-4 and SVAC; other video leaves
/// only at a flush. One thread at a time.
class CPSVideoAssembler {
public:
    /// The pictures' bytes are stored in `copies`.
    explicit CPSVideoAssembler(ParserFrameCopyList& copies) : m_copies(copies) {}

    /// Gives the picture that ends before `payload`. With an Unknown `codec` the data decides.
    std::optional<ParserFrameInfo> input(ByteView payload, EncodeType codec);

    /// Gives whatever has been gathered.
    std::optional<ParserFrameInfo> flush();

private:
    ParserFrameInfo describePicture(size_t from = 0);
    std::optional<ParserFrameInfo> finish(ParserFrameInfo frame);

    ParserFrameCopyList& m_copies;
    std::unique_ptr<CESParser> m_codec;
    AssemblyBuffer m_picture;
    size_t m_waitingBytes = 0; ///< The part of m_picture whose fields wait for a partner. It is not read again.
    int32_t m_fields = 0;      ///< Their picture structures, or-ed.
    CFrameHelper m_helper;
};

} // namespace Zarvo::StreamParser
