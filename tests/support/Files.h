#pragma once

#include "mediabase/Bytes.h"

#include <string>

/// Files and literal bytes for tests. What fails here throws, which fails the test.
namespace Zarvo::Test {

/// A new folder that is removed, with all in it, at the end of its scope.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    const std::string& path() const { return m_path; }
    std::string file(std::string_view name) const { return m_path + "/" + std::string(name); }

    /// Makes a file and gives its path.
    std::string write(std::string_view name, ByteView content) const;

private:
    std::string m_path;
};

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, ByteView content);

/// A path inside the build folder of the running program, such as "bin/zv-frames".
std::string buildPath(std::string_view relative);

/// "00 01 fe" as bytes; spaces are optional.
Bytes fromHex(std::string_view hex);

/// Bytes that look random and are the same for the same seed.
Bytes noise(size_t size, unsigned seed = 1);

/// While it lives, no file that this process or its children write grows past `bytes`, as on a full disk: a write
/// beyond fails, and raises no signal.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit();

private:
    uint64_t m_before = 0;
};

} // namespace Zarvo::Test
