#include "playercomponent/download/DownloadRecorder.h"

#include "infra/File.h"
#include "playercomponent/log/Log.h"
#include "playercomponent/recorder/OutputFiles.h"

#include <atomic>
#include <utility>

namespace Zarvo::QMCommon::Download {

namespace {

constexpr const char* kTag = "DownloadComponent";

/// The file that a recorder created, which it removes when the download fails or leaves nothing to play. Only the
/// recorder's own thread of control (start, stop, discard) touches it.
class CWrittenFile {
public:
    explicit CWrittenFile(std::string path) : m_path(std::move(path)) {}

    const std::string& path() const { return m_path; }
    void created() { m_created = true; }

    void remove()
    {
        if (std::exchange(m_created, false))
            Infra::removeWrittenFile(m_path);
    }

    /// What a stop returns: true when the file was completed and holds something to play, which then stays.
    bool keepIf(bool playable)
    {
        if (playable)
            m_created = false;
        else if (m_created)
            KIT_LOG(Error, kTag, "the download holds nothing to play; its file is removed");
        remove();
        return playable;
    }

private:
    const std::string m_path;
    bool m_created = false;
};

class CFileRecorder : public IRecorder {
public:
    explicit CFileRecorder(std::string path) : m_written(std::move(path)) {}

    bool startRecord() override
    {
        KIT_LOG(Debug, kTag, "startRecord!\n");
        const bool opened = m_file.open(m_written.path());
        if (!opened)
            KIT_LOG(Error, kTag, "fopen error!\n");
        else
            m_written.created();
        return opened;
    }

    bool setRecordExtInfo(std::string_view) override { return true; }

    bool recordData(ByteView data, int&) override
    {
        const bool written = m_file.write(data);
        if (written && !data.empty())
            m_wroteBytes = true;
        return written;
    }

    bool stopRecord() override
    {
        KIT_LOG(Debug, kTag, "stopRecord!\n");
        const bool closed = m_file.close();
        return m_written.keepIf(closed && m_wroteBytes);
    }

    void discardRecord() override
    {
        m_file.close();
        m_written.remove();
    }

private:
    CWrittenFile m_written;
    CRawFile m_file;
    std::atomic<bool> m_wroteBytes = false;
};

class CMP4Recorder : public IRecorder {
public:
    explicit CMP4Recorder(std::string path) : m_written(std::move(path)) {}

    bool startRecord() override
    {
        switch (m_file.open(m_written.path())) {
        case CMp4File::OpenResult::Opened:
            KIT_LOG(Debug, kTag, "startRecord success");
            m_written.created();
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
        const bool completed = m_file.close();
        // An MP4 without a picture (a source that the converter cannot read, say) is no recording.
        return m_written.keepIf(completed && m_file.heldPicture());
    }

    void discardRecord() override
    {
        m_file.close();
        m_written.remove();
    }

private:
    CWrittenFile m_written;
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
