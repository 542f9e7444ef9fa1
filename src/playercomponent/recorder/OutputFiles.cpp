#include "playercomponent/recorder/OutputFiles.h"

#include "infra/LastError.h"

namespace Zarvo::QMCommon {

bool CRawFile::open(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    m_file.reset(std::fopen(path.c_str(), "wbe"));
    return m_file != nullptr;
}

bool CRawFile::write(ByteView data)
{
    const std::lock_guard lock(m_mutex);
    return m_file && (data.empty() || std::fwrite(data.data(), data.size(), 1, m_file.get()) == 1);
}

bool CRawFile::close()
{
    const std::lock_guard lock(m_mutex);
    if (!m_file)
        return false;
    const bool lostBytes = std::ferror(m_file.get());
    return std::fclose(m_file.release()) == 0 && !lostBytes;
}

CMp4File::CMp4File()
{
    StreamConvertor::registerComponents();
}

CMp4File::~CMp4File()
{
    close();
}

CMp4File::OpenResult CMp4File::open(const std::string& path)
{
    close();
    const auto converter =
        Component::createComponentObject<StreamConvertor::IStreamToFile>(Component::kLocalClass, {}, "UNKNOWN", "MP4");
    if (!converter)
        return OpenResult::NoConverter;
    if (!converter->open(path))
        return OpenResult::CannotOpen;
    const std::lock_guard lock(m_mutex);
    m_converter = converter;
    return OpenResult::Opened;
}

bool CMp4File::isOpen() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_converter);
}

bool CMp4File::setKey(std::string_view aesKey)
{
    const std::lock_guard lock(m_mutex);
    return !aesKey.empty() && m_converter && m_converter->setExtInfo("encryptkey_aes", asBytes(aesKey));
}

int CMp4File::write(ByteView data)
{
    const std::lock_guard lock(m_mutex);
    if (!m_converter)
        return StreamConvertor::kNotOpen;
    return data.empty() || m_converter->inputData(data) ? StreamConvertor::kOk : Infra::getLastErrorCode();
}

bool CMp4File::close()
{
    const std::lock_guard lock(m_mutex);
    const bool completed = m_converter && m_converter->close();
    int64_t pictureWritten = 0;
    m_heldPicture = completed && m_converter->getOption("picturewritten", pictureWritten) && pictureWritten != 0;
    m_converter = {};
    return completed;
}

bool CMp4File::heldPicture() const
{
    const std::lock_guard lock(m_mutex);
    return m_heldPicture;
}

} // namespace Zarvo::QMCommon
