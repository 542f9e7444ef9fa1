#pragma once

#include "infra/File.h"

#include <string>

namespace Zarvo::StreamApp {

/// The process-wide settings of the stream dump, which the console changes.
struct StreamDumpSettings {
    std::string content; ///< Names the stream to dump, in the form of its URL.
    std::string directory;
};

/// A source's dump file, for debugging. One thread at a time; any thread may call the static operations.
class CStreamDump {
public:
    /// Texts of 256 characters or more, or null, clear both settings and give false.
    static bool setSettings(const char* content, const char* directory);
    static StreamDumpSettings settings();
    static void switchOn(bool on);
    static bool isOn();

    bool isOpen() const { return m_file.isOpen(); }
    /// Makes the directory as `createDirectories` does. A file that cannot be made switches dumping off.
    void open(const std::string& directory, const std::string& fileName);
    /// Closes the file instead once dumping is off. A short write switches it off.
    void write(ByteView frame);

private:
    Infra::CFile m_file;
};

/// Makes every directory that the path names in front of a '/'.
bool createDirectories(const std::string& path);

} // namespace Zarvo::StreamApp
