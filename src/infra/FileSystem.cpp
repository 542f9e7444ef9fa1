/*
 * Carries out the file interface with POSIX and C stdio calls. A stream handle is a heap record
 * with a `FILE*` and its buffer; a search handle is one with the full list of matches and a
 * cursor. `fopen` and `findfirst` hand such a record to the caller, and `fclose` and `findclose`
 * delete it, so a handle is dead after that call.
 */
#include "infra/FileSystem.h"

#include "infra/Assert.h"
#include "infra/Immortal.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace Zarvo::Infra {
namespace {

struct BufferedStream : IFileSystem::Stream {
    FILE* file = nullptr;
    // Lent to stdio by `setvbuf`, so it must live until `std::fclose` has returned.
    std::array<char, 16384> buffer{};
};

struct GlobSearch : IFileSystem::Search {
    // Also runs when `findfirst` gives up, so the matches are released on that path too.
    ~GlobSearch() { globfree(&matches); }

    glob_t matches{};
    size_t next = 0;
};

// The cast is unchecked: the stream must come from `FileDefaultOpt::fopen`.
FILE* fileOf(IFileSystem::Stream* stream)
{
    return static_cast<BufferedStream*>(stream)->file;
}

// Translates an fopen mode into flags for `open`. A letter counts wherever it stands: "w" gives
// O_WRONLY | O_CREAT | O_TRUNC, and both "rb+" and "r+b" give O_RDWR.
int openFlags(std::string_view mode)
{
    const auto has = [mode](char letter) { return mode.find(letter) != std::string_view::npos; };
    const int access = has('+') ? O_RDWR : has('r') ? O_RDONLY : O_WRONLY;
    return access | (has('r') ? 0 : O_CREAT) | (has('a') ? O_APPEND : 0) | (has('w') ? O_TRUNC : 0) |
           (has('e') ? O_CLOEXEC : 0);
}

} // namespace

FileDefaultOpt& FileDefaultOpt::instance()
{
    return immortal<FileDefaultOpt>();
}

IFileSystem::Stream* FileDefaultOpt::fopen(const char* path, const char* mode)
{
    INFRA_ASSERT(mode != NULL);
    const size_t len = std::strlen(mode);
    INFRA_ASSERT(len > 0);

    auto stream = std::make_unique<BufferedStream>();
    // A new file has the permissions that the umask leaves, as with fopen.
    constexpr mode_t kReadWriteForAll = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    const int descriptor = ::open(path, openFlags(mode), kReadWriteForAll);
    if (descriptor < 0)
        return nullptr;
    // `fdopen` neither creates nor truncates, so `openFlags` must already have asked for that. On
    // failure the descriptor still belongs to this function.
    stream->file = fdopen(descriptor, mode);
    if (!stream->file) {
        ::close(descriptor);
        return nullptr;
    }
    // Must come before the first read or write on the stream.
    std::setvbuf(stream->file, stream->buffer.data(), _IOFBF, stream->buffer.size());
    return stream.release();
}

int FileDefaultOpt::fclose(Stream* stream)
{
    // Closing flushes the buffer inside the record, so the record is deleted only after
    // `std::fclose` returns. The base has no virtual destructor, hence the cast to the real type.
    const std::unique_ptr<BufferedStream> owned(static_cast<BufferedStream*>(stream));
    return std::fclose(owned->file);
}

size_t FileDefaultOpt::fread(void* buffer, size_t itemSize, size_t count, Stream* stream)
{
    return std::fread(buffer, itemSize, count, fileOf(stream));
}

size_t FileDefaultOpt::fwrite(const void* buffer, size_t itemSize, size_t count, Stream* stream)
{
    return std::fwrite(buffer, itemSize, count, fileOf(stream));
}

int FileDefaultOpt::fflush(Stream* stream)
{
    return std::fflush(fileOf(stream));
}

int FileDefaultOpt::fseek(Stream* stream, int64_t offset, int origin)
{
    return fseeko(fileOf(stream), offset, origin);
}

int64_t FileDefaultOpt::ftell(Stream* stream)
{
    return ftello(fileOf(stream));
}

char* FileDefaultOpt::fgets(char* buffer, int size, Stream* stream)
{
    return std::fgets(buffer, size, fileOf(stream));
}

int FileDefaultOpt::fputs(const char* text, Stream* stream)
{
    return std::fputs(text, fileOf(stream));
}

int FileDefaultOpt::rename(const char* from, const char* to)
{
    return std::rename(from, to);
}

int FileDefaultOpt::remove(const char* path)
{
    return std::remove(path);
}

IFileSystem::Search* FileDefaultOpt::findfirst(const char* pattern, FileStatus& entry)
{
    auto search = std::make_unique<GlobSearch>();
    // GLOB_PERIOD lets wildcards match names with a leading dot. A search whose matches can no
    // longer be read ends as null too.
    if (glob(pattern, GLOB_PERIOD, nullptr, &search->matches) != 0 || findnext(search.get(), entry) != 0)
        return nullptr;
    return search.release();
}

// The cursor moves on before the result is known, so a vanished entry is skipped and not tried
// again.
int FileDefaultOpt::findnext(Search* search, FileStatus& entry)
{
    auto& found = *static_cast<GlobSearch*>(search);
    while (found.next < found.matches.gl_pathc) {
        // An entry may have gone since the search began.
        if (stat(found.matches.gl_pathv[found.next++], entry) == 0) {
            // For "a/b.txt" the slash is at 1, so two characters go. Without a slash `npos + 1`
            // wraps to 0 and the name stays whole.
            entry.name.erase(0, entry.name.rfind('/') + 1);
            return 0;
        }
    }
    return -1;
}

int FileDefaultOpt::findclose(Search* search)
{
    const std::unique_ptr<GlobSearch> owned(static_cast<GlobSearch*>(search));
    return owned ? 0 : -1;
}

int FileDefaultOpt::mkdir(const char* path)
{
    return ::mkdir(path, ACCESSPERMS);
}

int FileDefaultOpt::rmdir(const char* path)
{
    return ::rmdir(path);
}

int FileDefaultOpt::statfs(const char* directory, DiskSpace& space)
{
    struct statvfs disk {};
    if (::statvfs(directory, &disk) != 0)
        return -1;
    // Block counts are in units of `f_frsize`: 1000 blocks of 4096 make 4096000 bytes.
    space = {disk.f_bavail * disk.f_frsize, disk.f_blocks * disk.f_frsize, disk.f_bfree * disk.f_frsize};
    return 0;
}

int FileDefaultOpt::access(const char* path, int mode)
{
    return ::access(path, mode);
}

// Follows symbolic links, and leaves `status` untouched on failure.
int FileDefaultOpt::stat(const char* path, FileStatus& status)
{
    struct stat file {};
    if (::stat(path, &file) != 0)
        return -1;
    status = {path, file.st_mode, file.st_ctime, file.st_atime, file.st_mtime, file.st_size};
    return 0;
}

} // namespace Zarvo::Infra
