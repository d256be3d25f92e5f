// The window backend: an SDL2 window showing the back buffer stretched to its client area.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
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
        int ww = w * zoom(), wh = h * zoom();
        fit_top_ = fit_left_ = fit_bottom_ = fit_right_ = 0;  // no frame known yet
        fit_to_desktop(&ww, &wh);
        window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   ww, wh, flags);
        if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_ && window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!window_ || !renderer_ || !make_texture(w, h)) {
            *err = std::string("cannot open a window (") + SDL_GetError() + ")";
            close();
            return -1;
        }
        set_icon(icon_);
        SDL_StopTextInput();
        expect_frame(w, h);
        return 0;
    }

    // Also clears up a half-finished open(). The null checks and video_ make a repeated call do
    // nothing, which the destructor relies on.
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
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        // Right after a resize the renderer may still draw into the old size, which left
        // the first frame of a grown window cut at its old width; give it the new size.
        for (int tries = 0; tries < 20 && !renderer_has(ww, wh); ++tries) {
            SDL_PumpEvents();
            if (!renderer_has(ww, wh)) SDL_Delay(5);
        }
        // Whole pixels when enlarged; averaged when shrunk, where dropping rows loses text.
        SDL_SetTextureScaleMode(texture_, ww < s.w || wh < s.h ? SDL_ScaleModeLinear
                                                               : SDL_ScaleModeNearest);
        const SDL_Rect dest = picture_rect(ww, wh, s.w, s.h);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
        SDL_RenderPresent(renderer_);
    }

    void present_region(const detail::Surface& s, int x1, int y1, int x2, int y2) override {
        if (tex_w_ != s.w || tex_h_ != s.h || !texture_) {
            present(s);
            return;
        }
        x1 = std::clamp(x1, 0, s.w);
        x2 = std::clamp(x2, 0, s.w);
        y1 = std::clamp(y1, 0, s.h);
        y2 = std::clamp(y2, 0, s.h);
        if (x2 > x1 && y2 > y1) {
            const SDL_Rect box{x1, y1, x2 - x1, y2 - y1};
            SDL_UpdateTexture(texture_, &box, s.px.data() + static_cast<size_t>(y1) * s.w + x1, s.w * 2);
        }
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        const SDL_Rect dest = picture_rect(ww, wh, s.w, s.h);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
        SDL_RenderPresent(renderer_);
    }

    void pump() override {
        detail::InputState& in = detail::input();
        const long long now = now_ms();
        const Uint32 ticks = SDL_GetTicks();
        // Event times on the kit's clock, so that order and age survive a slow pass.
        auto at = [&](Uint32 stamp) { return now - static_cast<Sint32>(ticks - stamp); };
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
            switch (ev.type) {
            case SDL_QUIT: in.closed = true; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const int code = detail::scan_code_from_sdl(ev.key.keysym.scancode);
                if (code == 0) break;
                detail::key_event(code, ev.type == SDL_KEYDOWN, at(ev.key.timestamp));
                if (ev.type == SDL_KEYDOWN) detail::entry_key(code);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const int bit = ev.button.button == SDL_BUTTON_LEFT    ? 1
                                : ev.button.button == SDL_BUTTON_RIGHT ? 2
                                : ev.button.button == SDL_BUTTON_MIDDLE ? 4
                                                                        : 0;
                if (bit) detail::button_event(bit, ev.type == SDL_MOUSEBUTTONDOWN, at(ev.button.timestamp));
                break;
            }
            case SDL_TEXTINPUT:
                // Multi-byte characters are skipped whole: the entry takes single bytes only.
                for (const char* p = ev.text.text; *p; ++p)
                    if (static_cast<unsigned char>(*p) < 0x80) detail::entry_char(*p);
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                    detail::focus_event(false, at(ev.window.timestamp));
                else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                    detail::focus_event(true, at(ev.window.timestamp));
                break;
            default: break;
            }
        }
        detail::input_pumped();
        refit_if_framed();
        int wx = 0, wy = 0, ww = 1, wh = 1;
        SDL_GetMouseState(&wx, &wy);
        SDL_GetWindowSize(window_, &ww, &wh);
        const detail::Surface& s = detail::surface();
        // The surface is scaled into the window with its shape kept: map the pointer back.
        const SDL_Rect r = picture_rect(ww, wh, s.w, s.h);
        in.mouse_x = r.w > 0 ? static_cast<int>(static_cast<long long>(wx - r.x) * s.w / r.w) : wx;
        in.mouse_y = r.h > 0 ? static_cast<int>(static_cast<long long>(wy - r.y) * s.h / r.h) : wy;
    }

    // ms must not be negative: the cast would make it a wait of weeks.
    void sleep(int ms) override { SDL_Delay(static_cast<Uint32>(ms)); }

    void resize(int w, int h) override {
        int ww = w * zoom(), wh = h * zoom();
        // (the frame this fit counts, to be compared with the one reported later)
        SDL_GetWindowBordersSize(window_, &fit_top_, &fit_left_, &fit_bottom_, &fit_right_);
        fit_to_desktop(&ww, &wh);
        int was_w = 0, was_h = 0;
        SDL_GetWindowSize(window_, &was_w, &was_h);
        SDL_SetWindowSize(window_, ww, wh);
        if (ww != was_w || wh != was_h) wait_for_size(ww, wh);
        make_texture(w, h);  // the back buffer keeps its size; presenting scales it
        keep_on_desktop();
        expect_frame(w, h);
    }

    void set_title(const char* text) override { SDL_SetWindowTitle(window_, text); }

    void set_icon(int id) override {
        int w = 0, h = 0;
        std::vector<std::uint32_t> px;
        // An id without a picture leaves the current icon in place.
        if (!resource_picture(id, &w, &h, &px)) return;
        // The SDL surface borrows px instead of copying it, so px has to outlive it.
        SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4,
                                                               SDL_PIXELFORMAT_ARGB8888);
        if (!icon) return;
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }

    // Positions are those of the outer frame, as the user sees the window.
    void get_position(int* x, int* y) override {
        int top = 0, left = 0;
        // SDL reports the client area, so the frame is taken off: a client at (108, 130) with
        // borders 8 and 30 gives (100, 100). set_position() adds the same borders back.
        SDL_GetWindowPosition(window_, x, y);
        SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
        *x -= left;
        *y -= top;
    }

    void set_position(int x, int y) override {
        int top = 0, left = 0;
        SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr);
        SDL_SetWindowPosition(window_, x + left, y + top);
        keep_on_desktop();
    }

    bool minimised() override {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0;
    }

    void text_input(bool on) override {
        if (on) SDL_StartTextInput();
        else SDL_StopTextInput();
    }

