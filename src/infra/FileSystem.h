#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zarvo::Infra {

struct FileStatus {
    std::string name; ///< The path given to `stat`, or the bare name of a directory entry.
    uint32_t mode = 0;
    int64_t changeTime = 0; ///< The times are seconds since 1970 UTC.
    int64_t accessTime = 0;
    int64_t writeTime = 0;
    int64_t size = 0;
};

struct DiskSpace {
    uint64_t available = 0; ///< Free bytes that this user may fill.
    uint64_t total = 0;
    uint64_t free = 0;
};

/// The operations through which file objects reach the disk. Arguments and results are those of the C functions of
/// the same names. Any thread may call them; one stream or search belongs to one thread at a time.
class IFileSystem {
public:
    /// Handles; an implementation derives its own records from them.
    struct Stream {};
    struct Search {};

    virtual ~IFileSystem() = default;

    virtual Stream* fopen(const char* path, const char* mode) = 0;
    virtual int fclose(Stream* stream) = 0;
    virtual size_t fread(void* buffer, size_t itemSize, size_t count, Stream* stream) = 0;
    virtual size_t fwrite(const void* buffer, size_t itemSize, size_t count, Stream* stream) = 0;
    virtual int fflush(Stream* stream) = 0;
    virtual int fseek(Stream* stream, int64_t offset, int origin) = 0;
    virtual int64_t ftell(Stream* stream) = 0;
    virtual char* fgets(char* buffer, int size, Stream* stream) = 0;
    virtual int fputs(const char* text, Stream* stream) = 0;
    virtual int rename(const char* from, const char* to) = 0;
    virtual int remove(const char* path) = 0;
    /// Starts a search for a path with wildcards; null when nothing matches. `findnext` answers -1 at the end.
    virtual Search* findfirst(const char* pattern, FileStatus& entry) = 0;
    virtual int findnext(Search* search, FileStatus& entry) = 0;
    virtual int findclose(Search* search) = 0;
    virtual int mkdir(const char* path) = 0;
    virtual int rmdir(const char* path) = 0;
    virtual int statfs(const char* directory, DiskSpace& space) = 0;
    virtual int access(const char* path, int mode) = 0;
    virtual int stat(const char* path, FileStatus& status) = 0;
};

/// The real file system, shared by the whole process. The files that it creates are for their owner alone.
class FileDefaultOpt : public IFileSystem {
public:
    static FileDefaultOpt& instance();

    Stream* fopen(const char* path, const char* mode) override;
    int fclose(Stream* stream) override;
    size_t fread(void* buffer, size_t itemSize, size_t count, Stream* stream) override;
    size_t fwrite(const void* buffer, size_t itemSize, size_t count, Stream* stream) override;
    int fflush(Stream* stream) override;
    int fseek(Stream* stream, int64_t offset, int origin) override;
    int64_t ftell(Stream* stream) override;
    char* fgets(char* buffer, int size, Stream* stream) override;
    int fputs(const char* text, Stream* stream) override;
    int rename(const char* from, const char* to) override;
    int remove(const char* path) override;
    Search* findfirst(const char* pattern, FileStatus& entry) override;
    int findnext(Search* search, FileStatus& entry) override;
    int findclose(Search* search) override;
    int mkdir(const char* path) override;
    int rmdir(const char* path) override;
    int statfs(const char* directory, DiskSpace& space) override;
    int access(const char* path, int mode) override;
    int stat(const char* path, FileStatus& status) override;
};

} // namespace Zarvo::Infra
