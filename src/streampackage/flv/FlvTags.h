// The parts of an FLV file. Any thread may call these.
#pragma once

#include "mediabase/ByteWriter.h"
#include "mediabase/Flv.h"

namespace Zarvo::StreamPackage {

using MediaBase::ByteWriter;
using MediaBase::FlvPacketType;
using MediaBase::FlvTagType;

/// One tag while it is being written: whatever goes to the writer during its life is its data.
class CFlvTag {
public:
    static constexpr size_t kMaxDataSize = 0xFFFFFF;

    CFlvTag(ByteWriter& out, FlvTagType type, uint32_t timeMs);
    ~CFlvTag();
    CFlvTag(const CFlvTag&) = delete;
    CFlvTag& operator=(const CFlvTag&) = delete;

private:
    ByteWriter& m_out;
    const size_t m_start;
};

struct FlvMetadata {
    double duration = 0;
    double width = 0;
    double height = 0;
    double frameRate = 0;
    double audioSampleRate = 0;
    double audioSampleSize = 0;
    double fileSize = 0;
    bool stereo = false;
    bool hasAudio = false;
};

/// The file header and the "onMetaData" tag. They always have the same size.
void writeFlvStart(ByteWriter& out, const FlvMetadata& metadata, bool announcesAudio);

// What the data of a video and of an audio tag begins with.
/// `compositionMs`: how much later than its tag's time a picture is shown.
void writeAvcTagHeader(ByteWriter& out, bool keyFrame, FlvPacketType type, int32_t compositionMs = 0);
void writePcmTagHeader(ByteWriter& out, uint32_t sampleRate, uint32_t bitsPerSample, bool stereo);

/// The four sample rates that we write, by their index in an audio tag.
inline constexpr uint32_t kFlvSampleRates[] = {5512, 11025, 22050, 44100};

} // namespace Zarvo::StreamPackage
