#include "playercomponent/recorder/Recorder.h"

#include "playercomponent/log/Log.h"
#include "playercomponent/recorder/OutputFiles.h"

namespace Zarvo::QMCommon::Record {

namespace {

constexpr const char* kTag = "MP4Recorder";

class FileRecorder : public IRecorder {
public:
    bool startRecord(const std::string& path) override { return m_file.open(path); }
    bool setKey(std::string_view) override { return true; }
    bool recordData(ByteView data) override { return m_file.write(data); }
    bool stopRecord() override { return m_file.close(); }

private:
    CRawFile m_file;
};

class MP4Recorder : public IRecorder {
public:
    bool startRecord(const std::string& path) override
    {
        KIT_LOG(Debug, kTag, "Start\r\n");
        const CMp4File::OpenResult result = m_file.open(path);
        if (result == CMp4File::OpenResult::NoConverter)
            KIT_LOG(Error, kTag, "CreateComponentObject Failed!\n");
        else if (result == CMp4File::OpenResult::CannotOpen)
            KIT_LOG(Error, kTag, "Open File Failed!\n");
        else
            KIT_LOG(Debug, kTag, "Start End\r\n");
        return result == CMp4File::OpenResult::Opened;
    }

    bool setKey(std::string_view aesKey) override { return m_file.setKey(aesKey); }

    // The converter also refuses blocks that it keeps for later: those go on.
    bool recordData(ByteView data) override
    {
        const int result = m_file.write(data);
        if (result == StreamConvertor::kNotOpen)
            return false;
        if (data.empty())
            KIT_LOG(Error, kTag, "input parameter is invalid.\r\n");
        if (!StreamConvertor::endsRecording(result))
            return true;
        KIT_LOG(Error, kTag, "the recording ends: the converter answers %d\r\n", result);
        return false;
    }

    bool stopRecord() override { return m_file.close(); }

private:
    CMp4File m_file;
};

} // namespace

std::unique_ptr<IRecorder> createRecorder(RecorderType type)
{
    switch (type) {
    case RecorderType::Raw:
        return std::make_unique<FileRecorder>();
    case RecorderType::Mp4:
        return std::make_unique<MP4Recorder>();
    }
    return nullptr;
}

} // namespace Zarvo::QMCommon::Record
