#pragma once

#include "netautoadaptor/MediaFrame.h"
#include "streamsvr/util/MediaFrame.h"

#include <array>

namespace Zarvo::StreamSvr {

/// A media frame in the queue of adaptive sending: its extra data, then its bytes. One thread at a time.
class CNAAMediaFrameImpl final : public NetAutoAdaptor::IMediaFrame {
public:
    /// Shares the frame's packet. An external frame is copied, since it has to outlast the call that sends it.
    explicit CNAAMediaFrameImpl(const CMediaFrame& frame);

    /// Good for getPartLength() bytes.
    const uint8_t* getBuffer() const override { return currentPart().data(); }
    int getLength() const override { return static_cast<int>(m_frame.getExtraData().view().size() + m_frame.size()); }

    void setLevel(int level) override { m_frame.setLevel(level); }
    void setSequence(int sequence) override { m_frame.setSequence(sequence); }
    void setChannel(int channel) override { m_channel = channel; }
    void setTag(int tag) override { m_tag = tag; }
    void setUtcTime(uint64_t seconds) override { m_frame.setUtcTime(static_cast<double>(seconds)); }
    void setTime(int64_t ms) override { m_queueTime = ms; }
    void setFrameType(int type) { m_frame.setFrameType(type); }

    int getLevel() const override { return m_frame.getLevel(); }
    int getSequence() const override { return m_frame.getSequence(); }
    int getChannel() const override { return m_channel; }
    int getTag() const override { return m_tag; }
    uint64_t getUtcTime() const override { return static_cast<uint64_t>(static_cast<int64_t>(m_frame.getUtcTime())); }
    int64_t getTime() const override { return m_queueTime; }

    /// `count` may be negative.
    int advance(int count) override;
    bool valid() const override { return m_frame.valid(); }
    bool isSideData() const override;

    const CMediaFrame& getMediaFrame() const { return m_frame; }
    /// The bytes left of the extra data or, behind that, of the frame.
    int getPartLength() const { return static_cast<int>(currentPart().size()); }
    int getUnsentLength() const { return getLength() - m_offset; }
    /// What is left of the extra data and of the frame's bytes, cut to `limit` in all.
    std::array<ByteView, 2> unsent(size_t limit = SIZE_MAX) const;

private:
    ByteView currentPart() const;

    CMediaFrame m_frame;
    int m_channel; ///< Not the header's, which other sessions that send the same frame write to.
    int m_tag = 0;
    int m_offset = 0;
    int64_t m_queueTime = 0;
};

} // namespace Zarvo::StreamSvr
