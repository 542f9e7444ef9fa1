#pragma once

#include "mediabase/Bytes.h"

#include <array>
#include <string>

namespace Zarvo::StreamApp {

/// Reads the request head that opens either connection of an RTSP-over-HTTP tunnel. One thread at a time.
class HttpParser {
public:
    static constexpr std::string_view kGet = "GET";
    static constexpr std::string_view kPost = "POST";

    enum class Result { NotGetOrPost = -1, Read = 0, Incomplete = 1, NoCookie = 2 };

    /// Where the next bytes go; empty when nothing fits.
    MutableByteView getBuffer();
    /// `count` bytes were put there.
    void commit(size_t count) { m_length += count; }
    /// Takes the head off the buffer if it can be read.
    Result parse();

    std::string_view method() const { return m_method; }
    const std::string& sessionCookie() const { return m_sessionCookie; }
    /// After `Result::Read`, what came behind the head.
    std::string_view held() const { return asText({m_buffer.data(), m_length}); }

private:
    std::array<uint8_t, 4096> m_buffer{};
    size_t m_length = 0;
    std::string_view m_method;
    std::string m_sessionCookie;
};

/// As much of an HTTP request as may be logged: its header lines and its body can hold credentials.
std::string requestLineForLog(std::string_view request);

} // namespace Zarvo::StreamApp
