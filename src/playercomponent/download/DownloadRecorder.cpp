#include "playercomponent/download/DownloadRecorder.h"

#include "playercomponent/log/Log.h"
#include "playercomponent/recorder/OutputFiles.h"

#include <atomic>

namespace Zarvo::QMCommon::Download {

namespace {

constexpr const char* kTag = "DownloadComponent";

class CFileRecorder : public IRecorder {
public:
    explicit CFileRecorder(std::string path) : m_path(std::move(path)) {}

    bool startRecord() override
    {
        KIT_LOG(Debug, kTag, "startRecord!\n");
        const bool opened = m_file.open(m_path);
        if (!opened)
            KIT_LOG(Error, kTag, "fopen error!\n");
        return opened;
    }

    bool setRecordExtInfo(std::string_view) override { return true; }
    bool recordData(ByteView data, int&) override { return m_file.write(data); }

    bool stopRecord() override
    {
        KIT_LOG(Debug, kTag, "stopRecord!\n");
        return m_file.close();
    }

private:
    const std::string m_path;
    CRawFile m_file;
};

class CMP4Recorder : public IRecorder {
public:
    explicit CMP4Recorder(std::string path) : m_path(std::move(path)) {}

    bool startRecord() override
    {
        switch (m_file.open(m_path)) {
        case CMp4File::OpenResult::Opened:
            KIT_LOG(Debug, kTag, "startRecord success");
            return true;
        case CMp4File::OpenResult::NoConverter:
            KIT_LOG(Error, kTag, "m_pStreamToFile == NULL");
            break;
        case CMp4File::OpenResult::CannotOpen:
            KIT_LOG(Error, kTag, "打开文件失败");
            break;
        }
        return false;
    }

    bool setRecordExtInfo(std::string_view aesKey) override
    {
        KIT_LOG(Debug, kTag, "设置下载额外信息");
        if (!m_file.setKey(aesKey))
            return false;
        KIT_LOG(Debug, kTag, "m_pStreamToFile-setExtInfo success\r\n");
        return true;
    }

    bool recordData(ByteView data, int& code) override
    {
        const int result = m_file.write(data);
        if (result == StreamConvertor::kNotOpen)
            return false;
        if (data.empty())
            KIT_LOG(Error, kTag, "recordData error");
        if (result != StreamConvertor::kOk)
            code = result;
        if (result != StreamConvertor::kKeyMismatch)
            return true;

        if (m_keyFailReported.exchange(true))
            code = StreamConvertor::kOk;
        else
            KIT_LOG(Error, "MP4Recorder", "check key failed!.\r\n");
        return false;
    }

    bool stopRecord() override
    {
        KIT_LOG(Debug, kTag, "停止下载");
        if (m_file.isOpen())
            KIT_LOG(Debug, kTag, "m_pStreamToFile != NULL\r\n");
        return m_file.close();
    }

private:
    const std::string m_path;
    CMp4File m_file;
    std::atomic<bool> m_keyFailReported = false;
};

} // namespace

std::unique_ptr<IRecorder> CRecorderFactory::createRecorder(std::string path, RecorderType type)
{
    KIT_LOG(Debug, kTag, "RecordFactory::createRecorder start!\n");
    if (type == RecorderType::Raw)
        return std::make_unique<CFileRecorder>(std::move(path));
    if (type == RecorderType::Mp4)
        return std::make_unique<CMP4Recorder>(std::move(path));
    return nullptr;
}

} // namespace Zarvo::QMCommon::Download
