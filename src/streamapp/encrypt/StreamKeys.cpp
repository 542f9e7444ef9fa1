#include "streamapp/encrypt/StreamKeys.h"

#include "platform/Random.h"
#include "streamsvr/protocol/mikey/Mikey.h"
#include "streamsvr/util/LogPrinter.h"

#include <algorithm>

namespace Zarvo::StreamApp {

using namespace StreamSvr;

namespace {

constexpr std::string_view kProtocolPrefix = "mikey ";

} // namespace

CStreamKeys::CStreamKeys(int trackCount, std::string logName) : m_logName(std::move(logName))
{
    while (std::ssize(m_ssrcs) < trackCount) {
        if (const uint32_t ssrc = Platform::random32(); ssrc != 0 && std::ranges::count(m_ssrcs, ssrc) == 0)
            m_ssrcs.push_back(ssrc);
    }
}

bool CStreamKeys::addToSdp(CSdpParser& sdp)
{
    return (ready() || makeKeys(sdp)) &&
           sdp.addSessionAttribute("key-mgmt", std::string(kProtocolPrefix) + m_message) == 0;
}

bool CStreamKeys::makeKeys(const CSdpParser& sdp)
{
    const auto refuse = [this](const char* step) {
        STREAM_LOG(Error, "%s %s failed!\n", m_logName.c_str(), step);
        return false;
    };
    CMikey mikey;
    if (mikey.SetMikeyConfig(KeyExchangeType::PreSharedKey, m_psk) < 0)
        return refuse("set mikey config");
    for (int position = 0; position < sdp.getMediaCount(); ++position) {
        const int track = sdp.getTrackIdByControl(sdp.getMediaControl(position).value_or(""));
        if (track < 0 || track >= std::ssize(m_ssrcs)) {
            STREAM_LOG(Error, "track id error! trackid=%d \n", track);
            return false;
        }
        if (mikey.addSender(m_ssrcs[track]) < 0)
            return refuse("add mikey sener");
    }
    const auto message = mikey.InitiatorCreateMessage(CMikey::kTextCapacity - kProtocolPrefix.size());
    if (!message)
        return refuse("mikey create message");

    std::vector<FrameKey> teks;
    for (const uint32_t ssrc : m_ssrcs) {
        const auto tek = mikey.GenerateTEK(ssrc);
        if (!tek)
            return refuse("generateTEK");
        teks.push_back(*tek);
    }
    m_message = *message;
    m_teks = std::move(teks);
    return true;
}

void CStreamKeys::deliver(int track, const CMediaFrame& frame, const DataProc& frameProc) const
{
    if (CMediaFrame out; frameProc && encryptFrame(frame, out, tek(track), false) == 0)
        frameProc(track, out);
}

} // namespace Zarvo::StreamApp
