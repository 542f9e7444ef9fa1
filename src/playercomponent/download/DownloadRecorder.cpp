#include "playercomponent/download/DownloadRecorder.h"

#include "infra/File.h"
#include "playercomponent/log/Log.h"
#include "playercomponent/recorder/OutputFiles.h"

#include <atomic>
#include <utility>

namespace Zarvo::QMCommon::Download {

namespace {

constexpr const char* kTag = "DownloadComponent";

/// The file that a recorder created, which it removes when the download fails or leaves nothing to play. Until the
/// download is complete it is written beside its path without a name, or under a hidden one, so that a failure leaves a
/// file that was at the path as it was. Only the recorder's own thread of control (start, stop, discard) touches it.
class CWrittenFile {
public:
    explicit CWrittenFile(std::string path) : m_path(std::move(path)) {}

    /// Where to write; `began` tells whether it could be opened.
    const std::string& begin()
    {
        remove();
        m_written = Infra::stagingFileFor(m_path);
        return m_written;
    }

    void began(bool opened)
    {
        if (opened)
            m_created = true;
        else if (m_written != m_path)
            Infra::removeWrittenFile(m_written);
    }

    /// Whether a file was begun that is neither in its place nor removed.
    bool began() const { return m_created; }

    void remove()
    {
        if (std::exchange(m_created, false))
            Infra::removeWrittenFile(m_written);
    }

    /// What a stop returns: true when the file was completed and holds something to play, which then takes its place.
    bool keepIf(bool playable)
    {
        if (!m_created)
            return playable;
        const bool placed = playable && Infra::placeStagedFile(m_written, m_path);
        if (!playable)
            KIT_LOG(Error, kTag, "the download holds nothing to play; its file is removed");
        else if (!placed)
            KIT_LOG(Error, kTag, "the download cannot take the place of %s; its file is removed", m_path.c_str());
        if (placed)
            m_created = false;
        remove();
        return placed;
    }

private:
    const std::string m_path;
    std::string m_written;
    bool m_created = false;
};

class CFileRecorder : public IRecorder {
public:
    explicit CFileRecorder(std::string path) : m_written(std::move(path)) {}

    // One that nobody stopped ends as a stop would end it: in its place, or removed.
    ~CFileRecorder() override
    {
        if (m_written.began())
            stopRecord();
    }

    bool startRecord() override
    {
        KIT_LOG(Debug, kTag, "startRecord!\n");
        const bool opened = m_file.open(m_written.begin());
        if (!opened)
            KIT_LOG(Error, kTag, "fopen error!\n");
        m_written.began(opened);
        return opened;
    }

    bool setRecordExtInfo(std::string_view) override { return true; }

    bool recordData(ByteView data, int& code) override
    {
        const bool written = m_file.write(data);
        if (!written)
            code = StreamConvertor::kWriteFailed;
        else if (!data.empty())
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

    ~CMP4Recorder() override
    {
        if (m_written.began())
            stopRecord();
    }

    bool startRecord() override
    {
        const CMp4File::OpenResult opened = m_file.open(m_written.begin());
        m_written.began(opened == CMp4File::OpenResult::Opened);
        switch (opened) {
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
