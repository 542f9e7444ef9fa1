#pragma once

#include "streamparser/Codes.h"

#include <cstdint>
#include <optional>

namespace Zarvo::StreamParser {

/// Tells the elementary video streams apart by the bytes that follow their start codes. One thread at a time.
class StartCodeCensus {
public:
    /// Counts the next 00 00 01 `code` of the stream.
    void add(uint8_t code);

    /// Unknown while no codec has enough evidence.
    StreamType verdict() const;

    /// Whether a codec's parameter sets or sequence header have been seen, so that its pictures may follow.
    bool seesParameterSets() const;

private:
    /// H.264 and SVAC show by an SPS followed by a PPS, and a few slices.
    struct SliceEvidence {
        bool parameterSets = false;
        uint64_t count = 0;

        void add(int previousType, int type, bool slice);
        bool suffices() const;
    };

    void addMpeg2(uint8_t previous, uint8_t code);
    void addH265(int type);

    std::optional<uint8_t> m_previous;
    uint64_t m_vopCount = 0;
    uint64_t m_mpeg2PairCount = 0;
    bool m_mpeg2SequenceSeen = false;
    SliceEvidence m_h264;
    SliceEvidence m_svac;
    bool m_h265Vps = false;
    bool m_h265Sps = false;
    bool m_h265Pps = false;
    bool m_h265AllSets = false;
};

} // namespace Zarvo::StreamParser
