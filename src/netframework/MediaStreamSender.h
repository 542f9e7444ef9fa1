#pragma once

#include "netframework/Frame.h"
#include "netframework/NetHandler.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

namespace Zarvo::NetFramework {

/// Writes a CMediaBuffer's frames, and side data between them, to one socket without blocking. Neither ever cuts into
/// the other. Detach it from the buffer and from the socket, then Close() it. Any thread may call it.
class CMediaStreamSender final : public CNetHandler {
public:
    static constexpr size_t kMaxOtherData = 4096;

    static CMediaStreamSender* Create();

    /// `stream` is a CSockStream, or a CSockDgram with a remote. It stays the caller's.
    int AttachStream(CSock* stream);
    /// Returns the socket, which is not touched again.
    CSock* DetachStream();

    /// Queues data to go out before the next frame. It is dropped whole if more than kMaxOtherData would be waiting.
    void PutOtherData(std::span<const uint8_t> data);
    void PutOtherData(std::string_view text);
    /// Writes the side data now, after the rest of a frame that was begun. The bytes of it that still wait, or -1.
    int check_other_data();

private:
    friend class CMediaBuffer;

    enum class Progress { Done, Blocked, Failed };
    enum class Offer { Taken, Refused, Failed };

    CMediaStreamSender() = default;
    ~CMediaStreamSender() override;
    int handle_close(CNetHandler* self) override;

    /// Taken means that at least a part of `frame` is written, and that the sender will see to the rest.
    Offer Send(const std::shared_ptr<const CFrame>& frame);

    Progress flush();
    int write(std::span<const iovec> pieces);
    void dropFrame();

    std::mutex m_mutex;
    CSock* m_stream = nullptr;
    std::shared_ptr<const CFrame> m_frame; ///< the frame that is partly written
    std::vector<iovec> m_unwritten;        ///< what is left of it
    std::vector<uint8_t> m_otherData;
    int m_stalls = 0;
};

} // namespace Zarvo::NetFramework