private:
    // The window system takes its time to give the window its new size; a frame drawn
    // before that is cut at the old one. Waits (at most a quarter of a second) for the
    // size change to arrive; the event stays queued for the pump.
    void wait_for_size(int w, int h) {
        const Uint32 until = SDL_GetTicks() + 250;
        while (!SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
            SDL_PumpEvents();
            SDL_Event evs[32];
            const int n = SDL_PeepEvents(evs, 32, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
            for (int k = 0; k < n; ++k)
                if (evs[k].window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                    evs[k].window.data1 == w && evs[k].window.data2 == h)
                    return;
            SDL_Delay(5);
        }
    }

    bool renderer_has(int w, int h) {
        int ow = 0, oh = 0;
        if (SDL_GetRendererOutputSize(renderer_, &ow, &oh) != 0) return true;
        return ow == w && oh == h;
    }

    // The picture's place in a window of ww x wh: as large as fits with the surface's
    // shape, centred, the rest black. A window of the surface's own shape is filled.
    static SDL_Rect picture_rect(int ww, int wh, int sw, int sh) {
        if (ww <= 0 || wh <= 0 || sw <= 0 || sh <= 0) return SDL_Rect{0, 0, ww, wh};
        const long long a = static_cast<long long>(ww) * sh, b = static_cast<long long>(wh) * sw;
        // Within a pixel of the shape (a fitted window rounds each side down): fill it.
        if (std::llabs(a - b) <= std::max<long long>(sw, sh)) return SDL_Rect{0, 0, ww, wh};
        SDL_Rect r{0, 0, ww, wh};
        if (a > b) {
            r.w = static_cast<int>(b / sh);
            r.x = (ww - r.w) / 2;
        } else {
            r.h = static_cast<int>(a / sw);
            r.y = (wh - r.h) / 2;
        }
        return r;
    }

    // Window pixels per surface pixel: from KESTRELBAY_ZOOM or GDK_SCALE (1 to 4), else from
    // the display's resolution (2 on a 192-dpi screen), so text keeps its size on the screen.
    int zoom() {
        if (zoom_) return zoom_;
        zoom_ = 1;
        // Ours first, then the desktop's own integer scale (GNOME and others set it on a
        // high-resolution screen), then the display's resolution.
        for (const char* name : {"KESTRELBAY_ZOOM", "GDK_SCALE"})
            if (const char* env = std::getenv(name); env && *env) {
                const int z = std::atoi(env);
                zoom_ = z >= 1 && z <= 4 ? z : 1;
                return zoom_;
            }
        float ddpi = 0;
        const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
        if (SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0)
            zoom_ = std::clamp(static_cast<int>(ddpi / 96.0f + 0.25f), 1, 4);
        return zoom_;
    }

    // A window manager reports its frame some time after the window is mapped or resized;
    // until then the fit counted no frame, and a tall window's bottom (the status panel)
    // ended below the screen. The first pumps after a fit look again and shrink the window
    // once the frame is known (on a busy machine the window manager can take seconds).
    void expect_frame(int w, int h) {
        want_w_ = w;
        want_h_ = h;
        refit_until_ = SDL_GetTicks() + 30000;
    }

    void refit_if_framed() {
        if (!refit_until_) return;
        if (SDL_TICKS_PASSED(SDL_GetTicks(), refit_until_)) {
            refit_until_ = 0;
            return;
        }
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return;
        if (top == fit_top_ && left == fit_left_ && bottom == fit_bottom_ && right == fit_right_)
            return;
        refit_until_ = 0;
        int ww = want_w_ * zoom(), wh = want_h_ * zoom(), cw = 0, ch = 0;
        fit_to_desktop(&ww, &wh);
        SDL_GetWindowSize(window_, &cw, &ch);
        if (ww < cw || wh < ch) SDL_SetWindowSize(window_, ww, wh);
        keep_on_desktop();
    }

    // The usable desktop of the window's display, less the window frame.
    bool usable_area(SDL_Rect* area, int* top, int* left, int* bottom, int* right) {
        *top = *left = *bottom = *right = 0;
        int display = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
        if (display < 0) display = 0;
        if (SDL_GetDisplayUsableBounds(display, area) != 0 || area->w <= 0 || area->h <= 0)
            return false;
        if (window_) SDL_GetWindowBordersSize(window_, top, left, bottom, right);
        // False also when the frame leaves no room, so callers that go on have a positive area to
        // work with.
        return area->w - *left - *right > 0 && area->h - *top - *bottom > 0;
    }

    // A window larger than the desktop shrinks, keeping the surface's shape.
    void fit_to_desktop(int* w, int* h) {
        SDL_Rect area;
        int top, left, bottom, right;
        if (!usable_area(&area, &top, &left, &bottom, &right)) return;
        const int aw = area.w - left - right, ah = area.h - top - bottom;
        if (*w <= aw && *h <= ah) return;
        // The tighter axis sets the scale: 1600x1200 in a 1280x900 area gives min(0.8, 0.75),
        // hence 1200x900.
        const double k = std::min(static_cast<double>(aw) / *w, static_cast<double>(ah) / *h);
        *w = std::max(1, static_cast<int>(*w * k));
        *h = std::max(1, static_cast<int>(*h * k));
    }

    // Moves the window back onto the desktop where it sticks out (the driver places a case
    // window relative to the prompt's, which can put a large one off the edge).
    void keep_on_desktop() {
        SDL_Rect area;
        int top, left, bottom, right;
        if (!usable_area(&area, &top, &left, &bottom, &right)) return;
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowSize(window_, &w, &h);
        // The max comes last, so a window too large for the area keeps its left and top edges
        // visible. On a 1920-wide area with 8-pixel borders, a 1000-wide window at x = 1500 moves
        // to 912.
        const int nx = std::max(area.x + left, std::min(x, area.x + area.w - right - w));
        const int ny = std::max(area.y + top, std::min(y, area.y + area.h - bottom - h));
        if (nx != x || ny != y) SDL_SetWindowPosition(window_, nx, ny);
    }

    // The format must match the surface's RGB565 pixels, as present() uploads them unconverted.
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
    int tex_w_ = 0, tex_h_ = 0;
    int want_w_ = 0, want_h_ = 0;
    int fit_top_ = 0, fit_left_ = 0, fit_bottom_ = 0, fit_right_ = 0;
    Uint32 refit_until_ = 0;
    int zoom_ = 0;
};

}  // namespace

std::unique_ptr<detail::Backend> detail::make_window_backend(const std::string& title, int icon,
                                                             bool resizable) {
    return std::make_unique<WindowBackend>(title, icon, resizable);
}

}  // namespace kb
