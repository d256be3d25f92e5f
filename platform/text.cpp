// Text through SDL_ttf. Works without a window; without font files it draws nothing.
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/kit.hpp"
#include "platform/kit_internal.hpp"

#ifndef KB_FONT_DIR
#define KB_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace kb {

namespace {

struct FontState {
    int pixels = 12;
    int thickness = 4;
    int style = 0;
    std::string face;  // empty: the default face
    bool ttf_ready = false;
    bool ttf_failed = false;
    // (face, bold, pixel height) -> font, nullptr when it could not be opened.
    std::map<std::tuple<std::string, bool, int>, TTF_Font*> cache;
};

FontState& fs() {
    static FontState state;
    return state;
}

std::string font_dir() {
    const char* env = std::getenv("KESTRELBAY_FONT_DIR");
    return env && *env ? env : KB_FONT_DIR;
}

std::string font_path(const std::string& face, bool bold) {
    const std::string base = font_dir() + "/" + (face.empty() ? "DejaVuSans" : face);
    const std::string want = bold ? base + "-Bold.ttf" : base + ".ttf";
    if (std::FILE* f = std::fopen(want.c_str(), "rb")) {
        std::fclose(f);
        return want;
    }
    if (bold) return font_path(face, false);
    if (!face.empty()) return font_path("", false);  // unknown face: the default one
    return want;
}

// Whether the lowest and highest marks of a line (an underscore, descenders, a bar) stay
// within the line: at some resolutions the underscore falls a row below it and was cut off.
bool glyphs_fit(TTF_Font* f, int pixels) {
    SDL_Surface* probe = TTF_RenderText_Blended(f, "_|gjyQ", SDL_Color{255, 255, 255, 255});
    if (!probe) return true;
    const bool fit = probe->h <= pixels;
    SDL_FreeSurface(probe);
    return fit;
}

// The face at the point size whose line height is the requested pixel height (or the
// largest below it); nullptr when no font can be opened.
TTF_Font* current_font() {
    FontState& s = fs();
    if (!s.ttf_ready) {
        if (s.ttf_failed) return nullptr;
        if (TTF_Init() != 0) {
            s.ttf_failed = true;
            return nullptr;
        }
        s.ttf_ready = true;
        // Programs that never call kit_end still release the fonts at exit.
        static const bool registered = std::atexit(detail::close_fonts) == 0;
        (void)registered;
    }
    const int pixels = std::clamp(s.pixels, 1, 512);
    const bool bold = s.thickness >= 6;
    const auto key = std::make_tuple(s.face, bold, pixels);
    if (auto it = s.cache.find(key); it != s.cache.end()) return it->second;

    // Point size = pixel size; the resolution is then tuned so that the line height comes
    // out exactly (whole point sizes skip some heights). DejaVu's line is about 1.16 em.
    const std::string path = font_path(s.face, bold);
    TTF_Font* best = nullptr;
    int best_height = 0;
    unsigned dpi = 62;
    bool shrinking = false;  // the line height fitted but a glyph did not: only go down
    for (int tries = 0; tries < 400 && dpi >= 8 && dpi <= 400; ++tries) {
        TTF_Font* f = TTF_OpenFontDPI(path.c_str(), pixels, dpi, dpi);
        if (!f) break;
        const int height = TTF_FontHeight(f);
        const bool fits = height <= pixels && glyphs_fit(f, pixels);
        if (fits && height > best_height) {
            if (best) TTF_CloseFont(best);
            best = f;
            best_height = height;
        } else {
            TTF_CloseFont(f);
        }
        if (height == pixels && !fits) shrinking = true;
        if ((fits && (height == pixels || shrinking)) || (height > pixels && best)) break;
        dpi = height < pixels && !shrinking ? dpi + 1 : dpi - 1;
    }
    if (!best) best = TTF_OpenFontDPI(path.c_str(), pixels, 62, 62);  // any text beats none
    if (best) TTF_SetFontHinting(best, TTF_HINTING_NORMAL);
    s.cache[key] = best;
    return best;
}

// Coverage 0..255 of the rendered text, or empty.
struct Coverage {
    int w = 0, h = 0;
    std::vector<std::uint8_t> a;
};

Coverage render(TTF_Font* font, const char* text) {
    Coverage cov;
    if (!font || !text || !*text) return cov;
    SDL_Surface* rendered = TTF_RenderText_Blended(font, text, SDL_Color{255, 255, 255, 255});
    if (!rendered) return cov;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!argb) return cov;
    cov.w = argb->w;
    cov.h = argb->h;
    cov.a.resize(static_cast<size_t>(cov.w) * cov.h);
    for (int r = 0; r < cov.h; ++r) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            static_cast<const char*>(argb->pixels) + static_cast<size_t>(r) * argb->pitch);
        for (int c = 0; c < cov.w; ++c) cov.a[static_cast<size_t>(r) * cov.w + c] = row[c] >> 24;
    }
    SDL_FreeSurface(argb);
    // The faint tail of a descender can reach a row below the line at the smallest sizes.
    cov.h = std::min(cov.h, TTF_FontHeight(font));
    cov.a.resize(static_cast<size_t>(cov.w) * cov.h);
    return cov;
}

