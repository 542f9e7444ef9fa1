// A frame, a clock and an encoder for adaptive sending to work on.
#pragma once

#include "netautoadaptor/Assistance.h"
#include "netautoadaptor/Clock.h"
#include "netautoadaptor/NAAPolicy.h"
#include "support/Wait.h"

#include <gmock/gmock.h>

namespace Zarvo::NetAutoAdaptor {

using Test::eventually;
using Test::Watched;

// The frame is stamped from the current clock when it is made, so a test that controls time must
// create its TestClock first.
struct TestFrame final : IMediaFrame {
    int getLength() const override { return length; }
    int getLevel() const override { return level; }
    int getTag() const override { return tag; }
    int64_t getTime() const override { return time; }
    // Moves the send offset, stops it at the frame's end and returns the new offset.
    int advance(int count) override { return offset = std::min(offset + count, length); }
    bool isSideData() const override { return sideData; }

    int level = 1;
    int length = 100;
    int tag = 0;
    int offset = 0;
    int64_t time = static_cast<int64_t>(nowMs());
    bool sideData = false;
};

inline std::shared_ptr<TestFrame> testFrame(int level, int length = 100)
{
    auto frame = std::make_shared<TestFrame>();
    frame->level = level;
    frame->length = length;
    return frame;
}

/// For its scope, time passes only when it is told to.
class TestClock {
public:
    // Puts back the clock that was in use before, so clocks must end in the reverse order of their
    // creation.
    ~TestClock() { setClock(m_before); }

    void advance(uint64_t ms) { now += ms; }

private:
    // Static because the clock function captures nothing, and atomic because worker threads read
    // it. It is not reset, so a later TestClock goes on from where the last one stopped.
    static inline std::atomic<uint64_t> now = 1'000'000;
    // Installs the clock and keeps the previous one in a single step.
    const Clock m_before = setClock([] { return now.load(); });
};

/// From 512 kbit/s up to its nominal bitrate.
class TestEncoder final : public IEncodeConfig {
public:
    // The nominal rate is the first entry, so bitrate() always finds a last one.
    explicit TestEncoder(int nominal = 2048) : m_nominal(nominal) { bitrates.set({nominal}); }

    // The temporary configuration has the rate now in use, the other one the nominal rate that a
    // resume goes back to.
    int getTmpConfig(int, int, EncodeConfig& out) override { return fill(out, bitrate()); }
    int getConfig(int, int, EncodeConfig& out) override { return fill(out, m_nominal); }

    int setConfig(int, int, const EncodeConfig& config) override
    {
        bitrates.update([&](std::vector<int>& all) { all.push_back(config.bitrate); });
        return 0;
    }

    // The maximum is twice the nominal rate, 4096 for 2048, so when a rise stops at 2048 it is the
    // adjuster that held it there and not this range.
    int getBitrateRange(int, int, int& min, int& max) override
    {
        min = 512;
        max = 2 * m_nominal;
        return 0;
    }

    int bitrate() const { return bitrates.get().back(); }

    Watched<std::vector<int>> bitrates; ///< Every one that it has had.

private:
    static int fill(EncodeConfig& out, int bitrate)
    {
        out = {.frameRate = 25, .bitrate = bitrate};
        return 0;
    }

    const int m_nominal;
};

/// The workers, for its scope.
struct Workers {
    // The slot is set before the workers start.
    explicit Workers(int count, int slotMs = 1)
    {
        CAssistance::setSlot(slotMs);
        CAssistance::init(count);
    }

    ~Workers() { CAssistance::uninit(); }
};

// Counts the running threads whose registered name matches exactly; a thread that has only just
// been started may not be listed yet.
inline long threadsNamed(std::string_view name)
{
    return std::ranges::count(Infra::ThreadManagerInternal::instance().runningThreads(), name,
                              &Infra::ThreadManagerInternal::Entry::name);
}

} // namespace Zarvo::NetAutoAdaptor
