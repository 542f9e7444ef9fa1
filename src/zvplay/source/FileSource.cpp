#include "zvplay/source/FileSource.h"

#include <array>
#include <filesystem>
#include <fstream>

namespace Zarvo::Play {

namespace {

bool startsWithMp4Box(const std::string& path)
{
    constexpr std::string_view kFirstBoxes[] = {"ftyp", "moov", "mdat", "free", "wide"};
    constexpr size_t kSizeField = 4;

    std::array<char, 8> header{};
    std::ifstream(path, std::ios::binary).read(header.data(), header.size());
    const std::string_view type = std::string_view(header.data(), header.size()).substr(kSizeField);
    return std::ranges::count(kFirstBoxes, type) > 0;
}

} // namespace

int FileSource::Summary::seconds() const
{
    return int(std::clamp<int64_t>(std::chrono::round<std::chrono::seconds>(duration).count(), 1, INT32_MAX));
}

bool isReadableFile(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored) && std::ifstream(path).is_open();
}

std::unique_ptr<FileSource> openFile(const std::string& path)
{
    return startsWithMp4Box(path) ? openMp4File(path) : openParsedFile(path);
}

} // namespace Zarvo::Play
