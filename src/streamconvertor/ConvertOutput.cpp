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
    m_errorProc = nullptr;
    writePending();
}

bool CConvertOutput::open()
{
    close();
    if (!m_proc && !m_file.open(nextPath(), CFile::kWrite | CFile::kCreate | CFile::kNoInherit))
        return false;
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
    if (m_proc)
        return;
    const int written = m_count;
    for (m_count = 0; m_count < written; ++m_count)
        Infra::removeWrittenFile(nextPath());
    m_count = 0;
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

std::string CConvertOutput::nextPath() const
{
    if (m_count == 0)
        return m_path;
    const size_t mark = m_path.find_last_of("./");
    const size_t extension = mark != std::string::npos && m_path[mark] == '.' ? mark : m_path.size();
    return std::string(m_path).insert(extension, "_" + std::to_string(m_count));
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
