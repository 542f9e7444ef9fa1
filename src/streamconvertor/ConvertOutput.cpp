#include "streamconvertor/ConvertOutput.h"

namespace Zarvo::StreamConvertor {

using Infra::CFile;
using StreamPackage::OutputOrigin;
using StreamPackage::PackageOutputInfo;

bool CConvertOutput::open()
{
    close();
    if (!m_proc && !m_file.open(nextPath(), CFile::kWrite | CFile::kCreate | CFile::kNoInherit))
        return false;
    ++m_count;
    return true;
}

void CConvertOutput::close()
{
    if (!m_file.close())
        fail();
}

void CConvertOutput::write(const PackageOutputInfo& block)
{
    if (m_proc)
        m_proc(block);
    else if (!writeToFile(block))
        fail();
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

bool CConvertOutput::writeToFile(const PackageOutputInfo& block)
{
    if (block.origin == OutputOrigin::Absolute) {
        const auto position = static_cast<int64_t>(block.position);
        m_file.seek(position);
        if (m_file.getPosition() != position)
            return false;
    }
    return m_file.write(block.bytes()) == block.length;
}

} // namespace Zarvo::StreamConvertor
