#pragma once

#include "streamparser/containers/AssemblyBuffer.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"

#include <optional>
#include <vector>

namespace Zarvo::StreamParser {

/// Joins the video payloads of a program stream and cuts them into pictures where the next one begins, wherever a
/// packet ends. It can cut H.264, H.265, MPEG-2, MPEG-4 and SVAC; other video leaves only at a flush. A picture takes
/// the times of the packet in which it begins, unless an earlier picture began there too. One thread at a time.
class CPSVideoAssembler {
public:
    /// In ticks of 90 kHz; -1 where the packet has none.
    struct Times {
        int64_t presentation = -1;
        int64_t decode = -1;
    };

    /// The pictures' bytes are stored in `copies`.
    explicit CPSVideoAssembler(ParserFrameCopyList& copies) : m_copies(copies) {}

    /// Gives the pictures that end in `payload`, whose packet has `times`. With an Unknown `codec` the data decides.
    std::vector<ParserFrameInfo> input(ByteView payload, EncodeType codec, const Times& times);

    /// Gives whatever has been gathered.
    std::vector<ParserFrameInfo> flush();

private:
    /// The times of a packet, and where its payload lies in m_picture.
    struct Packet {
        size_t begin = 0;
        size_t end = 0;
        Times times;
        bool taken = false; ///< By a picture that began in it.
    };

    /// Cuts what lies before the units that begin pictures. The last unit waits for the next, unless `ending`.
    void cut(bool ending, std::vector<ParserFrameInfo>& pictures);
    ParserFrameInfo describePicture(size_t from, size_t to);
    std::optional<ParserFrameInfo> finish(ParserFrameInfo frame, size_t size);
    Times timesOfFirst();

    ParserFrameCopyList& m_copies;
    std::unique_ptr<CESParser> m_codec;
    bool m_guessing = false; ///< Nothing so far has told the codec.
    AssemblyBuffer m_picture;
    std::vector<Packet> m_packets;
    size_t m_searchFrom = 0;   ///< Where the unit that has not been read begins.
    bool m_holdsData = false;  ///< Whether the picture under way has its coded data.
    size_t m_waitingBytes = 0; ///< The part of m_picture whose fields wait for a partner.
    int32_t m_fields = 0;      ///< Their picture structures, or-ed.
    CFrameHelper m_helper;
};

} // namespace Zarvo::StreamParser
