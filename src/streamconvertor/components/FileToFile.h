#pragma once

#include "infra/Thread.h"
#include "streamconvertor/components/FileConvertor.h"

#include <atomic>

namespace Zarvo::StreamConvertor {

/// The "FileToFile" component. While its thread runs, that thread alone touches all but the progress.
class CFileToFile : public TFileConvertor<IFileToFile>, private Infra::CThread {
public:
    CFileToFile(std::string_view sourceName, std::string_view destinationName);
    ~CFileToFile() override;

    bool openWithCallback(const std::string& inputPath, OutputProc proc) override;
    bool open(const std::string& inputPath, const std::string& outputPath) override;
    bool start(ErrorProc errorProc) override;
    bool getProgress(int& percent) override;
    bool stop() override;

private:
    void threadProc() override;
    bool openInput(const std::string& path);
    /// Lets the writers wait for sound that the file has further on than they usually wait.
    void awaitSound(const std::string& inputPath);
    void convertChunk(ByteView chunk);
    void finishAtEndOfInput();
    /// Once the outcome is known: the output takes its place, or nothing stays of it.
    void conclude();
    void reportPendingError();
    void noteFailure(ConvertResult result);

    Infra::CFile m_input;
    int64_t m_inputLength = 0;
    ErrorProc m_errorProc;
    ConvertResult m_pendingError = kOk;
    ConvertResult m_outcome = kOk; ///< The first failure.
    std::atomic<int> m_progress = 0;
};

} // namespace Zarvo::StreamConvertor
