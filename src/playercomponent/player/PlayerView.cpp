/*
 * Zooms and drags the picture inside its window and steers the fish-eye view. Scale and
 * translation are kept by the library, so translate and scale read them back, refuse what goes too
 * far and redraw on success. checkTranslateEdge leaves a note that lets translate pull further
 * past the side, and fixTranslate closes such gaps afterwards. Fish-eye drags need enableFishEye,
 * which in turn needs onFishEyeInfo to have seen a fish-eye picture; m_viewLock guards that state.
 */
#include "playercomponent/log/Log.h"
#include "playercomponent/player/Player.h"

#include <cmath>

namespace Zarvo::QMCommon {

namespace {

constexpr int kRegion = 0;

enum EptzCommand : int { kTiltUp = 1, kTiltDown = 2, kPan = 13 };

/// How far the picture reaches from the window's centre on its shorter side. Below 1 it leaves a gap.
float reach(float scale, float translation)
{
    return scale - std::abs(translation);
}

// The move that brings the reach to exactly 1. At scale 3 the translation may go to 2 either way,
// so 2.5 gives a step of -0.5 and -2.5 gives 0.5.
float stepBack(float scale, float translation)
{
    return translation < 0 ? -translation - (scale - 1) : (scale - 1) - translation;
}

// A positive product means that the step leads further from the centre. Steps back towards it pass
// even while there is a gap.
bool widensGap(float scale, float translation, float step)
{
    return reach(scale, translation) < 1 && translation * step > 0;
}

Play::EptzParams dragCommand(float dx, float dy)
{
    constexpr int kMaxTilt = 8;
    constexpr int kPanPerUnit = 64;
    // Stands in for zero so that a purely vertical drag can be divided.
    const float across = dx == 0 ? 0.001F : std::abs(dx);
    // Drags up to 45 degrees pan: 3.7 across and 2 down gives 3 * 64 = 192. A steeper one, 2
    // across and 12.5 down, tilts down by 12, cut to 8.
    if (std::abs(dy) / across <= 1)
        return {.command = kPan, .value = static_cast<int>(dx) * kPanPerUnit};
    const int tilt = static_cast<int>(dy);
    return {.command = tilt > 0 ? kTiltDown : kTiltUp, .value = std::min(std::abs(tilt), kMaxTilt)};
}

} // namespace

bool Player::fixTranslate()
{
    constexpr float kFarToTheSide = 0.6F;
    const float zoom = getScale();
    const float x = getTranslateX();
    const float y = getTranslateY();
    if (reach(zoom, x) < 1)
        translate(stepBack(zoom, x), 0);
    if (reach(zoom, y) < 1)
        translate(0, stepBack(zoom, y));
    // x is the position before the correction. At zoom 2 and x 1.5 the reach was 0.5, so the
    // answer is false although the picture has been pulled back.
    return reach(zoom, x) >= kFarToTheSide;
}

bool Player::checkTranslateEdge()
{
    constexpr float kEdgeTolerance = 0.1F;
    const float zoom = getScale();
    if (!m_playBegan || zoom <= 1)
        return false;
    // At zoom 2, x 0.95 gives a reach of 1.05, which is within 0.1 of the edge.
    m_atTranslateEdge = std::abs(reach(zoom, getTranslateX()) - 1) < kEdgeTolerance;
    return true;
}

void Player::translate(float dx, float dy)
{
    const float zoom = getScale();
    // The test looks at the position before the step, so one step can still open a gap. After
    // that, only a sideways drag that began at the edge may widen it.
    if (widensGap(zoom, getTranslateY(), dy))
        dy = 0;
    if (!m_atTranslateEdge && widensGap(zoom, getTranslateX(), dx))
        dx = 0;
    if (PLAY_Translate(activePort(), dx, dy, kRegion))
        refresh();
}

float Player::getTranslateX() const
{
    return PLAY_GetTranslateX(activePort(), kRegion);
}

float Player::getTranslateY() const
{
    return PLAY_GetTranslateY(activePort(), kRegion);
}

void Player::scale(float factor)
{
    // A factor that would pass the limit is refused whole, not trimmed: with a limit of 8, scale 4
    // accepts 2 but not 2.5.
    if (getScale() * factor <= m_maxScale && PLAY_Scale(activePort(), factor, kRegion))
        refresh();
}

float Player::getScale() const
{
    return PLAY_GetScale(activePort(), kRegion);
}

int Player::resetScale()
{
    return resultOf(PLAY_SetIdentity(activePort(), kRegion));
}

void Player::onFishEyeInfo(int port, const Play::FishEyeInfo* info, void* user)
{
    const auto player = playerOf(port, user);
    if (!player || !info->isFishEye)
        return;
    const std::lock_guard lock(player->m_viewLock);
    player->m_fishEyeCapable = true;
    player->m_fishEye = *info;
}

bool Player::enableFishEye()
{
    const std::lock_guard lock(m_viewLock);
    if (m_port == Play::kNoPort || !m_fishEyeCapable)
        return false;
    KIT_LOG(Debug, kTag, "enableFishEye\r\n");
    if (!PLAY_FisheyeOn(m_port)) {
        KIT_LOG(Error, kTag, "enableFishEye error!\r\n");
        return false;
    }
    PLAY_FisheyeGetParams(m_port, &m_fishEye);
    KIT_LOG(Debug, kTag, "Fish_Info:mss.w=%d,mss.h=%d,orgX=%d,orgY=%d,radius=%d\r\n", m_fishEye.width, m_fishEye.height,
            m_fishEye.centreX, m_fishEye.centreY, m_fishEye.radius);
    m_fishEyeEnabled = true;
    return true;
}

void Player::disableFishEye()
{
    const std::lock_guard lock(m_viewLock);
    if (m_port == Play::kNoPort)
        return;
    if (PLAY_FisheyeOff(m_port))
        m_fishEyeEnabled = false;
    else
        KIT_LOG(Error, kTag, "disableFishEye error!\r\n");
}

bool Player::fishEyeBegin(float x, float y)
{
    const std::lock_guard lock(m_viewLock);
    if (activePort() == Play::kNoPort || !m_fishEyeEnabled)
        return false;
    m_fishEyePoint = {x, y};
    return true;
}

bool Player::fishEyeDoing(float x, float y)
{
    const std::lock_guard lock(m_viewLock);
    if (activePort() == Play::kNoPort || !m_fishEyeEnabled)
        return false;
    const Play::EptzParams command = dragCommand(x - m_fishEyePoint.x, y - m_fishEyePoint.y);
    PLAY_FisheyeEptzUpdate(m_port, &command, kRegion);
    // refresh takes no lock, so it can be called under m_viewLock.
    refresh();
    // The next command is measured from here, so each one carries only the latest movement.
    m_fishEyePoint = {x, y};
    return true;
}

bool Player::fishEyeEnd()
{
    const std::lock_guard lock(m_viewLock);
    m_fishEyePoint = {};
    return true;
}

} // namespace Zarvo::QMCommon
