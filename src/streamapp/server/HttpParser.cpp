#include "streamapp/server/HttpParser.h"

#include "streamapp/rtsp/RtspLogText.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamsvr/util/LogPrinter.h"

#include <cstring>

namespace Zarvo::StreamApp {

namespace {

constexpr const char* kCookieHeader = "x-sessioncookie: ";

} // namespace

std::string requestLineForLog(std::string_view request)
{
    return maskSecrets(firstLine(request));
}

MutableByteView HttpParser::getBuffer()
{
    if (m_length == m_buffer.size())
        STREAM_LOG(Error, "insufficient buffer\n");
    return std::span(m_buffer).subspan(m_length);
}

HttpParser::Result HttpParser::parse()
{
    const std::string_view text = held();
    const auto body = after(text, kHeadEnd);
    if (!body) {
        STREAM_LOG(Error, "http msg is not complete\n");
        return Result::Incomplete;
    }
    if (!text.starts_with(kGet) && !text.starts_with(kPost)) {
        STREAM_LOG(Error, "unexpected HTTP request (%s)\n", requestLineForLog(text).c_str());
        return Result::NotGetOrPost;
    }
    m_method = text.starts_with(kGet) ? kGet : kPost;

    const auto cookie = after(text, kCookieHeader);
    if (!cookie || !contains(*cookie, kLineEnd)) {
        STREAM_LOG(Error, "no %s error\n", kCookieHeader);
        return Result::NoCookie;
    }
    m_sessionCookie = cookie->substr(0, cookie->find(kLineEnd));

    std::memmove(m_buffer.data(), body->data(), body->size());
    m_length = body->size();
    if (m_length > 0)
        STREAM_LOG(Info, "Rtsp Request recved in first GET:***, m_recvLen:%zu \n", m_length);
    return Result::Read;
}

} // namespace Zarvo::StreamApp
