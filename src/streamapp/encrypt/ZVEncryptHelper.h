#pragma once

#include "mediabase/Bytes.h"

#include <map>
#include <mutex>
#include <string>

namespace Zarvo::StreamApp {

/// Where an encrypted live source leaves the key of its back channel for the talk sinks, by the content of its URL.
/// Any thread may call it. Results are 0 or -1.
class ZVEncryptHelper {
public:
    static constexpr size_t kMaxTekLength = 128;

    static ZVEncryptHelper& instance();

    /// Replaces an earlier key of that source.
    int setTek(const std::string& sourceId, ByteView tek);
    /// Changes nothing when there is no key, or no room for it.
    int getTek(const std::string& sourceId, MutableByteView buffer, size_t& length);

private:
    std::mutex m_mutex;
    std::map<std::string, Bytes> m_teks;
};

} // namespace Zarvo::StreamApp
