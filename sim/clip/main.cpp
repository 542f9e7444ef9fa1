// zv-clip: makes the recording that a camera would store or upload, for zv-cloud to serve.

#include "CommandLine.h"
#include "camera/Clip.h"
#include "infra/File.h"
#include "infra/Md5.h"
#include "mediabase/AesEcb.h"
#include "mediabase/Checksums.h"
#include "playercomponent/decrypt/AesKey.h"

#include <ctime>
#include <iostream>
#include <map>

using namespace Zarvo;
using namespace Zarvo::MediaBase;

namespace {

/// Frames by their milliseconds from the start.
using Timeline = std::multimap<uint64_t, Sim::ClipFrame>;

void addTrack(Timeline& timeline, Sim::Clip track)
{
    uint64_t ticks = 0;
    for (Sim::ClipFrame& frame : track.frames) {
        // Worked out from the running total instead of adding up rounded steps, so rounding errors
        // don't pile up: at 48000 ticks a second, frames of 1024 ticks land at 0, 21, 42 and 64
        // ms.
        const uint64_t ms = ticks * 1000 / track.ticksPerSecond;
        ticks += frame.ticks;
        // Equal keys keep their order of insertion, so the track added first comes first within a
        // millisecond. The frame's ticks are read above, before it is moved from.
        timeline.emplace(ms, std::move(frame));
    }
}

/// The record by which a reader tells a wrong key.
void writeKeyCheck(ByteWriter& out, const std::string& key)
{
    constexpr uint8_t kTag = 0xB3;
    // Fixed by hand, so it must change with the length of the salt.
    constexpr uint8_t kSize = 8;
    constexpr const char* kSalt = "zv";
    std::string digest = Utils::md5Hex(key);
    std::ranges::transform(digest, digest.begin(), ::toupper);
    // The checksum covers the digest as upper-case hex text, then the magic, then the salt.
    // Lower-case digits or another order would give another value.
    const uint32_t check = crc32(asBytes(digest + std::string(kZVAVMagic) + kSalt));
    out.u8(kTag);
    out.u8(kSize);
    // The salt stands between the halves of the checksum: 0x11223344 is written as 0x3344, the
    // salt, then 0x1122.
    out.le16(static_cast<uint16_t>(check));
    out.text(kSalt);
    out.le16(static_cast<uint16_t>(check >> 16));
}

// Encrypts the body in place and describes that in the frame's extensions, so it must run before
// the frame is written.
void encrypt(Sim::ClipFrame& frame, const std::string& deviceId)
{
    const std::string key = QMCommon::deriveAesKey(deviceId);
    AesEcb aes;
    if (!aes.setKey(asBytes(key)) || !aes.encrypt(frame.body, frame.body))
        throw std::runtime_error("cannot encrypt");

    // Built apart and then appended, so extensions that the frame already has stay in front.
    Bytes records;
    ByteWriter out(records);
    out.u8(static_cast<uint8_t>(ZVAVTag::EncryptedRegion));
    out.fill(3); // AES, from the body's first byte
    out.le32(AesEcb::wholeBlocks(frame.body.size()));
    writeKeyCheck(out, key);
    append(frame.extensions, records);
}

Bytes recordingOf(Timeline timeline, std::time_t start, const std::string& deviceId)
{
    Bytes recording;
    ByteWriter out(recording);
    // Pictures and sounds are numbered apart: a picture, a sound and a picture get 0, 0 and 1.
    uint32_t pictures = 0;
    uint32_t sounds = 0;
    for (auto& [ms, frame] : timeline) {
        // Other frames stay plain, and without a device id all of them do.
        if (frame.type == ZVAVFrameType::IFrame && !deviceId.empty())
            encrypt(frame, deviceId);
        // The date has whole seconds and the timestamp keeps the low 16 bits of the milliseconds.
        // A frame at 70000 ms is dated start + 70 and stamped 4464, so a reader has to unroll the
        // timestamps.
        writeZVAVFrame(out,
                       {.type = frame.type,
                        .sequence = frame.type == ZVAVFrameType::Audio ? sounds++ : pictures++,
                        .dateTime = ZVAVDateTime::local(start + static_cast<std::time_t>(ms / 1000)).pack(),
                        .timestamp = static_cast<uint16_t>(ms)},
                       frame.extensions, frame.body);
    }
    return recording;
}

} // namespace

int main(int argc, char** argv)
try {
    std::string video;
    std::string audio;
    std::string deviceId;
    std::string output;
    std::time_t start = std::time(nullptr);

    CLI::App app("Wraps video and sound into a ZVAV recording, as a camera would.");
    Programs::prepare(app, "zv-clip");
    app.add_option("--video", video, "H.264 or H.265 in Annex B, at 25 frames a second")->required();
    app.add_option("--audio", audio, "G.711 A-law at 8000 Hz, or AAC in ADTS");
    app.add_option("--device", deviceId, "Encrypts the key frames as the device with this id does");
    app.add_option("--start", start, "The first picture's time in seconds since 1970, if not now");
    app.add_option("OUT", output, "The file to write")->required();
    // A negative status means go on; any other ends the program here with that status.
    if (const int status = Programs::parse(app, argc, argv); status >= 0)
        return status;

    Timeline timeline;
    addTrack(timeline, Sim::cutVideo(Sim::loadFile(video)));
    if (!audio.empty())
        addTrack(timeline, Sim::cutAudio(Sim::loadFile(audio)));
    const Bytes recording = recordingOf(std::move(timeline), start, deviceId);
    if (!Infra::writeFile(output, recording))
        throw std::runtime_error("cannot write " + output);
    return 0;
} catch (const std::exception& error) {
    std::cerr << "zv-clip: " << error.what() << '\n';
    return Programs::kFailed;
}
