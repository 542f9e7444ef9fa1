#pragma once

#include "cloud/Cloud.h"
#include "infra/Text.h"
#include "playercomponent/download/WinDownloadManager.h"
#include "playercomponent/player/WinPlayerManager.h"
#include "support/DeviceClip.h"
#include "support/Events.h"

#include <gmock/gmock.h>

namespace Zarvo::QMCommon {

using namespace std::chrono_literals;
using namespace Zarvo::Test;

inline Sim::CloudOptions cloudWith(const ClipOptions& clip)
{
    return {.recording = joined(zvavFrames(clip)), .tls = false};
}

inline std::string rtspCamera(const std::string& url, bool playback, const std::string& psk = {})
{
    return Infra::formatString(
        R"({"className":"RTSPCamera","rtspCamera":{"rtspURL":"%s","isPlayBack":%d,"isEncrypt":%d,"psk":"%s"}})",
        url.c_str(), playback, !psk.empty(), psk.c_str());
}

inline std::string cloudCamera(const Sim::Cloud& cloud)
{
    return Infra::formatString(R"({"className":"CloudCamera","cloudCamera":)"
                               R"({"m3uUrl":"%s","slicePrefix":"%s","needDecrypt":true,"decryptKey":"%s"}})",
                               cloud.playlistUrl().c_str(), cloud.authority().c_str(), kDeviceKey.c_str());
}

inline std::string fileCamera(const std::string& path)
{
    return R"({"className":"FileCamera","fileCamera":{"filePath":")" + path + R"("}})";
}

inline DownloadRequest requestFor(const Sim::Cloud& cloud, int index, const std::string& path)
{
    return {.index = index,
            .filePath = path,
            .source = {.m3u8Url = cloud.playlistUrl(), .slicePrefix = cloud.authority(), .decryptKey = kDeviceKey}};
}

/// A player manager without a window, and what it reports.
struct View : Events, IWinPlayerListener {
    View() { manager.setWinPlayerListener(this); }

    void play(const std::string& description)
    {
        manager.createPlayer(description);
        manager.playAsync();
    }

    void onPlayerResult(int code, int source) override { note("result", code, source); }
    void onResolutionChanged(int width, int height) override { note("size", width, height); }
    void onFrameLost() override { note("lost"); }
    void onPlayBegan() override { note("began"); }
    void onRecordStop(int error) override { note("recorded", error); }
    void onReceiveData(int) override { note("data"); }
    void onPlayFinished() override { note("finished"); }
    void onFileTime(int begin, int end) override { note("span", end - begin); }
    void onPlayTime(int time) override { note("time", time % 60); }
    void onNetworkDisconnected() override { note("disconnected"); }
    void onBadFile() override { note("bad file"); }

    ~View() override { manager.close(); }

    WinPlayerManager manager;
};

struct Downloads : Events, IWinDownloadListener {
    Downloads() { manager.setWinDownloadListener(this); }

    void onReceiveData(int index, int) override { note("data", index); }
    void onDownloadState(int index, int code, int type) override { note("state", index, code, type); }
    void onDownloadEnd(int index) override { note("end", index); }

    WinDownloadManager& manager = WinDownloadManager::instance();
};

} // namespace Zarvo::QMCommon
