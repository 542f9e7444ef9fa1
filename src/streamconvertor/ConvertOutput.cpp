#include "streamconvertor/ConvertOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

namespace Zarvo::StreamConvertor {

using Infra::CFile;
using StreamPackage::OutputOrigin;
using StreamPackage::PackageOutputInfo;

namespace {

// With a write for every frame, system calls would cost more than the conversion.
constexpr size_t kWriteSize = size_t{256} * 1024;

/// A new and empty file beside the path, hidden, with the permissions that the umask gives a new file; the path itself
/// where it is not a regular file (a device, a link) or nothing can be created beside it.
std::string stagingPathFor(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (const fs::file_status status = fs::symlink_status(path, error);
        fs::exists(status) && !fs::is_regular_file(status))
        return path;
    const fs::path target(path);
    std::random_device entropy;
    for (int attempt = 0; attempt < 8; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(entropy()));
        fs::path staged = target.parent_path() / ("." + target.filename().string() + suffix);
        constexpr mode_t kReadWriteForAll = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
        if (const int descriptor = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kReadWriteForAll);
            descriptor >= 0) {
            ::close(descriptor);
            return staged.string();
        }
        if (errno != EEXIST)
            break;
    }
    return path;
}

} // namespace

CConvertOutput::~CConvertOutput()
{
    m_errorProc = nullptr;
    writePending();
    if (m_replaces) {
        close();
        removeUnplaced();
    }
}

bool CConvertOutput::open()
{
    close();
    if (!m_proc) {
        const std::string path = nextPath();
        const std::string written = m_replaces ? stagingPathFor(path) : path;
        if (!m_file.open(written, CFile::kWrite | CFile::kCreate | CFile::kNoInherit)) {
            if (written != path)
                Infra::removeWrittenFile(written);
            return false;
        }
        m_written.push_back(written);
    }
    ++m_count;
    return true;
}

void CConvertOutput::flush()
{
    writePending();
    if (m_file.isOpen() && !m_file.flush())
        fail();
}

void CConvertOutput::close()
{
    writePending();
    m_pendingPosition = 0;
    if (!m_file.close())
        fail();
}

void CConvertOutput::removeFiles()
{
    close();
    for (const std::string& written : m_written)
        Infra::removeWrittenFile(written);
    m_written.clear();
    if (!m_proc)
        m_count = 0;
}

bool CConvertOutput::commit()
{
    namespace fs = std::filesystem;
    close();
    if (m_failed)
        return false;
    bool placed = true;
    for (int index = 0; index < std::ssize(m_written); ++index) {
        const std::string path = pathOf(index);
        if (m_written[index] == path)
            continue;
        std::error_code error;
        // The file that is replaced passes its permissions on, as when it was written over.
        if (const fs::file_status old = fs::status(path, error); fs::is_regular_file(old))
            fs::permissions(m_written[index], old.permissions(), error);
        fs::rename(m_written[index], path, error);
        if (error) {
            placed = false;
            continue;
        }
        m_written[index] = path;
    }
    if (!placed)
        fail();
    return placed;
}

void CConvertOutput::removeUnplaced()
{
    for (int index = 0; index < std::ssize(m_written); ++index) {
        if (m_written[index] != pathOf(index))
            Infra::removeWrittenFile(m_written[index]);
    }
    m_written.clear();
}

void CConvertOutput::write(const PackageOutputInfo& block)
{
    if (m_proc)
        m_proc(block);
    else
        writeToFile(block);
}

void CConvertOutput::append(ByteView bytes)
{
    if (!bytes.empty())
        write({.data = bytes.data(), .length = static_cast<uint32_t>(bytes.size())});
}

void CConvertOutput::notify(ConvertResult code) const
{
    if (m_errorProc)
        m_errorProc(code);
}

void CConvertOutput::fail()
{
    m_failed = true;
    notify(kWriteFailed);
}

std::string CConvertOutput::pathOf(int index) const
{
    if (index == 0)
        return m_path;
    const size_t mark = m_path.find_last_of("./");
    const size_t extension = mark != std::string::npos && m_path[mark] == '.' ? mark : m_path.size();
    return std::string(m_path).insert(extension, "_" + std::to_string(index));
}

void CConvertOutput::writeToFile(const PackageOutputInfo& block)
{
    if (block.origin == OutputOrigin::Absolute && block.position != m_pendingPosition + m_pending.size()) {
        writePending();
        m_pendingPosition = block.position;
    }
    Zarvo::append(m_pending, block.bytes());
    if (m_pending.size() >= kWriteSize)
        writePending();
}

void CConvertOutput::writePending()
{
    if (m_pending.empty())
        return;
    const auto position = static_cast<int64_t>(m_pendingPosition);
    m_file.seek(position);
    const bool written = m_file.getPosition() == position && m_file.write(m_pending) == std::ssize(m_pending);
    m_pendingPosition += m_pending.size();
    m_pending.clear();
    if (!written)
        fail();
}

} // namespace Zarvo::StreamConvertor
