// Plays a video file in a window, and tells when its first picture is shown and when it has ended.
#include <xcb/xcb.h>
#include <zavirezer/ZAVireZER.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

struct Listener : ZAVireZER_PlayerListener {
    std::atomic<int> exitStatus = -1; // -1 while the file plays.
    void end(int status) { exitStatus = status, exitStatus.notify_one(); }

    void onPlayBegan(int) override { std::fputs("The first picture is shown.\n", stderr); }
    void onPlayFinished(int) override { std::fputs("The file has ended.\n", stderr), end(0); }
    void onBadFile(int) override { std::fputs("The file holds nothing that can be played.\n", stderr); }
    void onPlayerResult(int, std::string code, int) override
    {
        if (code == "-1") // Cannot play it; a bad file is told of first.
            std::fputs("The file cannot be played.\n", stderr), end(1);
    }
    void onResolutionChanged(int, int, int) override {}
    void onReceiveData(int, int) override {}
    void onPlayTime(int, int) override {}
};

int main(int argc, char** argv)
{
    if (argc != 2)
        return std::fputs("usage: zv-hello FILE\n", stderr), 2;
    if (std::FILE* file = std::fopen(argv[1], "rb"))
        std::fclose(file);
    else
        return std::perror(argv[1]), 1;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x))
        return std::fputs("zv-hello: cannot open the display; is DISPLAY set?\n", stderr), 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const xcb_window_t window = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 640, 360, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    std::free(xcb_request_check(x, xcb_map_window_checked(x, window))); // The window exists before the kit draws.

    Listener listener;
    ZAVireZER_VideoPlay player;
    player.initVideoPlay(0, reinterpret_cast<void*>(uintptr_t{window}));
    player.setPlayerListener(&listener);
    player.playFile(argv[1]);
    listener.exitStatus.wait(-1);
    player.uninitVideoPlay();
    xcb_disconnect(x);
    return listener.exitStatus;
}
