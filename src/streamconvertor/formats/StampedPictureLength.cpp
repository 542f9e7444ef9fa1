#include "streamconvertor/formats/StampedPictureLength.h"

#include "mediabase/H264Headers.h"
#include "mediabase/H265Headers.h"
#include "mediabase/NalUnits.h"
#include "streamconvertor/formats/OrderShownPictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace Zarvo::StreamConvertor {

namespace {
constexpr double kTicksPerMs = 90;
constexpr double kTicksPerSecond = 90000;
constexpr double kShortestRunMs = 1000;
/// Of the gap between a whole rate's length and that of 1000/1001 of it: how near the fitted length must come.
constexpr double kCloseness = 1.0 / 3;
/// Of other rates, how far the stamps may lie from the fitted line, as a root mean square: the rounding of each to a
/// millisecond is below one, and pictures at a rate that varies lie further.
constexpr double kSteadyMs = 1;
/// Rates that cameras send beside whole ones are fractions of small denominators, as 12.5, 25/3 and 6.25 a second.
constexpr int kLargestDenominator = 8;

/// Of the stamps held: a second of pictures, and the pictures that a stream with B frames sends ahead of those shown
/// before them.
constexpr int64_t kHeldStampsMs = 1200;
/// Those stamped last in the order decoded may be shown after some that have not come: they are left out of the fit.
constexpr size_t kShownAheadPictures = 4;
/// Sound alone, or pictures whose stamps do not move, waits no longer than for so many frames or bytes.
constexpr size_t kMostHeldFrames = 1000;
constexpr size_t kMostHeldBytes = size_t{16} << 20;

bool isUntimedPicture(const StreamParser::ParserFrameInfo& frame)
{
    return frame.frameType == StreamParser::FrameType::Video && frame.presentationTime < 0 && frame.frameDuration == 0;
}

/// The records of a frame that point into its bytes, with their lengths.
std::array<std::pair<const uint8_t**, size_t>, 4> pointers(StreamParser::ParserFrameInfo& frame)
{
    return {{{&frame.codecData, size_t(std::max(frame.codecDataLength, 0))},
             {&frame.ext9CData, frame.ext9CLength},
             {&frame.extB0Data, frame.extB0Length},
             {&frame.extB1Text, frame.extB1Length}}};
}

/// In ticks of 90 kHz, as the header states it.
uint32_t statedLength(const StreamParser::ParserFrameInfo& picture)
{
    return CPackerStreamConv::videoRecord(picture).frameDurationOrDefault();
}

/// Of a frame held, where its copy keeps the payload: the source's bytes may be gone by the time it is read.
ByteView heldPayload(const CStampedStart::Held& held)
{
    const ByteView payload = held.frame.payloadBytes();
    if (payload.empty() || !held.payload.empty())
        return held.payload;
    const ByteView source = held.frame.frameBytes();
    return ByteView(held.data).subspan(static_cast<size_t>(payload.data() - source.data()), payload.size());
}

/// How many pictures a decoder holds back to put them in order, as the parameter sets that the picture brings say.
int statedReorderFrames(const CStampedStart::Held& held)
{
    using StreamParser::EncodeType;
    const StreamParser::ParserFrameInfo& picture = held.frame;
    MediaBase::NalReader units(heldPayload(held));
    while (const std::optional<ByteView> unit = units.next()) {
        if (picture.encodeType == EncodeType::H264 && MediaBase::h264NalType(unit->front()) == MediaBase::H264Nal::kSps)
            return MediaBase::parseH264Sps(*unit).value_or(MediaBase::H264Sps{}).reorderFrames;
        if (picture.encodeType == EncodeType::H265 && MediaBase::h265NalType(unit->front()) == MediaBase::H265Nal::kSps)
            return MediaBase::parseH265Sps(*unit).value_or(MediaBase::HevcSpsInfo{}).reorderPictures;
    }
    return 0;
}

/// Of pictures by their stamps in the order shown, how long each lasts.
std::vector<int64_t> lengthsOf(std::vector<int64_t> shown)
{
    const auto [from, to] = std::ranges::unique(shown);
    shown.erase(from, to);
    std::vector<int64_t> lengths(shown.empty() ? 0 : shown.size() - 1);
    for (size_t each = 0; each < lengths.size(); ++each)
        lengths[each] = shown[each + 1] - shown[each];
    return lengths;
}

/// How long most of the pictures last; 0 where fewer than two are known.
int64_t usualLength(std::vector<int64_t> lengths)
{
    if (lengths.empty())
        return 0;
    std::ranges::nth_element(lengths, lengths.begin() + lengths.size() / 2);
    return lengths[lengths.size() / 2];
}

/// Whether a picture lasts a third longer or shorter than `usual`.
bool offByAThird(int64_t length, int64_t usual)
{
    return 3 * length > 4 * usual || 3 * length < 2 * usual;
}

/// Whether the pictures, by their stamps in the order shown, change their rate: three pictures in a row, or more, last
/// a third longer or shorter than most do. A camera's stamps jitter around its rate, a picture's lengths longer and
/// shorter by turns, and where it leaves out a picture, one lasts longer alone.
bool changesRate(const std::vector<int64_t>& shown)
{
    const std::vector<int64_t> lengths = lengthsOf(shown);
    if (lengths.size() < 2)
        return false;
    const int64_t usual = usualLength(lengths);
    constexpr int64_t kRunOfPictures = 3;
    int64_t longer = 0;
    int64_t shorter = 0;
    for (const int64_t length : lengths) {
        longer = 3 * length > 4 * usual ? longer + 1 : 0;
        shorter = 3 * length < 2 * usual ? shorter + 1 : 0;
        if (longer >= kRunOfPictures || shorter >= kRunOfPictures)
            return true;
    }
    return false;
}

/// Whether the pictures, by their stamps in the order shown, leave room for one or more between two of them: one lasts
/// half as long again as most do, or longer. A camera's jitter moves a stamp by less than half a picture's length. Of a
/// stream that reorders its pictures by `reordered` places, the first ones shown may lack those that referred to
/// pictures before the start: the lengths among them do not count.
bool leavesOutPictures(const std::vector<int64_t>& shown, int reordered)
{
    const std::vector<int64_t> lengths = lengthsOf(shown);
    const int64_t usual = usualLength(lengths);
    const size_t settled = reordered > 0 ? std::min(lengths.size(), static_cast<size_t>(reordered) + 1) : 0;
    return usual > 0 && std::any_of(lengths.begin() + static_cast<std::ptrdiff_t>(settled), lengths.end(),
                                    [usual](int64_t length) { return 2 * length >= 3 * usual; });
}

} // namespace

