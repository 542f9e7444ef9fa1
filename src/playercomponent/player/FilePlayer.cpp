/*
 * Plays a local file through a port of the play library. play() takes a port, registers the
 * callbacks, opens the file and starts it; stop() undoes this and gives the port back. m_port
 * tells whether a file is playing and is changed under the port lock. File times, the index and
 * the end arrive as callbacks, which look the player up and pass the news to its listener.
 */
#include "playercomponent/player/FilePlayer.h"

#include "playercomponent/log/Log.h"

namespace Zarvo::QMCommon {

FilePlayer::~FilePlayer()
{
    // Every callback that reaches the listener holds the player, so there is none to wait for.
    FilePlayer::stop();
}

void FilePlayer::attachWindow(void* window)
{
    const std::lock_guard lock(m_portLock);
    // Only remembered here; startPlaying() hands it to the library, so a window has to be attached
    // before play() to be used.
    m_window = window;
    m_inUse = true;
}

void FilePlayer::detachWindow()
{
    const std::lock_guard lock(m_portLock);
    m_window = nullptr;
    m_inUse = false;
}

int FilePlayer::play()
{
    // One file at a time: a second play() fails until stop() has given the port up.
    if (m_port != Play::kNoPort)
        return kFailed;
    KIT_LOG(Debug, kTag, "play.\r\n");
    int port = Play::kNoPort;
    if (!PLAY_GetFreePort(&port)) {
        KIT_LOG(Error, kTag, "PLAY_GetFreePort fail.\r\n");
        return kFailed;
    }
    // Registered before the file is opened, so that nothing reported during the opening is missed.
    setCallbacks(port, callbackUser());
    KIT_LOG(Debug, kTag, "fileName=%s\r\n", camera().filePath.c_str());
    if (!PLAY_OpenFile(port, camera().filePath.c_str())) {
        KIT_LOG(Error, kTag, "call PLAY_OpenFile failed.\r\n");
    } else if (!startPlaying(port)) {
        KIT_LOG(Error, kTag, "call PLAY_Play failed.\r\n");
        PLAY_CloseFile(port);
    } else {
        return kSucceeded;
    }
    PLAY_ReleasePort(port);
    return kFailed;
}

bool FilePlayer::startPlaying(int port)
{
    const std::lock_guard lock(m_portLock);
    m_playBegan = false;
    m_port = port; // The first picture may come at once.
    // On failure the port is withdrawn again, so m_port never stays set for a file that did not
    // start.
    if (!PLAY_Play(port, m_window))
        m_port = Play::kNoPort;
    return m_port != Play::kNoPort;
}

int FilePlayer::stop()
{
    std::unique_lock lock(m_portLock);
    // The port is claimed under the lock, so when the destructor, the application and the file's
    // end all call stop(), just one of them releases it and the others get kFailed.
    const int port = m_port;
    if (port == Play::kNoPort)
        return kFailed;
    PLAY_Pause(port, true);
    cleanScreen();
    PLAY_ChangeWindow(port, nullptr);
    m_port = Play::kNoPort;
    m_speed = 1;
    // Released before the callbacks are removed and the port is stopped, since a callback still
    // running may want this lock.
    lock.unlock();

    setCallbacks(port, nullptr);
    const bool stopped = PLAY_Stop(port);
    // Closed even when the stop failed; the state becomes Stopped only if both succeeded.
    const bool closed = PLAY_CloseFile(port);
    PLAY_ReleasePort(port);
    if (stopped && closed)
        setState(PlayerState::Stopped);
    return resultOf(stopped && closed);
}

int FilePlayer::seek(int seconds)
{
    // The position first: resumed at the old one, the file might end.
    const int total = m_totalTime;
    // The total stays 0 until the index is ready, and the check avoids dividing by it. With 120
    // seconds in all, second 30 gives 0.25.
    const float position = total == 0 ? 0 : static_cast<float>(seconds) / static_cast<float>(total);
    // Other formats are not moved and yield kFailed, though playback is resumed all the same.
    const bool moved = camera().isMp4() && PLAY_SetPosition(m_port, position);
    resume();
    return resultOf(moved);
}

std::shared_ptr<FilePlayer> FilePlayer::fileOf(void* user)
{
    // The unchecked cast holds because these callbacks are registered only by a FilePlayer, with
    // its own token.
    return std::static_pointer_cast<FilePlayer>(TCallbackToken<Player>::find(user));
}

void FilePlayer::setCallbacks(int port, void* user)
{
    // A null user removes the callbacks: play() passes the token, stop() passes null.
    PLAY_SetFileTimeCallback(port, user ? &onFileTimeKnown : nullptr, user);
    PLAY_SetFileEndCallback(port, user ? &onFileEnd : nullptr, user);
    PLAY_SetDisplayCallback(port, user ? &onDisplayInfo : nullptr, user);
    PLAY_SetFishEyeCallback(port, user ? &onFishEyeInfo : nullptr, user);
    PLAY_SetIndexReadyCallback(port, user ? &onIndexReady : nullptr, user);
}

void FilePlayer::onFileTimeKnown(int /*port*/, int64_t begin, int64_t end, void* user)
{
    KIT_LOG(Debug, kTag, "FilePlayer_FileTimeDoneCBFun:%ld:%ld.\r\n", begin, end);
    const auto player = fileOf(user);
    // MP4 files are left out here because their length comes from onIndexReady, as a range
    // starting at 0.
    if (player && !player->camera().filePath.empty() && !player->camera().isMp4())
        player->reportFileTime(static_cast<int>(begin), static_cast<int>(end));
}

void FilePlayer::onIndexReady(int port, void* user)
{
    if (const auto player = fileOf(user)) {
        player->m_totalTime = PLAY_GetTotalTime(port);
        player->reportFileTime(0, player->m_totalTime);
    }
}

void FilePlayer::onFileEnd(int port, void* user)
{
    KIT_LOG(Debug, kTag, "FilePlayer onFilePlayEnd.\r\n");
    // A null result means that this end no longer concerns a current player, so nothing is
    // reported.
    if (playerOf(port, user)) {
        const auto player = fileOf(user);
        // Times are told as pictures are shown, and the last one is shown before the end: the end is told on its own.
        if (player->camera().isMp4())
            if (const std::optional<int> end = player->playTimeOf({}))
                player->reportPlayTime(*end);
        // Stopped before the listener is told, so that it can call play() from the notice; a port
        // still held would make that fail.
        player->stop();
        player->notify(&IPlayerListener::onPlayFinished);
    }
}

std::optional<int> FilePlayer::playTimeOf(const Play::DisplayInfo& info) const
{
    // An MP4 has no dates, so its time is the position, in ten-thousandths.
    constexpr float kWholeFile = 10000;
    if (camera().filePath.empty())
        return std::nullopt;
    if (!camera().isMp4())
        return Player::playTimeOf(info);
    const float position = PLAY_GetPosition(m_port);
    // A negative position gives no time at all; 0.25 becomes 2500.
    return position < 0 ? std::nullopt : std::optional(static_cast<int>(position * kWholeFile));
}

void FilePlayer::reportFileTime(int begin, int end)
{
    // A range of 0 to 0 marks a file without usable times, such as an MP4 whose total is 0, and is
    // reported as a bad file.
    if (begin != 0 || end != 0) {
        notify(&IPlayerListener::onFileTime, begin, end);
        return;
    }
    setState(PlayerState::Stopped);
    notify(&IPlayerListener::onBadFile);
}

} // namespace Zarvo::QMCommon
