#pragma once

#include "streamsvr/media/MediaTypes.h"
#include "streamsvr/protocol/FrameEncryption.h"
#include "streamsvr/protocol/SdpParser.h"

namespace Zarvo::StreamApp {

/// The SSRCs and the keys of one encrypted source, and the MIKEY message that gives the keys to its viewers.
///
/// One thread at a time until the first `addToSdp` has succeeded. The keys never change after that, and any thread may
/// use them.
class CStreamKeys {
public:
    /// Draws an SSRC for each track. `logName` goes in front of its log lines.
    CStreamKeys(int trackCount, std::string logName);

    void setPreSharedKey(std::string_view psk) { m_psk = psk; }
    const std::vector<uint32_t>& ssrcs() const { return m_ssrcs; }

    /// Adds "key-mgmt". The first call makes the keys; later ones repeat its message, since frames are encrypted once
    /// for all viewers, whichever description each of them got.
    bool addToSdp(StreamSvr::CSdpParser& sdp);
    bool ready() const { return !m_teks.empty(); }
    const StreamSvr::FrameKey& tek(int track) const { return m_teks.at(track); }

    /// Passes the frame on, encrypted if it is a key picture. One that cannot be is dropped, never sent in the clear.
    void deliver(int track, const StreamSvr::CMediaFrame& frame, const StreamSvr::DataProc& frameProc) const;

private:
    bool makeKeys(const StreamSvr::CSdpParser& sdp);

    const std::string m_logName;
    std::vector<uint32_t> m_ssrcs;
    std::string m_psk;
    std::string m_message;
    std::vector<StreamSvr::FrameKey> m_teks;
};

} // namespace Zarvo::StreamApp
