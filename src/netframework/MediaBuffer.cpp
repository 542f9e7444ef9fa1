/*
 * Turns packets into numbered frames and passes them to several senders, each at its own pace.
 * PutPacket() gathers packets in m_filling; the last one makes completeFrame() move them into
 * m_window, and SendAll() then lets each reader go as far as its sender allows and discards the
 * frames that no reader needs. The public calls lock m_mutex and the private methods count on
 * that. The mutex is not recursive, so a private method must not call a public one.
 */
#include "netframework/MediaBuffer.h"

#include "infra/Assert.h"
#include "infra/Print.h"
#include "netframework/MediaStreamSender.h"
#include "netframework/Q7Daemon.h"

#include <algorithm>
#include <utility>

namespace Zarvo::NetFramework {

CMediaBuffer::CMediaBuffer()
{
    // Starting from 10 makes the first frame on any channel a key frame, since no level is above
    // that.
    m_keyLevels.fill(CFrame::kLeastImportantLevel);
}

CMediaBuffer::~CMediaBuffer()
{
    Clear();
}

void CMediaBuffer::attach_sender(CMediaStreamSender* sender)
{
    const std::lock_guard lock(m_mutex);
    if (std::ranges::find(m_readers, sender, &Reader::sender) == m_readers.end())
        m_readers.insert(m_readers.begin(), {sender});
}

void CMediaBuffer::beginAtTheMostImportantChannel()
{
    const std::lock_guard lock(m_mutex);
    m_beginsAtTheMostImportant = true;
}

void CMediaBuffer::detach_sender(CMediaStreamSender* sender)
{
    const std::lock_guard lock(m_mutex);
    del_sender(sender);
}

void CMediaBuffer::PutPacket(MediaPacketPtr packet, size_t length, int frameType, int channelLevel)
{
    const std::lock_guard lock(m_mutex);
    if (packet) {
        m_filling.Put(std::move(packet), length);
        if (frameType == kLastPacket)
            completeFrame(channelLevel);
    }
    // Nothing goes out while a frame is half gathered, not even when the caller passes no packet.
    if (m_filling.packets.empty())
        SendAll();
}

void CMediaBuffer::Clear()
{
    const std::lock_guard lock(m_mutex);
    if (!m_readers.empty()) {
        Infra::printWarn("%s:%d %s m_sender_header:%p not null\n", __FILE_NAME__, __LINE__, __func__,
                         static_cast<void*>(m_readers.front().sender));
    }
    m_readers.clear();
    dropFrames("Clear");
}

void CMediaBuffer::completeFrame(int channelLevel)
{
    const int channel = channelLevel >> 24;
    INFRA_ASSERT(channel <= 7 && channel >= 0);
    // The shifts carry over the sign of the 24-bit level: channel 2 with level -1 arrives as
    // 0x02FFFFFF and gives back 2 and -1, which is then clamped to 1.
    const int signedLevel = channelLevel << 8 >> 8;

    auto frame = std::make_shared<CFrame>(std::exchange(m_filling, {}));
    frame->channel = channel;
    frame->level = std::clamp(signedLevel, CFrame::kMostImportantLevel, CFrame::kLeastImportantLevel);
    // The channel's best level is updated first, so a frame that sets a new best is itself a key
    // frame.
    m_keyLevels[channel] = std::min(m_keyLevels[channel], frame->level);
    frame->key = frame->level == m_keyLevels[channel];
    const bool begins = frame->key && (!m_beginsAtTheMostImportant || frame->level == std::ranges::min(m_keyLevels));
    // This must come before the push, while end() is still the number that this frame is about to
    // get.
    for (Reader& reader : m_readers) {
        if (!reader.next && begins)
            reader.next = m_window.end();
    }
    m_window.frames.push_back(std::move(frame));
}

void CMediaBuffer::SendAll()
{
    // With no reader under way the whole window goes; one that still waits for its first key frame
    // holds nothing back.
    uint64_t needed = m_window.end();
    for (size_t index = 0; index < m_readers.size();) {
        Reader& reader = m_readers[index];
        if (!sendTo(reader)) {
            // Removal shifts the next reader into this place, so the index stays.
            del_sender(reader.sender);
            continue;
        }
        needed = std::min(needed, reader.next.value_or(needed));
        ++index;
    }
    for (; m_window.first < needed; ++m_window.first)
        m_window.frames.pop_front();
    traceBacklog();
}

/// False when the sender's socket has failed.
bool CMediaBuffer::sendTo(Reader& reader)
{
    if (!reader.next)
        return true;
    uint64_t& next = *reader.next;
    for (; NextFrame(next, reader.keyWaitMask); ++next) {
        const CMediaStreamSender::Offer offer = reader.sender->Send(m_window.at(next));
        // A refused frame remains the reader's next and is offered again later; any other failure
        // gets the sender removed.
        if (offer != CMediaStreamSender::Offer::Taken)
            return offer == CMediaStreamSender::Offer::Refused;
    }
    return reader.sender->check_other_data() >= 0;
}

/// Moves `next` on to a frame worth sending; false when there is none yet. This goes on while a sender is stalled in
/// the middle of a frame, which it holds itself, so the window never outgrows the greatest age.
bool CMediaBuffer::NextFrame(uint64_t& next, unsigned& keyWaitMask) const
{
    for (; next < m_window.end(); ++next) {
        const CFrame& frame = *m_window.at(next);
        const unsigned channelBit = 1U << frame.channel;
        // Age is tested first, so an aged key frame does not end the wait. A level 10 frame
        // numbered 50 ages out when end() reaches 61, and its channel is then skipped up to a key
        // frame that is still fresh.
        if (m_window.isAgedOut(next))
            keyWaitMask |= channelBit;
        else if (frame.key)
            keyWaitMask &= ~channelBit;
        if (!(keyWaitMask & channelBit))
            return true;
    }
    return false;
}

void CMediaBuffer::del_sender(const CMediaStreamSender* sender)
{
    const size_t removed = std::erase_if(m_readers, [&](const Reader& reader) { return reader.sender == sender; });
    if (removed > 0 && m_readers.empty())
        dropFrames("del_sender");
}

void CMediaBuffer::dropFrames(const char* operation)
{
    for (const auto& frame : m_window.frames) {
        Infra::printWarn("%s:%d %s CMediaBuffer::%s,m_frame_header:%p\n", __FILE_NAME__, __LINE__, __func__, operation,
                         static_cast<const void*>(frame.get()));
    }
    // Numbering continues from the old end, so no two frames ever share a number.
    m_window = {.frames = {}, .first = m_window.end()};
    m_filling = {};
}

void CMediaBuffer::traceBacklog() const
{
    if (!CQ7Daemon::traceMediaBuffer)
        return;
    int valid = 0;
    for (uint64_t number = m_window.first; number < m_window.end(); ++number)
        valid += m_window.isAgedOut(number) ? 0 : 1;
    if (valid > 1) {
        CQ7Daemon::Print("%p buffer %d valid frames,invalid frames:%d!\n", static_cast<const void*>(this), valid,
                         static_cast<int>(m_window.frames.size()) - valid);
    }
}

} // namespace Zarvo::NetFramework
