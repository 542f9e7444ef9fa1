/*
 * Cuts video into pictures by the headers of its NAL units, and audio into short frames, and gives
 * the frames the records that describe their format. Video is read twice, first to detect the
 * codec and then to cut. `PictureCutter` collects units in a pending picture until one arrives
 * that belongs to the next, and it drops pictures that precede the first key frame. Audio is cut
 * as ADTS if its start looks like that, and otherwise as raw A-law.
 */
#include "camera/Clip.h"

#include "infra/File.h"
#include "mediabase/Adts.h"
#include "mediabase/H264Headers.h"
#include "mediabase/H265Headers.h"
#include "mediabase/NalUnits.h"
#include "streamapp/source/MediaInfo.h"

#include <map>
#include <stdexcept>
#include <utility>

namespace Zarvo::Sim {
namespace {

using namespace MediaBase;
using StreamApp::ZVAVAudioCodec;
using StreamApp::ZVAVVideoCodec;

constexpr int kAlawRate = 8000;
constexpr uint8_t kFirstSliceBit = 0x80;

/// What a NAL unit means for the cutting, in either codec.
struct Unit {
    int type = 0;
    bool slice = false;
    bool key = false;
    bool parameterSet = false;
    bool opensPicture = false; ///< If the picture before it has a slice already.
};

// An H.264 slice header begins with first_mb_in_slice, whose Exp-Golomb code for 0 is a single 1
// bit; an H.265 one begins with first_slice_segment_in_pic_flag. In both, a set top bit right
// after the NAL header marks a picture's first slice: 0x88 does, 0x40 does not.
bool isFirstSlice(ByteView nal, size_t headerSize)
{
    return nal.size() > headerSize && (nal[headerSize] & kFirstSliceBit) != 0;
}

// The unit must not be empty, since its first byte is read unchecked.
Unit classifyH264(ByteView nal)
{
    const int type = h264NalType(nal.front());
    const bool slice = H264Nal::isSlice(type);
    // Besides a first slice, the types from SEI to access unit delimiter (6 to 9) open a picture,
    // as they stand before the slices they belong to.
    return {type, slice, type == H264Nal::kIdrSlice, type == H264Nal::kSps || type == H264Nal::kPps,
            slice ? isFirstSlice(nal, 1) : type >= H264Nal::kSei && type <= H264Nal::kAccessUnitDelimiter};
}

Unit classifyH265(ByteView nal)
{
    const int type = h265NalType(nal.front());
    const bool slice = H265Nal::isSlice(type);
    // Slices of all random access types count as key here, not just IDR. A suffix SEI opens
    // nothing, because it follows the slices of its own picture.
    return {type, slice, slice && type >= H265Nal::kFirstRandomAccessSlice, H265Nal::isParameterSet(type),
            slice ? isFirstSlice(nal, 2)
                  : (type >= H265Nal::kVps && type <= H265Nal::kAccessUnitDelimiter) || type == H265Nal::kPrefixSei};
}

/// The codec of the first unit that reads as an SPS.
ZVAVVideoCodec detectCodec(ByteView file)
{
    NalReader reader(file);
    while (const auto nal = reader.next()) {
        // The type is just a few bits of the first byte, whose meaning differs between the codecs,
        // so the unit must also parse as an SPS before it decides.
        if (h264NalType(nal->front()) == H264Nal::kSps && parseH264Sps(*nal))
            return ZVAVVideoCodec::H264;
        if (h265NalType(nal->front()) == H265Nal::kSps && parseH265Sps(*nal))
            return ZVAVVideoCodec::H265;
    }
    throw std::runtime_error("the video is neither H.264 nor H.265 in Annex B");
}

/// Gathers NAL units into pictures.
class PictureCutter {
public:
    explicit PictureCutter(ZVAVVideoCodec codec) : m_codec(codec) {}

    void add(ByteView nal)
    {
        const Unit unit = isH264() ? classifyH264(nal) : classifyH265(nal);
        // The old picture has to be closed before a new parameter set is stored below, or
        // `formatRecords` would describe it with the next picture's SPS. Without a slice it stays
        // open: in SPS, PPS, IDR, P the first three units form one picture, and the P slice ends
        // it.
        if (unit.opensPicture && m_picture.hasSlice)
            endPicture();
        if (unit.parameterSet)
            m_parameterSets[unit.type] = nal;
        m_picture.hasParameterSets |= unit.parameterSet;
        // A key picture without sets of its own gets the remembered ones ahead of its first slice.
        // The exchange sets the flag, so further slices of that picture do not add them again. The
        // map's order by type puts SPS 7 before PPS 8, and VPS 32 before SPS 33 and PPS 34.
        if (unit.key && !std::exchange(m_picture.hasParameterSets, true)) {
            for (const auto& [type, set] : m_parameterSets)
                write(set);
        }
        m_picture.hasSlice |= unit.slice;
        m_picture.key |= unit.key;
        write(nal);
    }

