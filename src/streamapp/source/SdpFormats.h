// How codecs are named and described in an SDP. Any thread may call these.
#pragma once

#include "streamapp/source/MediaInfo.h"

#include <optional>
#include <string>

namespace Zarvo::StreamApp {

struct AudioPayload {
    int payloadType = 0;
    const char* name = nullptr;
    int clockRate = 0; ///< 0 where the clock runs at the sampling rate.
};

/// "name/clock" or "name/clock/channels" of an rtpmap, for sound of this rate and this many channels. The frames of
/// MPEG audio and AAC say how many channels they have; for other sound a count above one is stated here.
std::string describeAudioEncoding(const AudioPayload& payload, int sampleRate, int channels);

/// Where the rate has no payload type of its own, the codec's usual one. Nothing for an unknown codec.
std::optional<AudioPayload> get_audio_playload(ZVAVAudioCodec codec, int sampleRate);

/// For a name of the device's configuration, such as "G.711A". Callers that must go on take `ZVAVAudioCodec::G711`.
std::optional<ZVAVAudioCodec> getAudioEncodeType(std::string_view name);

/// AMR goes in its octet-aligned payload.
std::string makeAmrFmtp(int payloadType);

/// The AudioSpecificConfig of AAC-LC in hex. A rate that AAC or ZVAV lacks is described as 8000 Hz.
std::string makeAacConfig(int sampleRate, int channels);

// The values of "fmtp". Nothing for parameter sets that are too short or too long. SVAC is described like H.264.
std::optional<std::string> makeH264Fmtp(const KeyInfo& keyInfo);
std::optional<std::string> makeH265Fmtp(const KeyInfo& keyInfo);
std::optional<std::string> makeMpeg4Fmtp(const KeyInfo& keyInfo);

} // namespace Zarvo::StreamApp
