#include "streamconvertor/SoundAhead.h"

#include "infra/Buffer.h"
#include "infra/File.h"
#include "streamconvertor/formats/StreamConv.h"
#include "streamparser/StreamParser.h"

#include <filesystem>

namespace Zarvo::StreamConvertor {

using StreamParser::FrameType;
using StreamParser::ParserFrameInfo;

namespace {

constexpr int64_t kTicksPerSecond = 90000;
/// Sound later than this is not looked for.
constexpr int64_t kLongestLook = kTicksPerSecond * 30;
/// Nor further into the file than this.
constexpr int64_t kMostRead = int64_t{64} * 1024 * 1024;
constexpr size_t kChunkSize = size_t{128} * 1024;
constexpr int kParserBufferSize = 1024 * 1024;
/// The writers count the pictures from where they begin to hold them, which may be a little after the parser's first.
constexpr int64_t kLeeway = kTicksPerSecond;

/// A parser handle that ends with its scope.
class CParser {
public:
    CParser() : m_handle(StreamParser_Create(kParserBufferSize)) {}
    ~CParser() { StreamParser_Destroy(m_handle); }
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    int handle() const { return m_handle; }

private:
    int m_handle;
};

/// Counts the pictures up to the first sound.
class CSoundLook {
public:
    /// False once the look has ended.
    bool take(int parser)
    {
        ParserFrameInfo frame;
        while (StreamParser_GetFrame(parser, &frame) == StreamParser::kOk) {
            if (!frame.usable())
                continue;
            if (frame.frameType == FrameType::Audio) {
                m_found = m_pictures;
                return false;
            }
            if (frame.frameType == FrameType::Video)
                m_pictures += CWaitForSound::lengthOf(frame);
            if (m_pictures > kLongestLook)
                return false;
        }
        return true;
    }

    std::optional<int64_t> found() const { return m_found && *m_found > 0 ? m_found : std::nullopt; }

private:
    int64_t m_pictures = 0;
    std::optional<int64_t> m_found;
};

} // namespace

std::optional<int64_t> picturesBeforeSound(const std::string& path)
{
    // What a pipe or a device gives, it gives once: the conversion needs it.
    if (std::error_code unknown; !std::filesystem::is_regular_file(path, unknown))
        return std::nullopt;
    Infra::CFile file;
    const CParser parser;
    if (!file.open(path, Infra::CFile::kRead | Infra::CFile::kNoInherit) || parser.handle() == 0)
        return std::nullopt;
    Memory::CPageAlignedBytes buffer(kChunkSize);
    const MutableByteView chunk = buffer.view();
    CSoundLook look;
    int64_t read = 0;
    for (int64_t count = 0; read < kMostRead && (count = file.read(chunk)) > 0; read += count) {
        // The parser refuses bytes for as long as it does not know their format, and catches up later.
        StreamParser_InputData(parser.handle(), chunk.data(), static_cast<int>(count));
        if (!look.take(parser.handle()))
            return look.found();
    }
    if (read < kMostRead && StreamParser_InputEnd(parser.handle()) == StreamParser::kOk)
        look.take(parser.handle());
    return look.found();
}

std::optional<int64_t> soundWaitFor(const std::string& path)
{
    const std::optional<int64_t> pictures = picturesBeforeSound(path);
    if (!pictures || *pictures + kLeeway <= CWaitForSound::kUsualWait)
        return std::nullopt;
    return *pictures + kLeeway;
}

} // namespace Zarvo::StreamConvertor
