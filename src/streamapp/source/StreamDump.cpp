#include "streamapp/source/StreamDump.h"

#include "infra/Immortal.h"
#include "streamsvr/util/LogPrinter.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace Zarvo::StreamApp {
namespace {

constexpr size_t kSettingLimit = 256;

struct SharedSettings {
    std::atomic<bool> on = false;
    std::mutex mutex;
    StreamDumpSettings texts;
};

SharedSettings& shared()
{
    return Infra::immortal<SharedSettings>();
}

bool fits(const char* text)
{
    return text && std::strlen(text) < kSettingLimit;
}

} // namespace

bool CStreamDump::setSettings(const char* content, const char* directory)
{
    const bool valid = fits(content) && fits(directory);
    const std::lock_guard lock(shared().mutex);
    shared().texts = valid ? StreamDumpSettings{content, directory} : StreamDumpSettings{};
    return valid;
}

StreamDumpSettings CStreamDump::settings()
{
    const std::lock_guard lock(shared().mutex);
    return shared().texts;
}

void CStreamDump::switchOn(bool on)
{
    shared().on = on;
}

bool CStreamDump::isOn()
{
    return shared().on;
}

void CStreamDump::open(const std::string& directory, const std::string& fileName)
{
    const std::string path = directory + "/" + fileName;
    if (createDirectories(directory) && !m_file.open(path, Infra::CFile::kWrite)) {
        STREAM_LOG(Error, "creat debug file error, path = %s \n", path.c_str());
        switchOn(false);
    }
}

void CStreamDump::write(ByteView frame)
{
    if (!isOpen())
        return;
    if (isOn() && (m_file.write(frame) != std::ssize(frame) || !m_file.flush())) {
        STREAM_LOG(Error, "write debug file fail \n");
        switchOn(false);
    }
    if (!isOn())
        m_file.close();
}

bool createDirectories(const std::string& path)
{
    Infra::IFileSystem& files = Infra::FileDefaultOpt::instance();
    for (size_t end = path.find('/', 1); end != std::string::npos; end = path.find('/', end + 1)) {
        const std::string directory = path.substr(0, end);
        if (files.access(directory.c_str(), F_OK) != 0 && files.mkdir(directory.c_str()) != 0)
            return false;
    }
    return !path.empty();
}

} // namespace Zarvo::StreamApp