void CStampedPictureLength::add(uint16_t stampMs, int64_t place)
{
    ++m_pictures;
    if (m_lastStamp == stampMs) {
        const auto last = static_cast<double>(m_lastPlace);
        m_places -= last;
        m_squaredPlaces -= last * last;
        m_times -= m_elapsedMs;
        m_squaredTimes -= m_elapsedMs * m_elapsedMs;
        m_placedTimes -= last * m_elapsedMs;
        --m_count;
    } else if (m_lastStamp) {
        m_elapsedMs += static_cast<int16_t>(stampMs - *m_lastStamp);
    }
    m_lastStamp = stampMs;
    m_lastPlace = place;
    m_earliestMs = std::min(m_earliestMs, m_elapsedMs);
    m_latestMs = std::max(m_latestMs, m_elapsedMs);
    const auto at = static_cast<double>(place);
    m_places += at;
    m_squaredPlaces += at * at;
    m_times += m_elapsedMs;
    m_squaredTimes += m_elapsedMs * m_elapsedMs;
    m_placedTimes += at * m_elapsedMs;
    ++m_count;
}

std::optional<uint32_t> CStampedPictureLength::length() const
{
    const auto count = static_cast<double>(m_count);
    const double spread = count * m_squaredPlaces - m_places * m_places;
    if (m_latestMs - m_earliestMs < kShortestRunMs || m_count < 2 || spread <= 0)
        return std::nullopt;
    const double fitted = (count * m_placedTimes - m_places * m_times) / spread * kTicksPerMs;
    const double wholeRate = std::round(kTicksPerSecond / fitted);
    if (fitted < kTicksPerMs || wholeRate < 1)
        return std::nullopt;
    const double whole = kTicksPerSecond / wholeRate;
    const double slower = whole * 1001 / 1000;
    const double nearest = std::abs(fitted - whole) <= std::abs(fitted - slower) ? whole : slower;
    if (std::abs(fitted - nearest) <= (slower - whole) * kCloseness)
        return static_cast<uint32_t>(std::lround(nearest));
    return steadyLength(fitted);
}

