/*
 * Gathers a container's blocks in memory and writes them to the file in large pieces, or hands
 * each block straight to the proc when there is one. A block that continues the gathered bytes
 * joins them; one placed elsewhere sends them out first, so a writer can go back and patch a
 * header. A failed write sets a flag that nothing here clears, and from then on commit places no
 * file.
 */
#include "streamconvertor/ConvertOutput.h"

namespace Zarvo::StreamConvertor {

using Infra::CFile;
using StreamPackage::OutputOrigin;
using StreamPackage::PackageOutputInfo;

namespace {

// With a write for every frame, system calls would cost more than the conversion.
constexpr size_t kWriteSize = size_t{256} * 1024;

} // namespace

CConvertOutput::~CConvertOutput()
{
    // The write below can still fail. Without the proc, that only sets the flag, and nobody is
    // called from a destructor.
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
        // The count goes up only after a successful open, so a failed one leaves the same name for
        // the next try.
        const std::string path = nextPath();
        const std::string written = m_replaces ? Infra::stagingFileFor(path) : path;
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
    close();
    if (m_failed)
        return false;
    bool placed = true;
    for (int index = 0; index < std::ssize(m_written); ++index) {
        const std::string path = pathOf(index);
        if (!Infra::placeStagedFile(m_written[index], path)) {
            placed = false;
            continue;
        }
        // An entry equal to its final path marks a placed file, which removeUnplaced must leave
        // alone.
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

void CConvertOutput::notify(ConvertResult code)
{
    if (code == kUnsupported)
        ++m_unsupportedCount;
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
    // The slash counts too, so that a dot in a directory is not taken for an extension: "a.b/rec"
    // becomes "a.b/rec_1", and "a.b/rec.mp4" becomes "a.b/rec_1.mp4".
    const size_t mark = m_path.find_last_of("./");
    const size_t extension = mark != std::string::npos && m_path[mark] == '.' ? mark : m_path.size();
    return std::string(m_path).insert(extension, "_" + std::to_string(index));
}

void CConvertOutput::writeToFile(const PackageOutputInfo& block)
{
    // With 100 bytes gathered from position 1000, a block for 1100 is appended, while one for 40
    // sends the 100 out and starts again at 40.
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
    // The position is compared first, so that a seek that went wrong does not put the bytes over
    // others.
    const bool written = m_file.getPosition() == position && m_file.write(m_pending) == std::ssize(m_pending);
    m_pendingPosition += m_pending.size();
    m_pending.clear();
    if (!written)
        fail();
}

} // namespace Zarvo::StreamConvertor
