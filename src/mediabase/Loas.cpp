#include "mediabase/Loas.h"

#include "mediabase/BitReader.h"

namespace Zarvo::MediaBase {

namespace {

constexpr uint32_t kSyncWord = 0x2B7;
constexpr size_t kSyncHeaderSize = 3;
/// frameLengthType 0: the payload's length is stated in bytes before it.
constexpr uint32_t kLengthInBytes = 0;
constexpr uint32_t kEscapedObjectType = 31;
constexpr uint32_t kExplicitRate = 15;
/// Objects of AAC with the bandwidth extension, which ADTS carries as their core of low complexity.
constexpr uint32_t kSbr = 5;
constexpr uint32_t kParametricStereo = 29;
/// The object types that ADTS names: its profile is the type less one.
constexpr uint32_t kLastAdtsObjectType = 4;

uint32_t latmValue(BitReader& in)
{
    const uint32_t bytes = in.bits(2);
    uint32_t value = 0;
    for (uint32_t i = 0; i <= bytes; ++i)
        value = value << 8 | in.bits(8);
    return value;
}

uint32_t objectType(BitReader& in)
{
    const uint32_t type = in.bits(5);
    return type == kEscapedObjectType ? 32 + in.bits(6) : type;
}

/// The AudioSpecificConfig of an AAC object, up to the end of its GASpecificConfig, with the element that names its
/// speakers where its channel configuration is 0. Nothing for what ADTS cannot state.
std::optional<AacConfig> readAudioSpecificConfig(BitReader& in, std::optional<AacProgramConfig>& speakers)
{
    const size_t start = in.position();
    uint32_t type = objectType(in);
    const uint32_t rateIndex = in.bits(4);
    if (rateIndex == kExplicitRate)
        in.skip(24);
    const uint32_t channels = in.bits(4);
    if (type == kSbr || type == kParametricStereo) {
        // The rate of the extension, then the core's object type: the core's rate is the one above.
        if (in.bits(4) == kExplicitRate)
            in.skip(24);
        type = objectType(in);
    }
    if (type == 0 || type > kLastAdtsObjectType || rateIndex == kExplicitRate || channels > 7)
        return std::nullopt;
    in.skip(1); // frameLengthFlag
    if (in.flag())
        in.skip(14); // coreCoderDelay
    const bool extended = in.flag();
    speakers = channels == 0 && !extended ? readProgramConfig(in, start) : std::nullopt;
    // The extension flag is of the error-resilient objects.
    if (extended || (channels == 0 && !speakers))
        return std::nullopt;
    return AacConfig{static_cast<uint8_t>(type), static_cast<uint8_t>(rateIndex), static_cast<uint8_t>(channels)};
}

} // namespace

Bytes CLoasToAdts::convert(ByteView more)
{
    append(m_unfinished, more);
    ByteView data = m_unfinished;
    Bytes adts;
    while (data.size() >= kSyncHeaderSize) {
        BitReader header(data);
        const bool synchronised = header.bits(11) == kSyncWord;
        const size_t length = header.bits(13);
        if (!synchronised) {
            data = data.subspan(1);
            continue;
        }
        if (kSyncHeaderSize + length > data.size())
            break;
        if (!readElement(data.subspan(kSyncHeaderSize, length), adts))
            m_config.reset();
        data = data.subspan(kSyncHeaderSize + length);
    }
    m_unfinished = copyOf(data);
    return adts;
}

/// An AudioMuxElement whose configuration may be in it.
bool CLoasToAdts::readElement(ByteView element, Bytes& adts)
{
    BitReader in(element);
    const bool sameConfig = in.flag();
    if (!sameConfig && !readStreamMuxConfig(in))
        return false;
    if (!m_config)
        return true;
    size_t size = 0;
    for (uint32_t part = 255; part == 255 && in.ok();) {
        part = in.bits(8);
        size += part;
    }
    if (!in.ok() || size == 0 || kAdtsHeaderSize + size > kMaxAdtsFrameSize || in.remaining() < 8 * size)
        return false;
    if (m_speakers) {
        // The payload starts on no byte of its own.
        Bytes unit;
        for (size_t i = 0; i < size; ++i)
            unit.push_back(static_cast<uint8_t>(in.bits(8)));
        const auto frame = makeAdtsFrame(*m_config, m_speakers, unit);
        if (frame)
            append(adts, *frame);
        return frame.has_value();
    }
    append(adts, makeAdtsHeader(*m_config, size));
    for (size_t i = 0; i < size; ++i)
        adts.push_back(static_cast<uint8_t>(in.bits(8)));
    return true;
}

bool CLoasToAdts::readStreamMuxConfig(BitReader& in)
{
    const bool version1 = in.flag();
    if (version1 && in.flag())
        return false; // audioMuxVersionA, of a syntax still to be defined
    if (version1)
        latmValue(in); // taraBufferFullness
    in.skip(1);        // allStreamsSameTimeFraming
    const uint32_t subFrames = in.bits(6);
    const uint32_t programs = in.bits(4);
    const uint32_t layers = in.bits(3);
    if (subFrames != 0 || programs != 0 || layers != 0)
        return false;
    std::optional<AacConfig> config;
    std::optional<AacProgramConfig> speakers;
    if (version1) {
        const uint32_t bits = latmValue(in);
        const size_t start = in.position();
        config = readAudioSpecificConfig(in, speakers);
        if (in.position() - start > bits)
            return false;
        in.skip(bits - (in.position() - start));
    } else {
        config = readAudioSpecificConfig(in, speakers);
    }
    if (!config || in.bits(3) != kLengthInBytes)
        return false;
    in.skip(8); // latmBufferFullness
    if (in.flag()) {
        // Other data, whose length is stated in bits.
        if (version1) {
            latmValue(in);
        } else {
            for (bool escape = true; escape && in.ok();) {
                escape = in.flag();
                in.skip(8);
            }
        }
    }
    if (in.flag())
        in.skip(8); // crcCheckSum
    if (!in.ok())
        return false;
    m_config = config;
    m_speakers = speakers;
    return true;
}

} // namespace Zarvo::MediaBase