std::optional<uint32_t> CStampedPictureLength::steadyLength(double fitted) const
{
    // What the stamps lie off the fitted line.
    const auto count = static_cast<double>(m_count);
    const double placeSpread = m_squaredPlaces - m_places * m_places / count;
    const double timeSpread = m_squaredTimes - m_times * m_times / count;
    const double covariance = m_placedTimes - m_places * m_times / count;
    const double residual = std::max(timeSpread - covariance * covariance / placeSpread, 0.0) / count;
    if (residual > kSteadyMs * kSteadyMs)
        return std::nullopt;
    // Stamps rounded to a millisecond tell the length of a picture within a millisecond over the run: the rate that
    // they stand for is the fraction of a small denominator that lies that near, where one does.
    const double bound = fitted / (m_latestMs - m_earliestMs);
    const double rate = kTicksPerSecond / fitted;
    for (int denominator = 2; denominator <= kLargestDenominator; ++denominator) {
        const double candidate = std::round(rate * denominator) / denominator;
        if (candidate > 0 && std::abs(kTicksPerSecond / candidate - fitted) <= bound)
            return static_cast<uint32_t>(std::lround(kTicksPerSecond / candidate));
    }
    return static_cast<uint32_t>(std::lround(fitted));
}

bool CStampedStart::hold(StreamParser::ParserFrameInfo& frame)
{
    if (!m_settled &&
        (!isKitFrame(frame) || (frame.frameType == StreamParser::FrameType::Video && !isUntimedPicture(frame))))
        settle();
    if (m_settled) {
        time(frame);
        return false;
    }
    Held& held = m_held.emplace_back(Held{frame, copyOf(frame.frameBytes()), {}});
    m_heldBytes += held.data.size();
    const ByteView whole = frame.frameBytes();
    const auto within = [&](const uint8_t* at, size_t length) {
        return at && !whole.empty() && at >= whole.data() && at + length <= whole.data() + whole.size();
    };
    const ByteView payload = frame.payloadBytes();
    if (!within(payload.data(), payload.size())) {
        held.payload = copyOf(payload);
        m_heldBytes += held.payload.size();
    }
    // What the frame's records point at is kept where it lies within the frame's bytes, and dropped elsewhere.
    for (const auto& [at, length] : pointers(held.frame)) {
        if (!within(*at, length))
            *at = nullptr;
    }
    if (frame.frameType == StreamParser::FrameType::Video) {
        const auto stamp = static_cast<uint16_t>(frame.timestamp);
        const int64_t unwrapped = m_stamps.empty() ? stamp : unwrapStamp(m_stamps.back(), stamp);
        m_stamps.push_back(unwrapped);
        m_lowestStamp = std::min(m_lowestStamp.value_or(unwrapped), unwrapped);
        m_highestStamp = std::max(m_highestStamp.value_or(unwrapped), unwrapped);
    }
    if ((m_lowestStamp && *m_highestStamp - *m_lowestStamp >= kHeldStampsMs && fittedSpanMs() >= kShortestRunMs) ||
        m_held.size() >= kMostHeldFrames || m_heldBytes >= kMostHeldBytes)
        settle();
    return true;
}

