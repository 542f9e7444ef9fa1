#pragma once

#include "mediabase/Adts.h"
#include "mediabase/ByteReader.h"
#include "streamparser/core/FormatParser.h"
#include "streamparser/core/FrameHelper.h"
#include "streamparser/core/ParserFrameCopyList.h"
#include "streamparser/elementary/ESParser.h"

#include <map>

namespace Zarvo::StreamParser {

/// Parses fragmented MP4, as HLS and DASH segments carry it: the movie box names the tracks and their codecs, and each
/// movie fragment with the media data after it gives the samples and their times. H.264 and H.265 leave in Annex B
/// form, with the parameter sets before each key frame, and AAC as ADTS. The samples of an MP4 that is not
/// fragmented are not read. One thread at a time.
class CFragmentedMp4Stream final : public IStreamAnalzyer {
public:
    Result parse(CLogicData& window, IFrameCallBack& sink) override;
    StreamType getStreamType() const override { return StreamType::Mp4; }
    EncodeType declaredAudio() const override;

    struct Track {
        bool isVideo = false;
        uint32_t timescale = 0;
        EncodeType codec = EncodeType::Unknown;
        size_t lengthSize = 4; ///< Of each unit's length in a sample of H.264 or H.265.
        Bytes parameterSets;   ///< In Annex B form.
        std::optional<MediaBase::AacConfig> aacConfig;
        std::optional<MediaBase::AacProgramConfig> aacSpeakers; ///< Where no channel configuration names them.
        int32_t sampleRate = 0;
        int32_t channels = 0;
        /// Where the edit list starts the presentation, in the track's ticks, and the empty time before it in 90 kHz.
        int64_t mediaStart = 0;
        int64_t emptyLead = 0;
        uint32_t defaultDuration = 0;
        uint32_t defaultSize = 0;
        uint32_t defaultFlags = 0;
        uint64_t nextDecodeTime = 0;
    };

private:
    using ByteReader = MediaBase::ByteReader;

    struct Sample;

    void readMovie(ByteReader in);
    void readTrack(ByteReader in, uint32_t movieTimescale);
    /// Reads a movie fragment that starts `unit` and delivers its samples, which lie in the rest of `unit`.
    void readFragment(ByteView unit, uint64_t unitPosition, IFrameCallBack& sink);
    void deliver(const Sample& sample, Track& track, ByteView data, IFrameCallBack& sink);

    std::map<uint32_t, Track> m_tracks;
    std::map<uint32_t, std::unique_ptr<CESParser>> m_codecs;
    uint64_t m_skipping = 0; ///< Of a box too long to hold, or of media data that no fragment describes.
    CFrameHelper m_helper;
    ParserFrameCopyList m_copies;
};

} // namespace Zarvo::StreamParser
