#pragma once

#include "support/Picture.h"
#include "support/Process.h"

struct xcb_connection_t;

namespace Zarvo::Test {

/// An X server of the test's own, which $DISPLAY names while it lives. Make it before starting threads, since it
/// changes the environment. What fails here throws, which fails the test.
class Screen {
public:
    /// Of 24-bit colour, unless told otherwise.
    explicit Screen(int depth = 24);
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    ~Screen();

    /// Presses a key, named by its X11 symbol, in the topmost window.
    void pressKey(uint32_t symbol);

private:
    friend class ScreenWindow;

    Process m_server;
    xcb_connection_t* m_connection = nullptr;
};

/// A white window on a Screen of 1280x1024. Pixels that another window covers cannot be read. On a screen of 16 bits
/// they are read back widened to 24.
class ScreenWindow {
public:
    explicit ScreenWindow(Screen& screen, int width = 320, int height = 240, int left = 0, int top = 0);
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;
    ~ScreenWindow();

    uint32_t id() const { return m_id; }
    /// The id as the kit takes it.
    void* handle() const;

    void resize(int width, int height);
    Picture pixels() const;

    /// Waits until the window shows that picture.
    [[nodiscard]] bool comesToShow(const Picture& expected, double tolerance = kSamePicture) const;

private:
    xcb_connection_t* m_connection;
    uint32_t m_id;
    int m_width;
    int m_height;
};

} // namespace Zarvo::Test
