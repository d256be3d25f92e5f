// The window backend: an SDL2 window showing the back buffer stretched to its client area.
#include <SDL.h>

#include <array>
#include <string>
#include <vector>

#include "platform/kit.hpp"
#include "platform/kit_internal.hpp"
#include "resources/resources.hpp"

namespace kb {

namespace {

class WindowBackend final : public detail::Backend {
public:
    WindowBackend(std::string title, int icon, bool resizable)
        : title_(std::move(title)), icon_(icon), resizable_(resizable) {}
    ~WindowBackend() override { close(); }

    int open(int w, int h, std::string* err) override {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            *err = std::string("cannot open a window (") + SDL_GetError() + ")";
            return -1;
        }
        video_ = true;
        // Nearest-neighbour stretching keeps surface pixels sharp at 1:1 and when scaled.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        Uint32 flags = SDL_WINDOW_SHOWN;
        if (resizable_) flags |= SDL_WINDOW_RESIZABLE;
        window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   w, h, flags);
        if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_ && window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!window_ || !renderer_ || !make_texture(w, h)) {
            *err = std::string("cannot open a window (") + SDL_GetError() + ")";
            close();
            return -1;
        }
        set_icon(icon_);
        SDL_StopTextInput();
        return 0;
    }

    void close() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_ = false;
    }

    void present(const detail::Surface& s) override {
        if (tex_w_ != s.w || tex_h_ != s.h) make_texture(s.w, s.h);
        if (!texture_) return;
        SDL_UpdateTexture(texture_, nullptr, s.px.data(), s.w * 2);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    void pump() override {
        detail::InputState& in = detail::input();
        const Uint32 now = SDL_GetTicks();
        for (size_t k = 0; k < in.keys.size(); ++k) {
            if (in.release_pending[k] && static_cast<Sint32>(now - release_at_[k]) >= 0) {
                in.keys[k] = 0;
                in.release_pending[k] = 0;
            }
        }
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            switch (ev.type) {
            case SDL_QUIT: in.closed = true; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const int code = detail::scan_code_from_sdl(ev.key.keysym.scancode);
                if (code == 0) break;
                const size_t k = static_cast<size_t>(code);
                if (ev.type == SDL_KEYDOWN) {
                    in.keys[k] = 1;
                    in.seen[k] = 0;
                    in.release_pending[k] = 0;
                    detail::entry_key(code);
                } else if (in.seen[k]) {
                    in.keys[k] = 0;
                } else {
                    in.release_pending[k] = 1;  // a tap nobody has read yet
                    release_at_[k] = now + kTapHoldMs;
                }
                break;
            }
            case SDL_TEXTINPUT:
                // Multi-byte characters are skipped whole: the entry takes single bytes only.
                for (const char* p = ev.text.text; *p; ++p)
                    if (static_cast<unsigned char>(*p) < 0x80) detail::entry_char(*p);
                break;
            case SDL_WINDOWEVENT:
                // Keys released while another window had the focus never report key-up.
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    in.keys.fill(0);
                    in.release_pending.fill(0);
                }
                break;
            default: break;
            }
        }
        int wx = 0, wy = 0, ww = 1, wh = 1;
        const Uint32 buttons = SDL_GetMouseState(&wx, &wy);
        SDL_GetWindowSize(window_, &ww, &wh);
        const detail::Surface& s = detail::surface();
        // The surface is stretched to the window, so scale the pointer back.
        in.mouse_x = ww > 0 ? static_cast<int>(static_cast<long long>(wx) * s.w / ww) : wx;
        in.mouse_y = wh > 0 ? static_cast<int>(static_cast<long long>(wy) * s.h / wh) : wy;
        in.buttons = ((buttons & SDL_BUTTON_LMASK) ? 1 : 0) | ((buttons & SDL_BUTTON_RMASK) ? 2 : 0) |
                     ((buttons & SDL_BUTTON_MMASK) ? 4 : 0);
    }

    void sleep(int ms) override { SDL_Delay(static_cast<Uint32>(ms)); }

    void resize(int w, int h) override {
        SDL_SetWindowSize(window_, w, h);
        make_texture(w, h);
    }

    void set_title(const char* text) override { SDL_SetWindowTitle(window_, text); }

    void set_icon(int id) override {
        int w = 0, h = 0;
        std::vector<std::uint32_t> px;
        if (!resource_picture(id, &w, &h, &px)) return;
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4,
                                                               SDL_PIXELFORMAT_ARGB8888);
        if (!icon) return;
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }

    // Positions are those of the outer frame, as the user sees the window.
    void get_position(int* x, int* y) override {
        int top = 0, left = 0;
        SDL_GetWindowPosition(window_, x, y);
        SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
        *x -= left;
        *y -= top;
    }

    void set_position(int x, int y) override {
        int top = 0, left = 0;
        SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
        SDL_SetWindowPosition(window_, x + left, y + top);
    }

    bool minimised() override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
    }

    void text_input(bool on) override {
        if (on) SDL_StartTextInput();
        else SDL_StopTextInput();
    }

private:
    bool make_texture(int w, int h) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565,
                                     SDL_TEXTUREACCESS_STREAMING, w, h);
        tex_w_ = texture_ ? w : 0;
        tex_h_ = texture_ ? h : 0;
        return texture_ != nullptr;
    }

    std::string title_;
    int icon_;
    bool resizable_;
    bool video_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    static constexpr Uint32 kTapHoldMs = 150;
    std::array<Uint32, 256> release_at_{};
    int tex_w_ = 0, tex_h_ = 0;
};

}  // namespace

std::unique_ptr<detail::Backend> detail::make_window_backend(const std::string& title, int icon,
                                                             bool resizable) {
    return std::make_unique<WindowBackend>(title, icon, resizable);
}

}  // namespace kb