std::vector<int64_t> CStampedStart::fittedStamps() const
{
    // In the order shown.
    std::vector<int64_t> stamps = m_stamps;
    std::ranges::sort(stamps);
    if (stamps.size() > 2 * kShownAheadPictures)
        stamps.resize(stamps.size() - kShownAheadPictures);
    return stamps;
}

int64_t CStampedStart::fittedSpanMs() const
{
    // At a few pictures a second, those left out of the fit span more than the held stamps spare for them.
    const std::vector<int64_t> stamps = fittedStamps();
    return stamps.empty() ? 0 : stamps.back() - stamps.front();
}

std::vector<CStampedStart::Held> CStampedStart::release()
{
    settle();
    std::vector<Held> held = std::move(m_held);
    m_held.clear();
    for (Held& each : held) {
        const ByteView whole = each.data;
        const ByteView source = each.frame.frameBytes();
        const auto rebased = [&](const uint8_t* at) { return whole.data() + (at - source.data()); };
        for (const auto& [at, length] : pointers(each.frame)) {
            if (*at)
                *at = rebased(*at);
        }
        each.frame.setPayload(heldPayload(each));
        each.frame.setFrame(whole);
        time(each.frame);
    }
    return held;
}

void CStampedStart::settle()
{
    if (std::exchange(m_settled, true))
        return;
    const auto picture = std::ranges::find_if(
        m_held, [](const Held& each) { return each.frame.frameType == StreamParser::FrameType::Video; });
    if (picture == m_held.end())
        return;
    CStampedPictureLength fit;
    for (const int64_t stamp : fittedStamps())
        fit.add(static_cast<uint16_t>(stamp));
    const std::optional<uint32_t> stamped = fit.length();
    m_statedLength = statedLength(picture->frame);
    const double stampedRate = stamped ? kTicksPerSecond / *stamped : 0;
    // A header's rate a whole picture a second or more from the stamps' is not the pictures' rate: that of a stream
    // whose rate changes later, which states the rate it reaches there, or of a camera that sends fewer pictures than
    // it states. Its pictures are shown at their stamps, as those of a rate that changes. Where a picture left out
    // keeps the stamps off one line, most of them still last a third longer or shorter than stated. A header that
    // states no rate, as those of a live stream's first second, says nothing against the stamps.
    const int64_t usualMs = usualLength(lengthsOf(fittedStamps()));
    const bool statesAnotherRate =
        picture->frame.frameRate != 0 && ((stamped && std::abs(stampedRate - kTicksPerSecond / m_statedLength) >= 1) ||
                                          (usualMs > 0 && offByAThird(usualMs * int64_t{90}, m_statedLength)));
    // Where pictures are left out, each of those after the gap is shown at its stamp too: timed by their count, they
    // would close it, and the pictures would run ahead of the sound.
    m_changesRate = m_timesChangingRates && (statesAnotherRate || changesRate(fittedStamps()) ||
                                             leavesOutPictures(fittedStamps(), reorderedPlaces()));
    if (m_changesRate) {
        m_firstShownMs = *m_lowestStamp;
        // As many as the stream says a decoder holds back, where it says more than the first pictures show.
        m_reorderedPlaces = std::max(reorderedPlaces(), statedReorderFrames(*picture));
        std::vector<int64_t> shown = m_stamps;
        std::ranges::sort(shown);
        const auto next = std::ranges::upper_bound(shown, m_firstShownMs);
        m_firstLength = next != shown.end() ? (*next - m_firstShownMs) * int64_t{90} : int64_t{m_statedLength};
        return;
    }
    // Where the header's whole rate stands for the stamps' one, as 29 or 30 does for 30000/1001, or 12 for 12.5.
    if (stamped && *stamped != m_statedLength && !statesAnotherRate)
        m_length = stamped;
    // Pictures that come in the order shown keep their place on the rate's grid later on too, where pictures are left
    // out or the rate drops after the first second.
    if (m_timesChangingRates && isKitFrame(picture->frame) && isUntimedPicture(picture->frame) &&
        reorderedPlaces() == 0)
        m_grid = Grid{.length = m_length.value_or(m_statedLength)};
}

