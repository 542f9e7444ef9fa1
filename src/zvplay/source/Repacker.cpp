#include "zvplay/source/Repacker.h"

#include "streamconvertor/formats/ZAVStreamConv.h"

#include <utility>

namespace Zarvo::Play {

using namespace StreamParser;

namespace {

constexpr uint32_t kTicksPerSecond = 90000;

void keepPacked(StreamPackage::PackageOutputInfo* block, void* packed)
{
    const ByteView bytes = block->bytes();
    static_cast<Bytes*>(packed)->insert(static_cast<Bytes*>(packed)->end(), bytes.begin(), bytes.end());
}

/// Of times in milliseconds, which may have wrapped.
bool isBefore(int32_t time, int32_t other)
{
    return int32_t(uint32_t(time) - uint32_t(other)) < 0;
}

} // namespace

bool countsMilliseconds(StreamType type)
{
    using enum StreamType;
    constexpr StreamType kTypes[] = {ZVAV, ZVAVLayered, ZVPS, Ps, Vob, Ts, Flv, Rtp, RealMedia};
    return std::ranges::count(kTypes, type) > 0;
}

Bytes Repacker::repack(const ParserFrameInfo& record)
{
    Bytes out;
    if (record.frameType == FrameType::Audio && countsMilliseconds(record.streamType) &&
        (!m_waiting.empty() || !m_latest || !isBefore(record.timestamp, *m_latest))) {
        Bytes frame;
        pack(record, frame);
        if (!frame.empty())
            m_waiting.push_back({record.timestamp, std::move(frame)});
        return out;
    }
    if (record.frameType != FrameType::Video || !countsMilliseconds(record.streamType)) {
        pack(record, out);
        return out;
    }

    release(record.timestamp, out);
    pack(record, out);
    if (!m_latest || isBefore(*m_latest, record.timestamp))
        m_latest = record.timestamp;
    release(*m_latest, out);
    return out;
}

Bytes Repacker::rest()
{
    Bytes out;
    for (const Sound& sound : m_waiting)
        out.insert(out.end(), sound.frame.begin(), sound.frame.end());
    m_waiting.clear();
    return out;
}

void Repacker::pack(const ParserFrameInfo& record, Bytes& out)
{
    if (!m_packer) {
        m_packed = std::make_unique<Bytes>();
        const StreamPackage::PackageCallbacks callbacks{.user = m_packed.get(), .output = keepPacked};
        m_packer.reset(StreamPackage_Create(StreamPackage::ContainerType::Zvav, &callbacks));
        StreamPackage_Start(m_packer.get(), nullptr);
    }
    m_packed->clear();
    const ParserFrameInfo shaped = m_pixelShape.shaped(record);
    auto packed = StreamConvertor::CZAVStreamConv::recordOf(shaped);
    // ZVAV tells the rate in whole frames a second, and a recording times its pictures by it: the nearest keeps
    // them closest to the sound.
    if (packed && packed->frameType == FrameType::Video && packed->frameDuration != 0)
        packed->frameRate = (2 * kTicksPerSecond / packed->frameDuration + 1) / 2;
    if (packed && StreamPackage_InputFrame(m_packer.get(), &*packed) == StreamPackage::kOk)
        out.insert(out.end(), m_packed->begin(), m_packed->end());
}

void Repacker::release(int32_t time, Bytes& out)
{
    for (; !m_waiting.empty() && isBefore(m_waiting.front().time, time); m_waiting.pop_front())
        out.insert(out.end(), m_waiting.front().frame.begin(), m_waiting.front().frame.end());
}

} // namespace Zarvo::Play