std::uint16_t blend(std::uint16_t dst, Colour src, unsigned alpha) {
    if (alpha >= 255) return static_cast<std::uint16_t>(src);
    const unsigned inv = 255 - alpha;
    const unsigned r = (((src >> 11) & 31) * alpha + ((dst >> 11) & 31) * inv + 127) / 255;
    const unsigned g = (((src >> 5) & 63) * alpha + ((dst >> 5) & 63) * inv + 127) / 255;
    const unsigned b = ((src & 31) * alpha + (dst & 31) * inv + 127) / 255;
    return static_cast<std::uint16_t>((r << 11) | (g << 5) | b);
}

void paint(int x, int y, int cx, int cy, Colour c, unsigned alpha) {
    detail::Surface& s = detail::surface();
    const int px = x + cx, py = y + cy;
    if (alpha == 0 || px < 0 || py < 0 || px >= s.w || py >= s.h) return;
    std::uint16_t& d = s.px[static_cast<size_t>(py) * s.w + px];
    d = blend(d, c, alpha);
}

}  // namespace

namespace detail {

void close_fonts() {
    FontState& s = fs();
    for (auto& [key, font] : s.cache)
        if (font) TTF_CloseFont(font);
    s.cache.clear();
    if (s.ttf_ready) TTF_Quit();
    s.ttf_ready = false;
    s.ttf_failed = false;
}

int font_height() {
    TTF_Font* font = current_font();
    return font ? TTF_FontHeight(font) : std::max(fs().pixels, 1);
}

}  // namespace detail

void set_font_size(int pixels) { fs().pixels = pixels; }
void set_font_thickness(int n) { fs().thickness = std::clamp(n, 1, 9); }
void set_font_style(int style) { fs().style = style; }
void set_font_name(const char* name) { fs().face = name ? name : ""; }

void draw_text(int x, int y, const char* text, Colour c, Colour edge) {
    const Coverage cov = render(current_font(), text);
    if (cov.a.empty()) return;
    const bool edged = (fs().style & 1) != 0;
    // Coverage is blended into the buffer in every style: thresholding it at one half (or
    // the hinter's monochrome mode) loses or merges strokes at the panel's 12 pixels.
    auto level = [&](int cx, int cy) -> unsigned {
        if (cx < 0 || cy < 0 || cx >= cov.w || cy >= cov.h) return 0;
        return cov.a[static_cast<size_t>(cy) * cov.w + cx];
    };
    if (edged) {
        // The edge is the glyph coverage spread by one pixel in every direction.
        for (int cy = -1; cy <= cov.h; ++cy)
            for (int cx = -1; cx <= cov.w; ++cx) {
                unsigned spread = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) spread = std::max(spread, level(cx + dx, cy + dy));
                paint(x, y, cx, cy, edge, spread);
            }
    }
    for (int cy = 0; cy < cov.h; ++cy)
        for (int cx = 0; cx < cov.w; ++cx) paint(x, y, cx, cy, c, level(cx, cy));
}

void draw_text_format(int x, int y, Colour c, const char* format, ...) {
    char buffer[2049];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);  // truncated at 2048 bytes
    va_end(args);
    draw_text(x, y, buffer, c, 0);
}

int text_width(const char* text, int length) {
    if (!text || length <= 0) return 0;
    TTF_Font* font = current_font();
    if (!font) return 0;
    const std::string part(text, strnlen(text, static_cast<size_t>(length)));
    int w = 0, h = 0;
    if (part.empty() || TTF_SizeText(font, part.c_str(), &w, &h) != 0) return 0;
    return w;
}

}  // namespace kb
