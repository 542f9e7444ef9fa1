// The two ways of pacing a stream channel. One thread at a time.
#pragma once

#include "netautoadaptor/FactoryRegistry.h"
#include "netautoadaptor/Records.h"

#include <cstdint>

namespace Zarvo::NetAutoAdaptor {

/// Whether bytes are added to a pacer's count, or taken off it.
enum class ConsumeMode { Add = 0, Subtract = 1 };

/// Spreads each frame over several rounds, so that a key frame does not leave as one burst.
class CUniform {
public:
    static constexpr std::string_view kClassName = "CUniform";
    using CFactory = TFactory<CUniform>;

    CUniform() { spread(120, 30); }

    /// Shares the time of a group of pictures out between its frames.
    void setParam(int fps, int keyLevel);
    void onFrame(int level, int length);
    int remainingPieces() const { return m_remainPieces; }
    /// Sets `length` to that of the next piece. True when it is the last.
    bool limit(int& length);
    /// Counts the bytes left of the frame: what was not sent is added, and goes with the last piece.
    int consume(int bytes, ConsumeMode mode);

private:
    void spread(int keyTimeMs, int otherTimeMs);

    int m_keyLevel = kKeyLevel;
    int m_keyPieces = 1;
    int m_otherPieces = 1;
    int m_gop = 1; ///< Frames from one key frame to the next, as last seen.
    int m_sinceKey = 0;

    int m_remainPieces = 0;
    int m_remainBytes = 0;
    int m_pieceSize = 0;
};

/// Allows so many bytes in each window of time.
class CConstrain {
public:
    static constexpr std::string_view kClassName = "CConstrain";
    using CFactory = TFactory<CConstrain>;

    void setParam(int bandwidthKbps, int windowMs);
    /// Cuts `length` to what is left of the window. False, since it knows nothing of frames.
    bool limit(int& length, uint64_t now);
    /// Counts the bytes used of the window: what was not sent is subtracted.
    int consume(int bytes, ConsumeMode mode);

private:
    uint64_t m_windowMs = 500;
    int64_t m_budget = -1; ///< No limit when negative.
    int64_t m_used = 0;
    uint64_t m_windowStart = 0;
};

} // namespace Zarvo::NetAutoAdaptor
