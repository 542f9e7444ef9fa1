#include "infra/File.h"

#include "infra/Assert.h"
#include "infra/Immortal.h"
#include "infra/Print.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <random>

namespace Zarvo::Infra {
namespace {

constexpr uint32_t kAccessMask = 0xF;
constexpr size_t kMaxPiece = std::numeric_limits<int32_t>::max();

/// Null for an unknown kind of access.
const char* modeText(uint32_t flags)
{
    const bool append = flags & CFile::kAppend;
    switch (flags & kAccessMask) {
    case CFile::kRead:
        return "rb";
    case CFile::kWrite:
        return append ? "ab" : "wb";
    case CFile::kReadWrite:
        if (!(flags & CFile::kCreate))
            return "rb+";
        return append ? "ab+" : "wb+";
    default:
        return nullptr;
    }
}

/// Moves the bytes piece by piece, and answers how many went. A short piece is not tried again: on a full disk
/// its rest would fit into the stream's buffer and pass for written.
template <class Bytes, class Move, class Report>
int64_t moveInPieces(Bytes bytes, const Move& move, const Report& reportShort)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const Bytes piece = bytes.subspan(done, std::min(kMaxPiece, bytes.size() - done));
        const auto count = static_cast<size_t>(move(piece));
        done += count;
        if (count < piece.size()) {
            reportShort(static_cast<intmax_t>(bytes.size()), static_cast<intmax_t>(done), piece.size(), count);
            break;
        }
    }
    return static_cast<int64_t>(done);
}

} // namespace

CFile::~CFile()
{
    close();
}

bool CFile::open(const std::string& path, uint32_t flags)
{
    close();
    const char* mode = modeText(flags);
    if (!mode)
        return false;
    m_stream = m_fileSystem.fopen(path.c_str(), (std::string(mode) + ((flags & kNoInherit) ? "e" : "")).c_str());
    if (!m_stream)
        return false;
    readPositionBack();
    if (FileStatus status; m_fileSystem.stat(path.c_str(), status) == 0)
        m_length = status.size;
    return true;
}

bool CFile::close()
{
    m_buffer.clear();
    m_length = m_position = 0;
    return !m_stream || m_fileSystem.fclose(std::exchange(m_stream, nullptr)) == 0;
}

ByteView CFile::load(const std::string& path)
{
    INFRA_ASSERT(!m_buffer.data());
    if (!open(path, kRead | kNoInherit))
        return {};
    const int64_t length = getLength();
    if (length == 0 || !m_buffer.resize(static_cast<size_t>(length)))
        return {};
    if (const int64_t count = read({m_buffer.data(), m_buffer.size()}); count != length) {
        reportShortLoad(path, length, count);
        unload();
    }
    return m_buffer.view();
}

int64_t CFile::read(MutableByteView buffer)
{
    if (!m_stream)
        return -1;
    const auto count =
        static_cast<int64_t>(buffer.empty() ? 0 : m_fileSystem.fread(buffer.data(), 1, buffer.size(), m_stream));
    m_position += count;
    return count;
}

int64_t CFile::write(ByteView bytes)
{
    if (!m_stream)
        return -1;
    const size_t count = bytes.empty() ? 0 : m_fileSystem.fwrite(bytes.data(), 1, bytes.size(), m_stream);
    noteWritten();
    return static_cast<int64_t>(count);
}

bool CFile::flush()
{
    if (!m_stream)
        return false;
    const bool flushed = m_fileSystem.fflush(m_stream) == 0;
    noteWritten();
    return flushed;
}

int64_t CFile::seek(int64_t offset, Origin origin)
{
    if (!m_stream)
        return 0;
    const int64_t base = origin == Origin::Begin ? 0 : origin == Origin::Current ? m_position : getLength();
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target))
        return 0;
    if (target == m_position && origin != Origin::End)
        return m_position;
    if (m_fileSystem.fseek(m_stream, target, SEEK_SET) != 0)
        return 0;
    readPositionBack();
    return m_position;
}

int64_t CFile::getLength()
{
    if (m_stream && m_length == 0 && m_fileSystem.fseek(m_stream, 0, SEEK_END) == 0) {
        m_length = std::max<int64_t>(0, m_fileSystem.ftell(m_stream));
        m_fileSystem.fseek(m_stream, m_position, SEEK_SET);
    }
    return m_length;
}

char* CFile::gets(std::span<char> buffer)
{
    if (buffer.size() > kMaxPiece) {
        INFRA_ERROR("Bytes need to be seeked has been over the ZARVO_MAX_INT_VALUE.\n");
        return nullptr;
    }
    if (!m_stream)
        return nullptr;
    char* line = m_fileSystem.fgets(buffer.data(), static_cast<int>(buffer.size()), m_stream);
    // The text's length would miscount a line that holds a zero byte.
    readPositionBack();
    return line;
}

int CFile::puts(const std::string& text)
{
    if (!m_stream)
        return 0;
    const int result = m_fileSystem.fputs(text.c_str(), m_stream);
    noteWritten();
    return result;
}

void CFile::reportShortLoad(const std::string& path, int64_t length, int64_t count) const
{
    INFRA_ERROR("CFile::load(): filename(%s), length(%jd), ret(%jd), %s\n", path.c_str(), length, count,
                std::strerror(errno));
}

void CFile::readPositionBack()
{
    m_position = std::max<int64_t>(0, m_fileSystem.ftell(m_stream));
}

void CFile::noteWritten()
{
    readPositionBack();
    m_length = std::max(m_length, m_position);
}

