/*
 * Turns a camera into the player of its kind. createPlayer moves the camera into playerFor, which
 * chooses the class by camera type, and for RTSP also by isPlayBack, and then sets the listener
 * and the play parameter on the result. The caller gives up the camera in every case, also when no
 * player comes back.
 */
#include "playercomponent/player/PlayerFactory.h"

#include "playercomponent/log/Log.h"
#include "playercomponent/player/FilePlayer.h"
#include "playercomponent/player/RTSPPBPlayer.h"
#include "playercomponent/player/RTSPRTPlayer.h"
#include "playercomponent/player/ZVCloudPlayer.h"

namespace Zarvo::QMCommon {

namespace {

// The cast is unchecked, so CameraClass must match the type that playerFor has just tested. The
// released pointer is wrapped again at once, so the camera is freed even if building the player
// throws.
template <class PlayerClass, class CameraClass>
std::shared_ptr<Player> make(std::unique_ptr<CCamera> camera)
{
    return std::make_shared<PlayerClass>(std::unique_ptr<CameraClass>(static_cast<CameraClass*>(camera.release())));
}

std::shared_ptr<Player> playerFor(std::unique_ptr<CCamera> camera)
{
    switch (camera->getType()) {
    case CameraType::File:
        return make<FilePlayer, CFileCamera>(std::move(camera));
    case CameraType::Rtsp:
        if (static_cast<const CRTSPCamera&>(*camera).isPlayBack)
            return make<RTSPPBPlayer, CRTSPCamera>(std::move(camera));
        return make<RTSPRTPlayer, CRTSPCamera>(std::move(camera));
    case CameraType::Cloud:
        return make<CZVCloudPlayer, CCloudCamera>(std::move(camera));
    }
    KIT_LOG(Error, "PlayerFactory", "invalid player\r\n");
    return nullptr;
}

} // namespace

std::shared_ptr<Player> PlayerFactory::createPlayer(std::unique_ptr<CCamera> camera,
                                                    std::shared_ptr<IPlayerListener> listener, int playParam)
{
    const std::shared_ptr<Player> player = camera ? playerFor(std::move(camera)) : nullptr;
    if (player) {
        player->setListener(std::move(listener));
        player->setPlayParam(playParam);
    }
    return player;
}

} // namespace Zarvo::QMCommon
