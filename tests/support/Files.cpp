/*
 * Gives tests their scratch folders, whole-file reads and writes, paths in the build tree, literal
 * or repeatable bytes, and a cap on file size. The two guard classes undo their work in their
 * destructors, so their scope decides how long a folder or a limit lasts.
 */
#include "support/Files.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace Zarvo::Test {

namespace fs = std::filesystem;

TempDir::TempDir() : m_path(fs::temp_directory_path() / "zv-test-XXXXXX")
{
    // mkdtemp writes the unique name over the six X's in place, so m_path names the real folder
    // from here on.
    if (!mkdtemp(m_path.data()))
        throw std::runtime_error("cannot make " + m_path);
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failure instead of throwing; an exception out of a
    // destructor would end the program.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::string TempDir::write(std::string_view name, ByteView content) const
{
    writeFile(file(name), content);
    return file(name);
}

Bytes readFile(const std::string& path)
{
    Bytes content(fs::file_size(path));
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(content.data()), std::ssize(content)))
        throw std::runtime_error("cannot read " + path);
    return content;
}

void writeFile(const std::string& path, ByteView content)
{
    std::ofstream out(path, std::ios::binary);
    // The flush brings a failed write out here, for example at a size limit; the stream's
    // destructor would swallow it.
    if (!(out << asText(content) << std::flush))
        throw std::runtime_error("cannot write " + path);
}

std::string buildPath(std::string_view relative)
{
    // Two steps up from the program: /b/bin/tests gives /b, so the program must lie exactly one
    // folder below the build folder.
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / relative;
}

Bytes fromHex(std::string_view hex)
{
    std::string digits(hex);
    std::erase(digits, ' ');
    if (digits.size() % 2)
        throw std::invalid_argument("half a byte in " + digits);

    Bytes bytes;
    // "00 01 fe" has become "0001fe" and gives 0, 1 and 254.
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

Bytes noise(size_t size, unsigned seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same bytes with every
    // standard library.
    std::mt19937 generator(seed);
    Bytes bytes(size);
    std::ranges::generate(bytes, [&] { return static_cast<uint8_t>(generator()); });
    return bytes;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_before = limit.rlim_cur;
    // By default this signal kills the process that writes past the limit; ignored, the write
    // fails with an error instead. Child programs inherit both the limit and the ignored signal.
    std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit moves, and never above the hard one, which would be refused. As the hard
    // limit stays, the destructor can raise the soft one again without privileges.
    limit.rlim_cur = std::min<uint64_t>(bytes, limit.rlim_max);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        throw std::runtime_error("cannot limit the size of files");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_before;
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace Zarvo::Test