int64_t CLfsFile::read(MutableByteView buffer)
{
    if (!isOpen())
        return -1;
    return moveInPieces(
        buffer, [this](MutableByteView piece) { return CFile::read(piece); },
        [this](auto... counts) {
            INFRA_ERROR("fread get error,total %jd has read %jd,expected %zu return %zu\n", counts...);
        });
}

int64_t CLfsFile::write(ByteView bytes)
{
    if (!isOpen())
        return -1;
    return moveInPieces(
        bytes, [this](ByteView piece) { return CFile::write(piece); },
        [this](auto... counts) {
            INFRA_ERROR("fwrite get error,total %jd has write %jd,expected %zu return %zu\n", counts...);
        });
}

void CLfsFile::reportShortLoad(const std::string& path, int64_t length, int64_t count) const
{
    INFRA_ERROR("CLfsFile::load(): filename(%s), length(%jd), ret(%jd), %s\n", path.c_str(), length, count,
                std::strerror(errno));
}

bool writeFile(const std::string& path, ByteView content)
{
    // A snapshot or a recording is for others to open too, as far as the umask lets them.
    std::ofstream file(path, std::ios::binary);
    return static_cast<bool>(file << asText(content) << std::flush);
}

namespace {

constexpr mode_t kReadWriteForAll = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

/// Staged files that the kernel keeps without a name until they are placed, so that a process that dies before leaves
/// nothing behind: each by the name through which its writer opens it, with the descriptor that keeps it.
struct UnnamedFiles {
    std::mutex mutex;
    std::map<std::string, int, std::less<>> descriptors;
};

UnnamedFiles& unnamedFiles()
{
    return immortal<UnnamedFiles>();
}

/// A file without a name in the folder of `target`, and the name by which it can be opened; nullopt where the
/// folder's file system or the kernel makes none, or it could not be opened by that name.
std::optional<std::string> unnamedFileBeside(const std::filesystem::path& target)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const int descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kReadWriteForAll);
    if (descriptor < 0)
        return std::nullopt;
    std::string name = "/proc/self/fd/" + std::to_string(descriptor);
    if (::access(name.c_str(), W_OK) != 0) {
        ::close(descriptor);
        return std::nullopt;
    }
    UnnamedFiles& files = unnamedFiles();
    const std::scoped_lock lock(files.mutex);
    files.descriptors[name] = descriptor;
    return name;
}

/// The descriptor of an unnamed staged file, which the caller then owns; -1 for any other name.
int takeUnnamedFile(const std::string& staged)
{
    UnnamedFiles& files = unnamedFiles();
    const std::scoped_lock lock(files.mutex);
    const auto found = files.descriptors.find(staged);
    if (found == files.descriptors.end())
        return -1;
    const int descriptor = found->second;
    files.descriptors.erase(found);
    return descriptor;
}

bool isUnnamedFile(const std::string& staged)
{
    UnnamedFiles& files = unnamedFiles();
    const std::scoped_lock lock(files.mutex);
    return files.descriptors.contains(staged);
}

/// Makes something under a new hidden name beside `target` with `make`, which fails with EEXIST where that name is
/// taken, and answers the name.
template <class Make>
std::optional<std::filesystem::path> makeHiddenBeside(const std::filesystem::path& target, const Make& make)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < 8; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(entropy()));
        std::filesystem::path hidden = target.parent_path() / ("." + target.filename().string() + suffix);
        if (make(hidden))
            return hidden;
        if (errno != EEXIST)
            break;
    }
    return std::nullopt;
}

/// Gives an unnamed staged file the name `path`. Over a file that is there it goes by a hidden name, renamed over it,
/// so that the path names the old file or the new one at every moment.
bool nameUnnamedFile(const std::string& staged, const std::string& path)
{
    const auto linkTo = [&](const std::filesystem::path& name) {
        return ::linkat(AT_FDCWD, staged.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    };
    if (linkTo(path))
        return true;
    if (errno != EEXIST)
        return false;
    const std::optional<std::filesystem::path> hidden = makeHiddenBeside(path, linkTo);
    if (!hidden)
        return false;
    std::error_code error;
    std::filesystem::rename(*hidden, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(*hidden, ignored);
    }
    return !error;
}

} // namespace

std::string stagingFileFor(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (const fs::file_status status = fs::symlink_status(path, error);
        fs::exists(status) && !fs::is_regular_file(status))
        return path;
    const fs::path target(path);
    if (std::optional<std::string> unnamed = unnamedFileBeside(target))
        return *std::move(unnamed);
    const auto create = [](const fs::path& name) {
        const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kReadWriteForAll);
        if (descriptor < 0)
            return false;
        ::close(descriptor);
        return true;
    };
    if (const std::optional<fs::path> hidden = makeHiddenBeside(target, create))
        return hidden->string();
    return path;
}

void removeWrittenFile(const std::string& path)
{
    if (const int descriptor = takeUnnamedFile(path); descriptor >= 0) {
        ::close(descriptor);
        return;
    }
    std::error_code ignored;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ignored)))
        std::filesystem::remove(path, ignored);
}

bool placeStagedFile(const std::string& staged, const std::string& path)
{
    namespace fs = std::filesystem;
    if (staged == path)
        return true;
    std::error_code error;
    if (const fs::file_status old = fs::status(path, error); fs::is_regular_file(old))
        fs::permissions(staged, old.permissions(), error);
    if (isUnnamedFile(staged)) {
        if (!nameUnnamedFile(staged, path))
            return false;
        ::close(takeUnnamedFile(staged));
        return true;
    }
    fs::rename(staged, path, error);
    return !error;
}

} // namespace Zarvo::Infra
