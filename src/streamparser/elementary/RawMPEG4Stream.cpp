#include "streamparser/elementary/RawMPEG4Stream.h"

#include "mediabase/Mpeg4Headers.h"
#include "mediabase/NalUnits.h"
#include "mediabase/Pes.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Zarvo::StreamParser {

using namespace MediaBase;
using namespace MediaBase::Mpeg4Code;

namespace {

/// Devices state their rate in the user data. Encoders write their name there, which states nothing.
void readUserDataRate(ByteView userData, ParserFrameInfo& frame)
{
    constexpr size_t kRateOffset = 6;

    // The zero bytes of the next start code may end it.
    while (!userData.empty() && userData.back() == 0)
        userData = userData.first(userData.size() - 1);
    const bool isText = std::ranges::all_of(userData, [](uint8_t byte) { return byte >= ' ' && byte < 0x7F; });
    if (userData.size() > kRateOffset && !isText)
        frame.frameRate = userDataRate(userData[kRateOffset]);
}

void readRateAndTime(ByteView data, ParserFrameInfo& frame)
{
    bool rateIsFinal = false;
    for (auto start = nextStartCode(data); start && start->code != kVop;
         start = nextStartCode(data, start->codePosition())) {
        if (const auto pattern = start->code == kFirstLayer ? matchVolPattern(start->body) : std::nullopt) {
            frame.frameRate = pattern->frameRate;
            rateIsFinal |= pattern->isFinal;
        } else if (start->code == kUserData && !rateIsFinal) {
            readUserDataRate(start->body, frame);
        } else if (start->code == kGroupOfVop) {
            readGroupOfVopTime(start->body, frame);
        }
    }
}

} // namespace

bool CRawMPEG4Stream::isFrameStart(uint32_t word)
{
    return word == startCodeWord(kFirstVideoObject) || word == startCodeWord(kFirstVideoObject + 1) ||
           word == startCodeWord(kSequence) || word == startCodeWord(kVop) || word == kOldAudioWord;
}

bool CRawMPEG4Stream::parseFrameHeader(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    return startWord() == kOldAudioWord ? parseAudio(window, pos, frame) : parseVideo(window, pos, frame);
}

bool CRawMPEG4Stream::parseAudio(const CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (!readOldAudioFrame(window, pos, m_audioHeaderSize, frame))
        return false;
    frame.streamType = StreamType::Mpeg4Audio;
    frame.sequence = nextAudioSequence();
    return true;
}

bool CRawMPEG4Stream::parseVideo(const CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (!cutVideoFrame(window, pos, kVop, kHeadSize, frame))
        return false;
    const ByteView data = frame.payloadBytes();
    if (m_codec.fill(data.first(std::min(data.size(), kHeadSize)), frame) == 0) {
        m_width = frame.width;
        m_height = frame.height;
    }
    if (const auto layer = findMpeg4Vol(data)) {
        m_timeResolution = layer->timeIncrementResolution;
        m_fixedRate = layer->frameRate != 0;
    }
    readRateAndTime(data, frame);
    if (!m_fixedRate)
        timeByVops(window.from(pos + data.size()), frame);

    // Headers without a picture open a key frame.
    const FrameSubType type = m_codec.frameType(data);
    frame.frameSubType = type == FrameSubType::Unclassified ? FrameSubType::I : type;
    frame.encodeType = EncodeType::Mpeg4;
    frame.width = m_width;
    frame.height = m_height;
    applyKeyFrameProperties(frame);
    return true;
}

void CRawMPEG4Stream::timeByVops(ByteView following, ParserFrameInfo& frame)
{
    constexpr size_t kTimesKept = 4;
    constexpr int64_t kShortestDuration = kMpegTicksPerSecond / 240;

    const auto time = findMpeg4VopTime(frame.payloadBytes(), m_timeResolution);
    if (!time)
        return;
    const int64_t ticks = vopTicks(*time);
    if (time->type != Mpeg4VopType::B) {
        m_previousSeconds = m_seconds;
        m_seconds += time->seconds;
    }
    // A picture lasts the shortest step between the times of neighbours; the first is told by the next ones. Of
    // those, the very next is shown several pictures later where B pictures follow it.
    std::vector<int64_t> times(m_vopTimes.begin(), m_vopTimes.end());
    if (m_vopTimes.empty()) {
        const uint64_t seconds = m_seconds;
        const uint64_t previousSeconds = m_previousSeconds;
        for (auto start = nextStartCode(following); start && times.size() < kTimesKept;
             start = nextStartCode(following, start->codePosition())) {
            const auto next = start->code == kVop
                                  ? findMpeg4VopTime(following.subspan(start->position), m_timeResolution)
                                  : std::nullopt;
            if (!next)
                continue;
            if (next->type != Mpeg4VopType::B) {
                m_previousSeconds = m_seconds;
                m_seconds += next->seconds;
            }
            times.push_back(vopTicks(*next));
        }
        m_seconds = seconds;
        m_previousSeconds = previousSeconds;
    }
    for (const int64_t other : times) {
        const int64_t step = std::abs(ticks - other);
        if (step >= kShortestDuration && (m_vopDuration == 0 || step < m_vopDuration))
            m_vopDuration = static_cast<int32_t>(step);
    }
    m_vopTimes.push_back(ticks);
    if (m_vopTimes.size() > kTimesKept)
        m_vopTimes.pop_front();
    if (m_vopDuration != 0) {
        frame.frameRate = static_cast<int32_t>((kMpegTicksPerSecond + m_vopDuration / 2) / m_vopDuration);
        frame.frameDuration = wholeRateDuration(frame.frameRate).value_or(m_vopDuration);
    }
}

std::optional<int32_t> CRawMPEG4Stream::wholeRateDuration(int32_t rate) const
{
    // A resolution that holds no whole number of frames (65535 at 25 fps) makes the VOPs step by one unit more or
    // less than a frame: the shortest step is a unit short of one. Where that step is the frame of no whole rate, nor
    // of 1000/1001 of one, the whole rate (or 1000/1001 of it) whose frame lies between it and the next step is the
    // stream's.
    constexpr double kNtsc = 1000.0 / 1001;
    const double resolution = m_timeResolution;
    const double step = std::round(m_vopDuration * resolution / kMpegTicksPerSecond);
    const auto isWhole = [](double frames) { return std::abs(frames - std::round(frames)) < 1e-6; };
    if (step < 1 || isWhole(resolution / step) || isWhole(resolution / step / kNtsc))
        return std::nullopt;
    for (const double frames : {double(rate), rate * kNtsc}) {
        if (frames * step < resolution && resolution < frames * (step + 1))
            return static_cast<int32_t>(std::lround(kMpegTicksPerSecond / frames));
    }
    return std::nullopt;
}

int64_t CRawMPEG4Stream::vopTicks(const Mpeg4VopTime& time) const
{
    // A B picture counts its seconds from the reference before the latest one.
    const uint64_t seconds = (time.type == Mpeg4VopType::B ? m_previousSeconds : m_seconds) + time.seconds;
    const auto resolution = static_cast<uint64_t>(m_timeResolution);
    return static_cast<int64_t>((seconds * resolution + time.increment) * kMpegTicksPerSecond / resolution);
}

void CRawMPEG4Stream::checkFrame(CLogicData& window, size_t pos, ParserFrameInfo& frame)
{
    if (!isFrameStart(window.readU32BE(pos + size_t(frame.frameLength)).value_or(0)))
        frame.frameStatus = FrameStatus::NoFrame;
}

} // namespace Zarvo::StreamParser
