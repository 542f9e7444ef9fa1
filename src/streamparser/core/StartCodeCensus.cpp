/*
 * Weighs each start code as evidence for several codecs at once, since the same byte can be a
 * valid unit type in more than one. `add` pairs the code with its predecessor and updates separate
 * tallies, which grow or latch, except for the current run of H.265 parameter sets. `verdict` asks
 * them in a fixed order, so the first codec with enough evidence wins.
 */
#include "streamparser/core/StartCodeCensus.h"

#include "mediabase/H264Headers.h"
#include "mediabase/H265Headers.h"
#include "mediabase/Mpeg2Headers.h"
#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"

#include <algorithm>
#include <utility>

namespace Zarvo::StreamParser {

using namespace MediaBase;

namespace {

constexpr uint64_t kVopsNeeded = 3;
constexpr uint64_t kMpeg2PairsNeeded = 10;
constexpr uint64_t kUnitsNeeded = 6;

// No pair begins with an extension: sequence header, extension, group, picture, extension, first
// slice makes five steps but counts three.
constexpr std::pair<uint8_t, uint8_t> kMpeg2Pairs[] = {
    {Mpeg2Code::kSequenceHeader, Mpeg2Code::kExtension}, {Mpeg2Code::kSequenceHeader, Mpeg2Code::kGroup},
    {Mpeg2Code::kGroup, Mpeg2Code::kExtension},          {Mpeg2Code::kGroup, Mpeg2Code::kPicture},
    {Mpeg2Code::kPicture, Mpeg2Code::kExtension},        {Mpeg2Code::kPicture, Mpeg2Code::kFirstSlice},
};

} // namespace

void StartCodeCensus::add(uint8_t code)
{
    // As a predecessor this is nothing to any codec.
    constexpr uint8_t kNone = 0xFF;
    const uint8_t previous = std::exchange(m_previous, code).value_or(kNone);

    m_vopCount += code == Mpeg4Code::kVop;
    addMpeg2(previous, code);
    m_h264.add(h264NalType(previous), h264NalType(code), H264Nal::isSlice(h264NalType(code)));
    m_svac.add(svacNalType(previous), svacNalType(code), SvacNal::isSlice(svacNalType(code)));
    addH265(h265NalType(code));
}

void StartCodeCensus::addMpeg2(uint8_t previous, uint8_t code)
{
    if (std::ranges::find(kMpeg2Pairs, std::pair(previous, code)) == std::end(kMpeg2Pairs))
        return;
    ++m_mpeg2PairCount;
    // Stays set; from then on `verdict` can name only MPEG-4 or MPEG-2.
    m_mpeg2SequenceSeen |= previous == Mpeg2Code::kSequenceHeader;
}

// The three sets must come in an unbroken run, in any order and with repeats allowed; any other
// type starts it over. A completed run stays on record in `m_h265AllSets`.
void StartCodeCensus::addH265(int type)
{
    if (type == H265Nal::kVps)
        m_h265Vps = true;
    else if (type == H265Nal::kSps)
        m_h265Sps = true;
    else if (type == H265Nal::kPps)
        m_h265Pps = true;
    else
        m_h265Vps = m_h265Sps = m_h265Pps = false;
    m_h265AllSets |= m_h265Vps && m_h265Sps && m_h265Pps;
}

StreamType StartCodeCensus::verdict() const
{
    if (m_vopCount >= kVopsNeeded)
        return StreamType::RawMpeg4;
    if (m_mpeg2PairCount >= kMpeg2PairsNeeded)
        return StreamType::RawMpeg2;
    // MPEG-2 numbers its slices 1, 2, 3 and so on, which reads as every NAL type in turn.
    if (m_mpeg2SequenceSeen)
        return StreamType::Unknown;
    if (m_h264.suffices())
        return StreamType::RawH264;
    if (m_h265AllSets)
        return StreamType::RawH265;
    return m_svac.suffices() ? StreamType::RawSvac : StreamType::Unknown;
}

bool StartCodeCensus::seesParameterSets() const
{
    // A single VOP suffices here, where `verdict` needs three.
    return m_h264.parameterSets || m_svac.parameterSets || m_h265AllSets || m_mpeg2SequenceSeen || m_vopCount > 0;
}

void StartCodeCensus::SliceEvidence::add(int previousType, int type, bool slice)
{
    static_assert(H264Nal::kSps == SvacNal::kSps && H264Nal::kPps == SvacNal::kPps);
    const bool pair = previousType == H264Nal::kSps && type == H264Nal::kPps;
    parameterSets |= pair;
    // Slices that come before the parameter sets count too. One pair and five slices reach the six
    // needed.
    count += pair || slice;
}

bool StartCodeCensus::SliceEvidence::suffices() const
{
    return parameterSets && count >= kUnitsNeeded;
}

} // namespace Zarvo::StreamParser
