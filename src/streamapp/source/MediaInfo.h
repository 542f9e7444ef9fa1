// What a stream source knows about its media. Plain values.
#pragma once

#include "mediabase/Bytes.h"

namespace Zarvo::StreamApp {

/// The tracks of a source's SDP, which are also the media indexes of its frames.
enum Track : int {
    kTrackVideo = 0,
    kTrackAudio = 1, ///< Audio channel 0; channel 1 has the next track.
    kTrackAssist = 3,
    kTrackMetadata = 4,
    kTrackBackAudio = 5,
};

constexpr int kAudioTrackCount = 2;

/// The codecs that can be described. A frame may name any other.
enum class ZVAVVideoCodec { Unknown = 0, Mpeg4 = 1, H264 = 2, Jpeg = 5, Svac = 11, H265 = 12 };

enum class ZVAVAudioCodec {
    Unknown = 0,
    G711 = 7,
    G729 = 8,
    Adpcm = 9,
    G711U = 10,
    G721 = 11,
    Pcm8Vwis = 12,
    MsAdpcm = 13,
    G711A = 14,
    AmrNb = 15,
    Pcm16 = 16,
    G7231 = 25,
    Aac = 26,
    G726At40 = 27,
    G726At32 = 28,
    G726At24 = 29,
    G726At16 = 30,
    Mp2 = 31,
    Mp3 = 33,
    G7221 = 34,
};

struct VideoFormat {
    int width = 0;
    int height = 0;
    int codecParam = 0;
    ZVAVVideoCodec videoCodec = ZVAVVideoCodec::Unknown;
    unsigned frameRate = 0;
    bool svcFlag = false;
    bool layeredFlag = false;
};

/// A codec's parameter sets, without start codes; for MPEG-4 the headers from the VOS start code on.
struct KeyInfo {
    Bytes sps;
    Bytes pps;
    Bytes vps;
    Bytes vos;
};

struct VideoMediaInfo : VideoFormat {
    bool videoReady = false;
    KeyInfo keyInfo;
};

struct AudioChannelInfo {
    int index = -1; ///< The audio channel's number, or -1 for none.
    bool enable = false;
    ZVAVAudioCodec codec = ZVAVAudioCodec::Unknown;
    int sampleRate = 0;
    int channels = 0;
};

struct AudioMediaInfo {
    static constexpr int kMaxEntries = 5;

    bool audioReady = false;
    std::vector<AudioChannelInfo> entries;
};

} // namespace Zarvo::StreamApp
