// What the two ends of HTTP talkback say: a fixed request, a fixed response, and then ZVAV audio frames both ways,
// each behind a `ZVInterleaveHeader`.
#pragma once

#include "streamsvr/protocol/StreamSeparator.h"

namespace Zarvo::StreamApp {

// Peers know the request's content type in this spelling.
inline constexpr std::string_view kTalkbackRequest =
    "POST /videotalk HTTP/1.1\r\nHOST: Talk Server/1.0\r\nUser-Agent:Talk Client\r\nConnection: keep-alive\r\n"
    "Cache-Control: no-cache\r\nContent-Type: Auido/ZVAV\r\n\r\n";
inline constexpr std::string_view kTalkbackResponse =
    "HTTP/1.1 200 OK\r\nHOST: Talk Server/1.0\r\nConnection: keep-alive\r\nCache-Control: no-cache\r\n"
    "Content-Type:Audio/ZVAV\r\n\r\n";

/// The one channel number that either end sends on. The header of a frame may name another.
inline constexpr int kTalkbackChannel = 0;

// Whether the text holds a whole head of that kind. A request passes for a response too.
bool isTalkbackRequest(std::string_view text);
bool isTalkbackResponse(std::string_view text);

/// A copy of the bytes with its header as extra data, ready to be sent. Not valid when there is no memory for it.
StreamSvr::CMediaFrame makeTalkbackFrame(int channel, ByteView audio);

/// Separates either direction. A head comes out as the fixed text of its kind, whatever else it held, and one of
/// neither kind is skipped. A frame comes without its header, and with it must fit 32 KiB. One thread at a time.
class CHttpTalkbackStreamSeparator final : public StreamSvr::IStreamSeparator {
public:
    int input(size_t length) override;

private:
    Step takeFrame();
    Step takeHead();
};

} // namespace Zarvo::StreamApp
