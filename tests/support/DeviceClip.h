#pragma once

#include "support/Files.h"
#include "support/Process.h"
#include "support/ZvavClip.h"

/// What a device encrypts under its id, worked out by openssl.
namespace Zarvo::Test {

inline const std::string kDeviceKey = "7A0B9C1PAZ55E21";

inline std::string aesKeyOf(const std::string& deviceKey)
{
    const auto md5 = [](const std::string& text) {
        return outputOf("sh -c \"printf %s '" + text + "' | openssl md5 -r\"").substr(0, 32);
    };
    return outputOf("sh -c \"printf %s " + md5("KR:" + md5(deviceKey)) + " | openssl base64\"").substr(0, 16);
}

/// `direction` is "-e" or "-d".
inline Bytes deviceAes(const std::string& direction, ByteView blocks)
{
    const TempDir folder;
    const std::string hexKey = "$(printf %s " + aesKeyOf(kDeviceKey) + " | od -An -tx1 | tr -d ' ')";
    return copyOf(asBytes(outputOf("openssl enc -aes-128-ecb -nopad -K " + hexKey + " " + direction + " -in " +
                                   folder.write("in", blocks))));
}

/// 25 pictures a second, and a key picture every second.
inline ClipOptions clipOf(int seconds, const std::string& deviceKey = {})
{
    ClipOptions clip;
    clip.video.frames = 25 * seconds;
    if (!deviceKey.empty())
        clip.key = copyOf(asBytes(aesKeyOf(deviceKey)));
    return clip;
}

/// Two seconds of H.264 with their sound, then four of H.265, which an MP4 of ours cannot carry.
inline Bytes turningToH265()
{
    ClipOptions h264 = clipOf(2);
    h264.alaw = readFile(toneFixture("alaw"));
    ClipOptions h265 = clipOf(4);
    h265.video.codec = VideoCodec::H265;
    h265.alaw = readFile(toneFixture("alaw", 8000, 4));
    h265.start.second = 2;
    return joined({joined(zvavFrames(h264)), joined(zvavFrames(h265))});
}

} // namespace Zarvo::Test
