#include "streamparser/core/StreamAnalyzer.h"

#include "streamparser/ParserFactory.h"

#include <utility>

namespace Zarvo::StreamParser {

namespace {

/// So much of a stream is kept while its type is unknown, to be parsed from its beginning afterwards. A bare video
/// stream shows its codec only after a few of its pictures, which may be large: once its parameter sets have come, it
/// may keep as much as an unfinished frame.
constexpr size_t kMaxUndetectedBytes = size_t{1} << 20;

} // namespace

CStreamAnalyzer::CStreamAnalyzer(StreamType type) : m_streamType(type) {}

Result CStreamAnalyzer::inputData(ByteView data)
{
    dropReady();
    const Result result = remember(data.data() ? parseInput(data) : kUnavailable);
    holdWaiting();
    return result;
}

MutableByteView CStreamAnalyzer::inputRoom(size_t size)
{
    dropReady();
    return m_mainWindow.room(size);
}

Result CStreamAnalyzer::inputEnd()
{
    dropReady();
    const Result result = remember(m_parser ? m_parser->flush(m_mainWindow, *this) : kOk);
    // No later picture comes: those that waited for one keep the times that count a frame for each picture between,
    // unless they waited only to learn whether the stream reorders, which no picture told.
    if (m_pictureOrder.reorderingUntold()) {
        for (const Waiting& each : m_waiting)
            showWhenDecoded(m_frames[each.record]);
    }
    m_waiting.clear();
    m_framesReady = m_frames.size();
    return result;
}

void CStreamAnalyzer::dropReady()
{
    m_frames.erase(m_frames.begin(), m_frames.begin() + ptrdiff_t(m_framesReady));
    for (Waiting& each : m_waiting)
        each.record -= m_framesReady;
    m_framesReady = 0;
    m_framesTaken = 0;
    m_releasedCopies.clear();
}

void CStreamAnalyzer::holdWaiting()
{
    // Where the later pictures do not come, as where the sound runs on after the last picture, the records go out with
    // the times that count a frame for each picture between, rather than wait for the end of the input.
    constexpr size_t kMostHeld = 500;
    if (!m_waiting.empty() && m_frames.size() - m_waiting.front().record > kMostHeld)
        m_waiting.clear();
    m_framesReady = m_waiting.empty() ? m_frames.size() : m_waiting.front().record;
    std::vector<Bytes> copies;
    for (auto record = m_frames.begin() + ptrdiff_t(m_framesReady); record != m_frames.end(); ++record) {
        const ByteView frame = record->frameBytes();
        const ByteView payload = record->payloadBytes();
        const bool inFrame = !frame.empty() && payload.data() >= frame.data() &&
                             payload.data() + payload.size() <= frame.data() + frame.size();
        const ByteView frameCopy = copies.emplace_back(copyOf(frame));
        record->setFrame(frameCopy);
        record->setPayload(inFrame ? frameCopy.subspan(size_t(payload.data() - frame.data()), payload.size())
                                   : ByteView(copies.emplace_back(copyOf(payload))));
    }
    m_releasedCopies = std::move(m_heldCopies);
    m_heldCopies = std::move(copies);
}

Result CStreamAnalyzer::parseInput(ByteView data)
{
    m_mainWindow.input(data);
    if (m_streamType == StreamType::Unknown)
        detectType(data);
    if (const Result result = createParser(); result != kOk || !m_parser)
        return result;

    if (std::exchange(m_keyChanged, false))
        m_parser->setDecryptKey(m_keyType, m_key);
    const Result result = m_parser->parse(m_mainWindow, *this);
    if (m_mainWindow.kept() <= kMaxUnfinishedBytes)
        return result;
    m_mainWindow.keepFrom(m_mainWindow.total());
    return kBufferTooSmall;
}

void CStreamAnalyzer::detectType(ByteView data)
{
    m_probeWindow.input(data);
    m_streamType = m_detector.detect(m_probeWindow);
    if (m_streamType != StreamType::Unknown) {
        m_probeWindow.reset();
    } else if (m_mainWindow.total() <= (m_detector.seesBareVideo() ? kMaxUnfinishedBytes : kMaxUndetectedBytes)) {
        m_mainWindow.keepFrom(0);
    } else {
        m_mainWindow.keepFrom(m_mainWindow.total() - sizeof(uint32_t));
    }
}

Result CStreamAnalyzer::createParser()
{
    if (m_parserCreated)
        return kOk;
    if (m_streamType == StreamType::Unknown)
        return kTypeNotYetKnown;
    auto parser = createFormatParser(m_streamType);
    if (parser && parser->init() != kOk)
        return kUnavailable;
    m_parser = std::move(parser);
    m_parserCreated = true;
    return kOk;
}

Result CStreamAnalyzer::getFrame(ParserFrameInfo& out)
{
    if (m_framesTaken == m_framesReady)
        return kNoFrame;
    out = m_frames[m_framesTaken++];
    return kOk;
}

void CStreamAnalyzer::setDecryptKey(KeyType type, ByteView key)
{
    m_keyType = type;
    m_key = copyOf(key);
    m_keyChanged = true;
}

bool CStreamAnalyzer::setParam(std::string_view name, int64_t value)
{
    return remember(createParser()) == kOk && m_parser && m_parser->setParam(name, value);
}

bool CStreamAnalyzer::getParam(std::string_view name, int64_t& value)
{
    return remember(createParser()) == kOk && m_parser && m_parser->getParam(name, value);
}

void CStreamAnalyzer::showWhenDecoded(ParserFrameInfo& picture)
{
    picture.presentationTime = picture.decodeTime;
    picture.reorderFrames = 0;
}

void CStreamAnalyzer::onFrame(const ParserFrameInfo& frame)
{
    m_frames.push_back(frame);
    m_decodeOrderStamps.retime(m_frames.back());
    if (const std::optional<int64_t> place = m_pictureOrder.time(m_frames.back()))
        m_waiting.push_back({m_frames.size() - 1, *place});
    const auto latest = m_pictureOrder.latest();
    if (!latest || frame.frameType != FrameType::Video)
        return;
    std::erase_if(m_waiting, [&](const Waiting& each) {
        if (each.place > latest->place)
            return false;
        ParserFrameInfo& waiting = m_frames[each.record];
        if (latest->reordered) {
            waiting.presentationTime = std::max(latest->decodeTime, waiting.decodeTime);
        } else {
            showWhenDecoded(waiting);
        }
        return true;
    });
}

Result CStreamAnalyzer::remember(Result result)
{
    if (result != kOk)
        m_lastError = result;
    return result;
}

} // namespace Zarvo::StreamParser
