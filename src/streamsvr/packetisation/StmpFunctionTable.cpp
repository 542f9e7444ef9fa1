/*
 * Holds one constant row of routines for each payload format and finds it by encode type. `cut`
 * serves sending; the other entries steer how `CRtp2Frame` builds frames and judges losses. A
 * search that finds no row gives null, which callers must check.
 */
#include "streamsvr/packetisation/StmpFunctionTable.h"

#include "streamsvr/packetisation/payload/Audio.h"
#include "streamsvr/packetisation/payload/Generic.h"
#include "streamsvr/packetisation/payload/H264.h"
#include "streamsvr/packetisation/payload/H265.h"
#include "streamsvr/packetisation/payload/Jpeg.h"
#include "streamsvr/packetisation/payload/Mpeg4.h"

#include <algorithm>

namespace Zarvo::StreamSvr {

namespace {

// For formats in which any payload may begin a frame, so that a frame starting after a gap is not
// held to be damaged.
constexpr bool always(ByteView /*payload*/)
{
    return true;
}

using enum EncodeType;

// Each row follows the field order of the struct, and a flag left out is false. With `always` and
// true, as for L16, a loss between two frames harms neither: the unmarked one before it is still
// delivered and the one after it counts as whole. A null `startsFrame`, as for application data,
// makes any frame that begins after a gap count as lossy.
constexpr auto kFormats = std::to_array<StmpFunctionTable>({
    {H264, zarvo_stmp_RtpCutH264, zarvo_stmp_RtpAssembleH264, zarvo_stmp_RtpStartsH264},
    {H264Svc, zarvo_stmp_RtpCutH264Svc, zarvo_stmp_RtpAssembleH264Svc, zarvo_stmp_RtpStartsH264},
    {H265, zarvo_stmp_RtpCutH265, zarvo_stmp_RtpAssembleH265, zarvo_stmp_RtpStartsH265},
    {Mpeg4, zarvo_stmp_RtpCutMpeg4, zarvo_stmp_RtpAssembleMpeg4, zarvo_stmp_RtpStartsMpeg4},
    {Jpeg, zarvo_stmp_RtpCutJpeg, zarvo_stmp_RtpAssembleJpeg, zarvo_stmp_RtpStartsJpeg},
    {Mpeg2Ts, zarvo_stmp_RtpCutTs, nullptr, nullptr},
    {AssistFrame, zarvo_stmp_RtaCutAssistFrame, zarvo_stmp_RtpAssembleAssistFrame, zarvo_stmp_RtpStartsAssistFrame},
    {ApplicationData, zarvo_stmp_RtpCutGeneric, zarvo_stmp_RtpAssembleData, nullptr},
    {ZvavVideo, zarvo_stmp_RtpCutGeneric, zarvo_stmp_RtpAssembleZvav, zarvo_stmp_RtpStartsZvav},
    {ZvavAudio, zarvo_stmp_RtpCutGeneric, zarvo_stmp_RtpAssembleZvav, zarvo_stmp_RtpStartsZvav},
    {OtherAudio, zarvo_stmp_RtpCutOtherAudio, zarvo_stmp_RtpAssembleGeneric, always, true},
    {L16, zarvo_stmp_RtpCutL16, zarvo_stmp_RtpAssembleGeneric, always, true},
    {MpegAudio, zarvo_stmp_RtpCutMpegAudio, zarvo_stmp_RtpAssembleMpegAudio, zarvo_stmp_RtpStartsMpegAudio, true},
    // A unit that lacks a fragment shows when the sizes are added up.
    {Aac, zarvo_stmp_RtpCutAac, zarvo_stmp_RtpAssembleAac, always, true},
    {Amr, zarvo_stmp_RtpCutAmr, zarvo_stmp_RtpAssembleAmr, always, true},
});

} // namespace

const StmpFunctionTable* StmpFunctionTable::find(EncodeType type)
{
    const auto* found = std::ranges::find(kFormats, type, &StmpFunctionTable::encodeType);
    return found == kFormats.end() ? nullptr : found;
}

} // namespace Zarvo::StreamSvr