int CStampedStart::reorderedPlaces() const
{
    std::vector<int64_t> shown = m_stamps;
    std::ranges::sort(shown);
    int places = 0;
    for (size_t decoded = 0; decoded < m_stamps.size(); ++decoded) {
        const auto place = std::ranges::lower_bound(shown, m_stamps[decoded]) - shown.begin();
        places = std::max(places, static_cast<int>(static_cast<int64_t>(decoded) - place));
    }
    return places;
}

void CStampedStart::time(StreamParser::ParserFrameInfo& frame)
{
    if (m_changesRate) {
        timeByStamp(frame);
        return;
    }
    if (!isKitFrame(frame) || !isUntimedPicture(frame))
        return;
    const bool statedAsTheFirst = statedLength(frame) == m_statedLength;
    if (m_length && statedAsTheFirst)
        frame.frameDuration = static_cast<int32_t>(*m_length);
    // A header that states another rate starts another grid, which nothing tells yet.
    if (!statedAsTheFirst)
        m_grid.reset();
    if (m_grid)
        placeOnGrid(frame);
}

void CStampedStart::placeOnGrid(StreamParser::ParserFrameInfo& picture)
{
    const auto stamp = static_cast<uint16_t>(picture.timestamp);
    const std::optional<uint16_t> last = std::exchange(m_grid->lastStamp, stamp);
    if (!last)
        return;
    // As many whole pictures as lie between the two stamps, to the nearest: a camera's jitter, a few milliseconds early
    // and late by turns, leaves none out, and a gap of a picture or more leaves out as many. From one picture to the
    // next, so that a length that the stamps told a little off does not add up over an hour.
    const int64_t length = m_grid->length;
    const int64_t ticks = (unwrapStamp(*last, stamp) - *last) * int64_t{90};
    const int64_t pictures = nearestPictures(ticks, length);
    picture.picturesLeftOut = static_cast<int32_t>(std::max<int64_t>(pictures - 1, 0));
}

void CStampedStart::timeByStamp(StreamParser::ParserFrameInfo& frame)
{
    using StreamParser::FrameType;
    if (!isKitFrame(frame) || frame.presentationTime >= 0 ||
        (frame.frameType != FrameType::Video && frame.frameType != FrameType::Audio))
        return;
    // The clock starts well ahead of the first picture shown, so that sound sent up to a second ahead of it, and the
    // pictures decoded before it, lie after its start.
    const int64_t ms = unwrapStamp(m_latestStampMs.value_or(m_firstShownMs), static_cast<uint16_t>(frame.timestamp));
    m_latestStampMs = ms;
    // The sound follows its first frame without a gap: its stamps may be those of the pictures beside it.
    if (frame.frameType == FrameType::Audio && std::exchange(m_soundTimed, true))
        return;
    constexpr int64_t kClockStart = 10 * 90000;
    frame.presentationTime = std::max<int64_t>(kClockStart + (ms - m_firstShownMs) * int64_t{90}, 0);
    if (frame.frameType != FrameType::Video || m_reorderedPlaces == 0)
        return;
    // Decoded when the picture shown that many places before it is shown: the first ones, before any such, as far apart
    // as the first two pictures shown, up to the first picture shown.
    const int64_t shown = frame.presentationTime;
    m_latestShown.insert(std::ranges::upper_bound(m_latestShown, shown), shown);
    if (m_latestShown.size() > static_cast<size_t>(m_reorderedPlaces) + 1)
        m_latestShown.erase(m_latestShown.begin());
    const int64_t ahead = std::max<int64_t>(m_reorderedPlaces - m_timedPictures++, 0);
    int64_t decoded = ahead > 0 ? kClockStart - ahead * m_firstLength : m_latestShown.front();
    decoded = std::max(std::min(decoded, shown), m_lastDecodeTime + 1);
    m_lastDecodeTime = decoded;
    frame.decodeTime = decoded;
    frame.reorderFrames = std::max(frame.reorderFrames, m_reorderedPlaces);
}

} // namespace Zarvo::StreamConvertor
