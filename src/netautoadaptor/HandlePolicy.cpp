/*
 * Works out how many bytes a channel may send in a round. CUniform cuts each frame into pieces,
 * whose number follows from the slot and the last seen distance between key frames, while
 * CConstrain charges bytes to a window's budget. Both hand out a length in limit() and take
 * corrections for unsent bytes through consume().
 */
#include "netautoadaptor/HandlePolicy.h"

#include "netautoadaptor/Assistance.h"

#include <algorithm>
#include <utility>

namespace Zarvo::NetAutoAdaptor {

namespace {

constexpr int kMinPieceSize = 1400;
constexpr int kMinPieceMs = 10;
constexpr int kMaxSpreadMs = 160;
constexpr int kDefaultFps = 25;
/// A key frame gets as much time as this many others.
constexpr int kKeyWeight = 5;

template <typename Count>
int applyConsume(Count& count, int bytes, ConsumeMode mode)
{
    count += mode == ConsumeMode::Add ? bytes : -bytes;
    return mode == ConsumeMode::Add ? 0 : bytes;
}

} // namespace

void CUniform::spread(int keyTimeMs, int otherTimeMs)
{
    const int slot = std::max(CAssistanceImp::instance().slot(), kMinPieceMs);
    m_keyPieces = std::max(std::min(keyTimeMs, kMaxSpreadMs) / slot, 1);
    m_otherPieces = std::max(std::min(otherTimeMs, kMaxSpreadMs) / slot, 1);
}

void CUniform::setParam(int fps, int keyLevel)
{
    m_keyLevel = isNormalLevel(keyLevel) ? keyLevel : kKeyLevel;
    // For 50 frames at 25 fps this gives 10000, and divided by 54 a key time of 185 ms; the others
    // get 37 ms. m_gop is at least 1, so the divisor is never zero.
    const int64_t gopMsTimesWeight = int64_t{m_gop} * 1000 * kKeyWeight / (fps == 0 ? kDefaultFps : fps);
    const auto keyTime = static_cast<int>(gopMsTimesWeight / (m_gop - 1 + kKeyWeight));
    spread(keyTime, keyTime / kKeyWeight);
}

void CUniform::onFrame(int level, int length)
{
    ++m_sinceKey;
    if (level == m_keyLevel)
        m_gop = std::exchange(m_sinceKey, 0);

    m_remainBytes = length;
    m_remainPieces = 1;
    if (length <= kMinPieceSize || !isNormalLevel(level))
        return;
    const int pieces = level == m_keyLevel ? m_keyPieces : m_otherPieces;
    // Keeps pieces from falling below the minimum: 10000 bytes over 8 pieces become 7, six of 1400
    // and a last one of 1600.
    m_remainPieces = std::min(pieces, length / kMinPieceSize);
    m_pieceSize = std::max(length / pieces, kMinPieceSize);
}

bool CUniform::limit(int& length)
{
    --m_remainPieces;
    length = m_remainPieces > 0 ? m_pieceSize : m_remainPieces == 0 ? m_remainBytes : 0;
    m_remainBytes -= length;
    return m_remainPieces <= 0;
}

int CUniform::consume(int bytes, ConsumeMode mode)
{
    // Bytes that come back after the last piece need one more, or limit() would hand out 0 from
    // then on.
    if (m_remainPieces == 0)
        m_remainPieces = 1;
    return applyConsume(m_remainBytes, bytes, mode);
}

void CConstrain::setParam(int bandwidthKbps, int windowMs)
{
    m_windowMs = static_cast<uint64_t>(windowMs);
    // 1000 kbps over 500 ms allow 64000 bytes.
    m_budget = int64_t{bandwidthKbps} * windowMs * 1024 / 8 / 1000;
}

bool CConstrain::limit(int& length, uint64_t now)
{
    if (m_budget < 0)
        return false;
    if (now - m_windowStart > m_windowMs) {
        m_used = 0;
        m_windowStart = now;
    }
    // The length is charged before it is sent. With 4000 bytes left, a request for 10000 gets
    // 4000, and the next gets 0 until the window ends or bytes are given back.
    length = static_cast<int>(std::min<int64_t>(length, std::max<int64_t>(m_budget - m_used, 0)));
    m_used += length;
    return false;
}

int CConstrain::consume(int bytes, ConsumeMode mode)
{
    return applyConsume(m_used, bytes, mode);
}

} // namespace Zarvo::NetAutoAdaptor
