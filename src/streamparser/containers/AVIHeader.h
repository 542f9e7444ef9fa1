#pragma once

#include "mediabase/Adts.h"
#include "streamparser/ParserFrameInfo.h"
#include "streamparser/containers/WaveFormat.h"

namespace Zarvo::StreamParser {

/// What the header list of an AVI file says about its last video and its last audio stream.
struct AviHeader {
    EncodeType videoCodec = EncodeType::Unknown;
    int32_t width = 0;
    int32_t height = 0;
    /// Of the pixels, from the display's aspect that the video properties ("vprp") state; 0 by 0 without them.
    int32_t pixelAspectWidth = 0;
    int32_t pixelAspectHeight = 0;
    int32_t frameRate = 0;
    int32_t frameDuration = 0; ///< In ticks of 90 kHz, where the rate is no whole number of frames a second.
    /// The video stream's clock, whose every tick is one chunk: an empty chunk is a frame left out. The pictures
    /// themselves may state a lower rate, which is then how long each lasts.
    uint32_t videoScale = 0;
    uint32_t videoRate = 0;
    /// What the video format holds behind its bitmap header: of MPEG-4, the layer headers, which its chunks may lack.
    Bytes videoHeaders;
    WaveFormat audio;
    std::optional<MediaBase::AacConfig> aacConfig;          ///< For AAC, whose chunks hold bare access units.
    std::optional<MediaBase::AacProgramConfig> aacSpeakers; ///< Where no channel configuration names them.
    bool openDml = false;                                   ///< The file may go on behind its "idx1".

    /// Sets the codec and the format. Audio of an unknown kind is taken for PCM at 8 kHz.
    void describeAudio(ParserFrameInfo& frame) const;

    /// In ticks of 90 kHz, when the video chunk of this place in the stream is decoded, counting the empty ones;
    /// nothing where the header states no rate.
    std::optional<int64_t> videoChunkTime(uint64_t place) const;
};

/// `list` begins with "LIST". Any thread may call it.
AviHeader parseAviHeader(ByteView list);

} // namespace Zarvo::StreamParser
