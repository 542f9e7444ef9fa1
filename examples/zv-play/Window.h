#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>

/// An X11 window for the kit to draw in, and its keyboard. One thread at a time.
class Window {
public:
    // Keys that are not characters, as X11 numbers them.
    static constexpr xcb_keysym_t kEscape = 0xFF1B;
    static constexpr xcb_keysym_t kLeft = 0xFF51;
    static constexpr xcb_keysym_t kRight = 0xFF53;

    /// Throws without a display.
    explicit Window(const std::string& title);

    /// What `initVideoPlay` takes.
    void* handle() const { return reinterpret_cast<void*>(uintptr_t{m_id}); }

    /// Takes the picture's shape, as large as the screen allows. Any thread may call this one.
    void fit(int width, int height);

    /// A key that has been pressed, without waiting. Closing the window reads as Escape.
    std::optional<xcb_keysym_t> nextKey();

private:
    xcb_atom_t atom(std::string_view name);
    xcb_keysym_t symbolOf(xcb_keycode_t key);

    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> m_connection;
    const xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_id = 0;
};
