#include "streamapp/server/SessionLogin.h"

#include "streamapp/auth/AuthSchemes.h"
#include "streamapp/rtsp/RtspEndpoint.h"
#include "streamapp/rtsp/RtspHeaderReaders.h"
#include "streamapp/rtsp/RtspText.h"
#include "streamapp/server/RtspSvrConfig.h"
#include "streamsvr/util/LogPrinter.h"

namespace Zarvo::StreamApp {

namespace {

std::string_view urlOf(std::string_view request)
{
    return upTo(fromNoCase(firstLine(request), kRtspScheme).value_or(""), ";, ");
}

std::string_view requestTargetOf(std::string_view request)
{
    const std::string_view line = firstLine(request);
    const size_t start = line.find(' ');
    return start == std::string_view::npos ? std::string_view() : upTo(line.substr(start + 1), " ");
}

std::string_view credentialsOf(std::string_view request)
{
    if (const auto header = getHeaderValue(request, "Authorization:"))
        return *header;
    return upTo(fromNoCase(request, kUrlCredentialsKey).value_or(""), "& \r\n").substr(0, kMaxHeaderValueLength);
}

} // namespace

SessionLogin::Verdict SessionLogin::authenticate(const Request& request)
{
    const bool describes = request.method == RtspMethod::Describe;
    if (request.method == RtspMethod::Teardown || (m_state != State::Unknown && !describes))
        return Verdict::Admitted;
    if (!prepareModule(request, urlOf(request.text))) {
        STREAM_LOG(Error, "auth_module is null \n");
        return Verdict::NoModule;
    }
    if (m_state == State::Exempt || (m_state == State::LoggedIn && m_module->checkAuthority()))
        return Verdict::Admitted;
    m_state = State::Unknown;
    return verify(request);
}

bool SessionLogin::prepareModule(const Request& request, std::string_view url)
{
    const bool describes = request.method == RtspMethod::Describe;
    const auto accountType = containsNoCase(url, "proto=Onvif") ? AccountType::Onvif : AccountType::Ordinary;
    // A login of one kind opens no stream of the other.
    if (!m_module || (describes && accountType != m_accountType)) {
        m_state = State::Unknown;
        m_challenge.clear();
        m_accountType = accountType;
        m_module = m_makeModule(request.text, accountType);
        if (!m_module)
            return false;
        if (!sessionConfig()->channelAuth)
            m_module->setCheckAuthority(false);
    }
    m_module->setUrl(describes ? request.realUrl : url);
    return true;
}

SessionLogin::Verdict SessionLogin::verify(const Request& request)
{
    if (const AuthHookProc hook = sessionConfig()->authHookProc; hook && !hook(request.text, request.peerAddress)) {
        STREAM_LOG(Info, "authhookproc decide no process authority. \n");
        m_state = State::Exempt;
        return Verdict::Admitted;
    }
    const std::string_view credentials = credentialsOf(request.text);
    m_module->setRequestTarget(requestTargetOf(request.text));
    if (credentials.empty()) {
        m_challenge = m_module->getChallenge();
        if (!m_challenge.empty())
            return Verdict::Challenged;
        m_state = State::Exempt;
    } else if (m_module->authenticate(credentials, request.peerAddress, request.method)) {
        m_state = State::LoggedIn;
    } else {
        return refuse(startsWithNoCase(credentials, kUrlCredentialsKey));
    }
    return Verdict::Admitted;
}

/// Repeats the last challenge, if there was one.
SessionLogin::Verdict SessionLogin::refuse(bool basic)
{
    if (m_challenge.empty() && !basic)
        m_challenge = m_module->getChallenge();
    if (m_challenge.empty())
        m_challenge = basicChallenge();
    return Verdict::Challenged;
}

} // namespace Zarvo::StreamApp
