#include "netframework/MediaStreamSender.h"

#include "infra/Assert.h"
#include "netframework/NetLog.h"
#include "netframework/SockDgram.h"
#include "netframework/SockStream.h"

#include <utility>

namespace Zarvo::NetFramework {

namespace {

constexpr int kStallsPerWarning = 100;

void dropFront(std::vector<iovec>& pieces, size_t bytes)
{
    auto piece = pieces.begin();
    for (; piece != pieces.end() && piece->iov_len <= bytes; ++piece)
        bytes -= piece->iov_len;
    if (piece != pieces.end())
        *piece = {static_cast<uint8_t*>(piece->iov_base) + bytes, piece->iov_len - bytes};
    pieces.erase(pieces.begin(), piece);
}

} // namespace

CMediaStreamSender* CMediaStreamSender::Create()
{
    return new CMediaStreamSender;
}

CMediaStreamSender::~CMediaStreamSender()
{
    if (m_stream)
        Infra::assertionFailed("m_stream == NULL", __PRETTY_FUNCTION__, __FILE_NAME__, __LINE__);
}

int CMediaStreamSender::handle_close(CNetHandler* /*self*/)
{
    delete this;
    return 0;
}

int CMediaStreamSender::AttachStream(CSock* stream)
{
    const std::lock_guard lock(m_mutex);
    // The end of a frame means nothing to a socket that did not get its beginning.
    if (std::exchange(m_stream, stream) != stream)
        dropFrame();
    return 0;
}

CSock* CMediaStreamSender::DetachStream()
{
    const std::lock_guard lock(m_mutex);
    dropFrame();
    return std::exchange(m_stream, nullptr);
}

void CMediaStreamSender::PutOtherData(std::span<const uint8_t> data)
{
    const std::lock_guard lock(m_mutex);
    if (data.size() <= kMaxOtherData - m_otherData.size())
        m_otherData.insert(m_otherData.end(), data.begin(), data.end());
}

void CMediaStreamSender::PutOtherData(std::string_view text)
{
    PutOtherData({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

int CMediaStreamSender::check_other_data()
{
    const std::lock_guard lock(m_mutex);
    return flush() == Progress::Failed ? -1 : static_cast<int>(m_otherData.size());
}

CMediaStreamSender::Offer CMediaStreamSender::Send(const std::shared_ptr<const CFrame>& frame)
{
    const std::lock_guard lock(m_mutex);
    if (const Progress earlier = flush(); earlier != Progress::Done)
        return earlier == Progress::Failed ? Offer::Failed : Offer::Refused;
    if (frame->size == 0)
        return Offer::Taken;

    const int written = write(frame->pieces);
    if (written <= 0)
        return written < 0 ? Offer::Failed : Offer::Refused;
    if (static_cast<size_t>(written) < frame->size) {
        m_frame = frame;
        m_unwritten = frame->pieces;
        dropFront(m_unwritten, written);
    }
    return Offer::Taken;
}

/// Writes what must go before another frame: the rest of the one that was begun, then the side data.
CMediaStreamSender::Progress CMediaStreamSender::flush()
{
    while (!m_unwritten.empty()) {
        const int written = write(m_unwritten);
        if (written <= 0)
            return written < 0 ? Progress::Failed : Progress::Blocked;
        dropFront(m_unwritten, written);
    }
    m_frame.reset();

    while (!m_otherData.empty()) {
        const iovec piece = {m_otherData.data(), m_otherData.size()};
        const int written = write({&piece, 1});
        if (written <= 0)
            return written < 0 ? Progress::Failed : Progress::Blocked;
        m_otherData.erase(m_otherData.begin(), m_otherData.begin() + written);
    }
    return Progress::Done;
}

int CMediaStreamSender::write(std::span<const iovec> pieces)
{
    int written = -1;
    if (!m_stream)
        written = 0;
    else if (m_stream->GetType() == SockType::Stream)
        written = static_cast<CSockStream*>(m_stream)->WriteV(pieces);
    else if (m_stream->GetType() == SockType::Dgram)
        written = static_cast<CSockDgram*>(m_stream)->WriteV(pieces);

    if (written != 0)
        m_stalls = 0;
    else if (++m_stalls % kStallsPerWarning == 0)
        NET_WARN("MediaStreamSender net warnning %d!", m_stalls);
    return written;
}

void CMediaStreamSender::dropFrame()
{
    m_unwritten.clear();
    m_frame.reset();
}

} // namespace Zarvo::NetFramework