    Clip finish()
    {
        // No later unit closes the last picture, so it is closed here. Trailing units without a
        // slice are dropped.
        if (m_picture.hasSlice)
            endPicture();
        if (m_clip.frames.empty())
            throw std::runtime_error("the video has no key frame");
        // This empties the cutter, so it is good for one clip.
        return std::move(m_clip);
    }

private:
    struct Picture {
        Bytes body;
        bool hasSlice = false;
        bool hasParameterSets = false;
        bool key = false;
    };

    bool isH264() const { return m_codec == ZVAVVideoCodec::H264; }

    void write(ByteView nal)
    {
        append(m_picture.body, kLongStartCode);
        append(m_picture.body, nal);
    }

    void endPicture()
    {
        // The exchange also resets the flags for the next picture.
        Picture picture = std::exchange(m_picture, {});
        if (picture.key)
            m_clip.frames.push_back({ZVAVFrameType::IFrame, formatRecords(), std::move(picture.body)});
        else if (!m_clip.frames.empty())
            m_clip.frames.push_back({ZVAVFrameType::PFrame, {}, std::move(picture.body)});
    }

    Bytes formatRecords()
    {
        Bytes records;
        ByteWriter out(records);
        const auto writeSize = [&](const auto& sps) {
            if (!sps)
                throw std::runtime_error("the video has a key frame without a valid SPS");
            writeZVAVPictureSize(out, sps->width, sps->height);
        };
        if (isH264())
            writeSize(parseH264Sps(m_parameterSets[H264Nal::kSps]));
        else
            writeSize(parseH265Sps(m_parameterSets[H265Nal::kSps]));
        writeZVAVVideoFormat(out, static_cast<uint8_t>(m_codec), kFrameRate);
        return records;
    }

    const ZVAVVideoCodec m_codec;
    // These are views, so the file's bytes must stay in place until the cutting is done.
    std::map<int, ByteView> m_parameterSets; ///< The latest of each type.
    Picture m_picture;
    Clip m_clip;
};

// The clip's rate must be set before the call. Audio ticks are samples: 1024 of them at 48000 Hz
// last about 21 ms.
void addAudioFrame(Clip& clip, ZVAVAudioCodec codec, uint8_t channels, ByteView body, int samples)
{
    const auto rateIndex = zvavSampleRateIndex(clip.ticksPerSecond);
    if (!rateIndex)
        throw std::runtime_error("ZVAV frames cannot carry audio at " + std::to_string(clip.ticksPerSecond) + " Hz");
    Bytes records;
    ByteWriter out(records);
    writeZVAVAudioFormat(out, channels, static_cast<uint8_t>(codec), *rateIndex);
    clip.frames.push_back({ZVAVFrameType::Audio, std::move(records), copyOf(body), samples});
}

/// A-law can look like one ADTS header, but hardly like two in a row.
bool isAdts(ByteView file)
{
    const auto first = parseAdtsHeader(file);
    return first && first->frameSize <= file.size() &&
           (first->frameSize == file.size() || parseAdtsHeader(file.subspan(first->frameSize)));
}

Clip cutAdts(ByteView file)
{
    Clip clip;
    // Ends without an error at the first invalid header or cut-off frame; the rest of the file is
    // ignored. `isAdts` has made sure of one whole frame. Each body keeps its ADTS header.
    for (auto header = parseAdtsHeader(file); header && header->frameSize <= file.size();
         header = parseAdtsHeader(file)) {
        clip.ticksPerSecond = aacSampleRate(header->config.samplingFrequencyIndex);
        addAudioFrame(clip, ZVAVAudioCodec::Aac, header->config.channelConfiguration, file.first(header->frameSize),
                      kAacSamplesPerFrame);
        file = file.subspan(header->frameSize);
    }
    return clip;
}

Clip cutAlaw(ByteView file)
{
    Clip clip{.ticksPerSecond = kAlawRate};
    while (!file.empty()) {
        // One byte is one sample, so a frame has 8000 / 25 = 320 bytes, or 40 ms. The last may be
        // shorter: 700 bytes give 320, 320 and 60, and its ticks shrink with it.
        const ByteView samples = file.first(std::min<size_t>(file.size(), kAlawRate / kFrameRate));
        addAudioFrame(clip, ZVAVAudioCodec::G711A, 1, samples, static_cast<int>(samples.size()));
        file = file.subspan(samples.size());
    }
    return clip;
}

} // namespace

Clip cutVideo(ByteView file)
{
    PictureCutter cutter(detectCodec(file));
    NalReader reader(file);
    while (const auto nal = reader.next())
        cutter.add(*nal);
    return cutter.finish();
}

Clip cutAudio(ByteView file)
{
    if (file.empty())
        throw std::runtime_error("the audio is empty");
    return isAdts(file) ? cutAdts(file) : cutAlaw(file);
}

Bytes loadFile(const std::string& path)
{
    Infra::CFile file;
    Bytes content = copyOf(file.load(path));
    if (content.empty())
        throw std::runtime_error("cannot read " + path + ", or it is empty");
    return content;
}

} // namespace Zarvo::Sim
