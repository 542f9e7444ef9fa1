#include "streamparser/core/DateTime.h"
#include "zvplay/decode/Decoder.h"
#include "zvplay/source/FileSource.h"
#include "zvplay/source/StreamBuffer.h"

#include <fstream>

namespace Zarvo::Play {

namespace {

constexpr size_t kBlockSize = size_t{64} << 10;

/// A file that shows no frame for so long is taken to have ended.
constexpr size_t kLongestFramelessRun = size_t{32} << 20;

/// So much of a dated file's end is read to learn when it ends.
constexpr std::streamoff kTailSize = std::streamoff{8} << 20;

int64_t secondsOf(const Frame& frame)
{
    return frame.date.month > 0 ? std::max<int64_t>(StreamParser::makeTime(frame.date), 0) : 0;
}

/// A file in any format that the stream parser knows.
class ParsedFile final : public FileSource {
public:
    explicit ParsedFile(const std::string& path) : m_file(path, std::ios::binary) {}

    /// Fills in the summary. False when no frame can be played.
    bool survey()
    {
        std::optional<Frame> first = read();
        while (first && !isDecodable(first->format))
            first = read();
        if (!first)
            return false;

        m_summary.begin = secondsOf(*first);
        m_summary.duration = durationByDates().value_or(Milliseconds(0));
        if (m_summary.duration.count() == 0)
            m_summary.duration = durationByFrames();
        return seek({});
    }

    std::optional<Frame> read() override
    {
        for (size_t searched = 0; !m_frames.front(); searched += m_block.size()) {
            m_file.read(m_block.data(), std::ssize(m_block));
            if (m_file.gcount() == 0 || searched > kLongestFramelessRun)
                return std::nullopt;
            m_frames.input(asBytes({m_block.data(), size_t(m_file.gcount())}));
        }
        return m_frames.take();
    }

    bool seek(Milliseconds time) override { return time.count() == 0 && restartAt(0); }

private:
    bool restartAt(std::streamoff offset)
    {
        m_frames = {};
        m_file.clear();
        return m_file.seekg(offset).good();
    }

    /// Spares reading all of a long recording.
    std::optional<Milliseconds> durationByDates()
    {
        m_file.clear();
        const std::streamoff size = m_file.seekg(0, std::ios::end).tellg();
        if (m_summary.begin == 0 || size <= kTailSize || !restartAt(size - kTailSize))
            return std::nullopt;
        int64_t end = m_summary.begin;
        while (const auto frame = read())
            end = std::max(end, secondsOf(*frame));
        return std::chrono::seconds(end - m_summary.begin);
    }

    Milliseconds durationByFrames()
    {
        restartAt(0);
        Decoder decoder(Decoder::Threads::One);
        Milliseconds pictures{};
        std::chrono::microseconds sound{};
        while (const auto frame = read()) {
            pictures = frame->time;
            if (frame->isSound() && pictures.count() == 0)
                sound += durationOf(decoder.decodeSound(*frame));
        }
        return std::max(pictures, std::chrono::round<Milliseconds>(sound));
    }

    std::ifstream m_file;
    std::string m_block = std::string(kBlockSize, '\0');
    StreamBuffer m_frames;
};

} // namespace

std::unique_ptr<FileSource> openParsedFile(const std::string& path)
{
    auto file = std::make_unique<ParsedFile>(path);
    return file->survey() ? std::move(file) : nullptr;
}

} // namespace Zarvo::Play
