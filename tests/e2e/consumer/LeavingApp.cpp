// An application that returns from main() in the middle of a recording, a talk and a download, and cleans up nothing.
//     leaving-app WINDOW FOLDER, with the cloud in the environment as zv-play takes it

#include <zavirezer/ZAVireZER.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::string folder;
ZAVireZER_VideoPlay* player;
std::atomic<bool> listenerExists;

struct Listener : ZAVireZER_PlayerListener, ZAVireZER_TalkerListener, ZAVireZER_DownloadListener {
    Listener() { listenerExists = true; }

    ~Listener() override
    {
        listenerExists = false;
        // Time for a stream that is still running to give itself away.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }

    void onPlayerResult(int, std::string, int) override {}
    void onResolutionChanged(int, int, int) override {}
    void onPlayBegan(int) override { player->startRecord((folder + "/live.mp4").c_str()); }
    void onPlayFinished(int) override {}
    void onPlayTime(int, int) override { ++seconds; }
    void onBadFile(int) override {}
    void onTalkResult(std::string code, int) override { talking = code == "4"; }
    void onDownloadState(int, std::string, int) override {}
    void onDownloadEnd(int) override {}

    void onReceiveData(int index, int) override
    {
        if (!listenerExists)
            std::abort();
        if (index == 2)
            downloading = true;
    }

    std::atomic<int> seconds = 0;
    std::atomic<bool> talking = false;
    std::atomic<bool> downloading = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    folder = argv[2];
    const char* token = std::getenv("ZV_TOKEN");
    const char* device = std::getenv("ZV_DEVICE");
    ZAVireZer_Utils::SetLogInfo(ZAVireZer_Utils::LogDebug, (folder + "/kit").c_str(), 0, ZAVireZer_Utils::TwoFiles);
    ZAVireZER_Api::GetInstance()->initOpenApi("127.0.0.1", std::atoi(std::getenv("ZV_PORT")), std::getenv("ZV_CA"));

    static Listener listener; // Younger than the kit, so the exit destroys it early.
    player = new ZAVireZER_VideoPlay;
    player->initVideoPlay(1, reinterpret_cast<void*>(std::stoul(argv[1])));
    player->setPlayerListener(&listener);
    player->playRtspReal(token, device, 1, 0);
    ZAVireZER_AudioTalk::GetInstance()->setTalkerListener(&listener);
    ZAVireZER_AudioTalk::GetInstance()->playTalk(token, device);
    ZAVireZER_Download::getInstance()->setDownloadListener(&listener);
    ZAVireZER_Download::getInstance()->startDownload(2, token, (folder + "/download.mp4").c_str(), device, 1, 60);

    while (listener.seconds < 3 || !listener.talking || !listener.downloading)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // And with a request under way.
    return ZAVireZER_Download::getInstance()->startDownload(3, token, (folder + "/late.mp4").c_str(), device, 1, 60);
}
