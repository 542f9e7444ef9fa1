#include "streamconvertor/components/FileToFile.h"

#include "infra/Buffer.h"
#include "streamconvertor/SoundAhead.h"

#include <filesystem>

namespace Zarvo::StreamConvertor {

namespace {

constexpr size_t kChunkSize = size_t{128} * 1024;
constexpr int kComplete = 100;

} // namespace

CFileToFile::CFileToFile(std::string_view sourceName, std::string_view destinationName)
    : TFileConvertor(sourceName, destinationName), CThread("FileToFileThread")
{
}

CFileToFile::~CFileToFile()
{
    stopAndWait();
}

bool CFileToFile::openWithCallback(const std::string& inputPath, OutputProc proc)
{
    if (!openInput(inputPath) || !openContext(proc))
        return false;
    awaitSound(inputPath);
    return true;
}

bool CFileToFile::open(const std::string& inputPath, const std::string& outputPath)
{
    // Opening the output would empty the input.
    if (std::error_code missing; std::filesystem::equivalent(inputPath, outputPath, missing))
        return succeeded(kBadInput);
    // A file that was there stays as it was until the conversion has succeeded.
    if (!openInput(inputPath) || !openContext(ReplacedFile{outputPath}))
        return false;
    awaitSound(inputPath);
    return true;
}

bool CFileToFile::start(ErrorProc errorProc)
{
    if (!context())
        return succeeded(kNotOpen);
    if (looping() || m_progress == kComplete)
        return true;
    m_errorProc = errorProc;
    context()->setErrorProc([this](ConvertResult code) { m_pendingError = code; });
    return succeeded(CreateThread() ? kOk : kNoHandle);
}

bool CFileToFile::getProgress(int& percent)
{
    percent = m_progress;
    return true;
}

bool CFileToFile::stop()
{
    stopAndWait();
    if (!context())
        return succeeded(kNotOpen);
    if (m_progress != kComplete) {
        noteFailure(finishContext());
        conclude();
    }
    m_progress = kComplete;
    destroyContext();
    m_input.close();
    return succeeded(m_outcome);
}

void CFileToFile::threadProc()
{
    Memory::CPageAlignedBytes buffer(kChunkSize);
    while (looping()) {
        // Read into the parser's own window where it has room, which spares it a copy of every byte.
        MutableByteView chunk = context()->inputRoom(kChunkSize);
        if (chunk.empty())
            chunk = buffer.view();
        const int64_t count = m_input.read(chunk);
        if (count <= 0) {
            finishAtEndOfInput();
            return;
        }
        convertChunk(chunk.first(static_cast<size_t>(count)));
    }
}

bool CFileToFile::openInput(const std::string& path)
{
    if (context())
        stop();
    if (!m_input.open(path, Infra::CFile::kRead | Infra::CFile::kNoInherit))
        return succeeded(kCannotOpenFile);
    m_inputLength = m_input.getLength();
    m_pendingError = m_outcome = kOk;
    m_progress = 0;
    return true;
}

void CFileToFile::awaitSound(const std::string& inputPath)
{
    // The whole file is there to be read ahead, and the output is not watched as it is written: the first pictures
    // may wait for sound that comes later than a live stream could wait for.
    if (const std::optional<int64_t> wait = soundWaitFor(inputPath))
        context()->waitForSoundUpTo(*wait);
}

void CFileToFile::convertChunk(ByteView chunk)
{
    // The parser refuses bytes for as long as it does not know their format, and catches up later.
    if (const ConvertResult result = context()->inputData(chunk); result != kBadInput)
        noteFailure(result);
    if (m_inputLength > 0)
        m_progress = static_cast<int>(std::min<int64_t>(m_input.getPosition() * 100 / m_inputLength, kComplete - 1));
    reportPendingError();
}

void CFileToFile::finishAtEndOfInput()
{
    if (m_input.getPosition() < m_inputLength)
        noteFailure(kCannotOpenFile);
    noteFailure(finishContext());
    if (m_input.getPosition() > 0 && !context()->hasConverted())
        noteFailure(kBadInput);
    conclude();
    reportPendingError();
    m_progress = kComplete;
}

void CFileToFile::conclude()
{
    if (m_outcome == kOk && !context()->commitOutput())
        noteFailure(kWriteFailed);
    // What a failed conversion leaves is not the file that was asked for.
    if (m_outcome != kOk)
        context()->removeOutput();
}

void CFileToFile::reportPendingError()
{
    if (const ConvertResult code = std::exchange(m_pendingError, kOk); code != kOk && m_errorProc)
        m_errorProc(code);
}

void CFileToFile::noteFailure(ConvertResult result)
{
    if (m_outcome == kOk)
        m_outcome = result;
}

} // namespace Zarvo::StreamConvertor
