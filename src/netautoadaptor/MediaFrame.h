#pragma once

#include <cstdint>
#include <memory>

namespace Zarvo::NetAutoAdaptor {

/// A frame as the user queues it. It belongs to the pushing thread until it is queued, then to the sending one.
class IMediaFrame {
public:
    virtual ~IMediaFrame() = default;

    /// The bytes at the send offset.
    virtual const uint8_t* getBuffer() const { return nullptr; }
    /// All its bytes, sent or not.
    virtual int getLength() const { return -1; }

    virtual void setLevel(int /*level*/) {}
    virtual void setSequence(int /*sequence*/) {}
    virtual void setChannel(int /*channel*/) {}
    virtual void setTag(int /*tag*/) {}
    virtual void setUtcTime(uint64_t /*seconds*/) {}
    virtual void setTime(int64_t /*ms*/) {}

    virtual int getLevel() const { return -1; }
    virtual int getSequence() const { return -1; }
    virtual int getChannel() const { return -1; }
    virtual int getTag() const { return -1; }
    virtual uint64_t getUtcTime() const { return UINT64_MAX; }
    /// When it was queued, by nowMs().
    virtual int64_t getTime() const { return -1; }

    /// Moves the send offset, never past the length, and returns it.
    virtual int advance(int /*count*/) { return -1; }
    virtual bool valid() const { return false; }

    /// True for reports and metadata, with which no chain of pictures starts, whatever their level.
    virtual bool isSideData() const { return false; }
};

using FramePtr = std::shared_ptr<IMediaFrame>;

} // namespace Zarvo::NetAutoAdaptor
