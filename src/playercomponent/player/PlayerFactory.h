#pragma once

#include "playercomponent/player/Player.h"

namespace Zarvo::QMCommon {

class PlayerFactory {
public:
    /// The player for that kind of camera; null without one. Any thread may call it.
    static std::shared_ptr<Player> createPlayer(std::unique_ptr<CCamera> camera,
                                                std::shared_ptr<IPlayerListener> listener, int playParam);
};

} // namespace Zarvo::QMCommon
