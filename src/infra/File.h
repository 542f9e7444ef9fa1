#pragma once

#include "infra/Buffer.h"
#include "infra/FileSystem.h"
#include "mediabase/Bytes.h"

#include <span>
#include <string>

namespace Zarvo::Infra {

/// A buffered file that knows its position and length. For one thread at a time.
class CFile {
public:
    /// One of the first three, with any of the others.
    enum OpenFlag : uint32_t {
        kRead = 0,
        kWrite = 1,     ///< Creates the file, and empties it unless `kAppend` is given.
        kReadWrite = 2, ///< Needs an existing file unless `kCreate` is given.
        kNoInherit = 0x80,
        kCreate = 0x1000,
        kAppend = 0x2000,
    };

    enum class Origin { Begin, Current, End };

    explicit CFile(IFileSystem& fileSystem = FileDefaultOpt::instance()) : m_fileSystem(fileSystem) {}
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    /// Closes an open file first.
    bool open(const std::string& path, uint32_t flags = kRead);
    /// False when buffered bytes could not be written.
    bool close();
    bool isOpen() const { return m_stream != nullptr; }

    /// Opens a file and reads all of it. The bytes live until `unload`; there are none on failure.
    ByteView load(const std::string& path);
    void unload() { close(); }

    /// These answer the count of bytes moved, or -1 when the file is closed.
    virtual int64_t read(MutableByteView buffer);
    virtual int64_t write(ByteView bytes);
    bool flush();

    /// The new position; 0 on failure, which leaves `getPosition` as it was.
    int64_t seek(int64_t offset, Origin origin = Origin::Begin);
    int64_t getPosition() const { return m_position; }
    int64_t getLength();

    /// Reads a line, with its line feed, as a terminated text. Null at the end.
    char* gets(std::span<char> buffer);
    /// Negative on failure, 0 when the file is closed.
    int puts(const std::string& text);

protected:
    virtual void reportShortLoad(const std::string& path, int64_t length, int64_t count) const;

private:
    void readPositionBack();
    void noteWritten();

    IFileSystem& m_fileSystem;
    IFileSystem::Stream* m_stream = nullptr;
    Memory::CBuffer m_buffer;
    int64_t m_length = 0; ///< 0 also while it is not known.
    int64_t m_position = 0;
};

/// A file for large transfers: it moves them in pieces and logs one that ends early.
class CLfsFile : public CFile {
public:
    using CFile::CFile;

    int64_t read(MutableByteView buffer) override;
    int64_t write(ByteView bytes) override;

private:
    void reportShortLoad(const std::string& path, int64_t length, int64_t count) const override;
};

/// Writes all of `content` to a new file, or over an old one, with the permissions that the umask gives any new file.
/// False when any of it could not be written. Any thread may call it.
bool writeFile(const std::string& path, ByteView content);

/// Removes what a failed write left at the path: a regular file only, never a device or a folder that was written
/// into. Of a file from `stagingFileFor`, it ends it. Any thread may call it.
void removeWrittenFile(const std::string& path);

/// For a file that is to take the place of `path` only once it is complete, so that a failure leaves what was there:
/// the name of a new, empty file in the folder of `path`, with the permissions that the umask gives a new file. Where
/// the system can, the file has no name in the folder until it is placed, so that a process killed before leaves
/// nothing there; it is opened by the name answered, and lives until `placeStagedFile` or `removeWrittenFile`.
/// Elsewhere it is a hidden file beside `path`. `path` itself where it names something other than a regular file (a
/// device, a link), or where nothing can be made beside it.
std::string stagingFileFor(const std::string& path);

/// Puts a file from `stagingFileFor` in the place of `path`, replacing what was there at once; the file that was
/// there passes its permissions on, as when it was written over. False when it could not be put there.
bool placeStagedFile(const std::string& staged, const std::string& path);

} // namespace Zarvo::Infra
