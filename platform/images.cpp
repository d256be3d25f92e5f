// The image store: BMP files read through SDL after a sanity check of the header, and the
// program's own pictures. SDL is reached through dlopen on the first BMP, so the solver
// library (and the Python module built on it) maps no SDL until a case's pictures are read;
// in the program the library is already loaded and dlopen hands back the same one.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files.hpp"
#include "platform/image_limits.hpp"
#include "platform/kit.hpp"
#include "platform/kit_internal.hpp"
#include "platform/png.hpp"
#include "resources/resources.hpp"

namespace kb {

namespace {

std::vector<std::optional<detail::Image>>& store() {
    static std::vector<std::optional<detail::Image>> images;
    return images;
}

std::uint32_t le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Most pixels a compressed file can honestly describe per byte of pixel data: an RLE run
// is two bytes for at most 255 pixels. Larger claims are decompression bombs (a delta or
// an early end leaves the rest of a huge surface to be allocated from a few bytes).
constexpr long long kRlePixelsPerByte = 128;

ImageLimits& limits() {
    static ImageLimits current;
    return current;
}

// Refuses what SDL should never be handed: absurd sizes, pixel data that the file is too
// short to hold, and compressed pixels that would expand beyond what the file can encode.
bool bmp_header_sane(std::FILE* f) {
    unsigned char hdr[54] = {};
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long file_size = std::ftell(f);
    if (file_size < 26 || std::fseek(f, 0, SEEK_SET) != 0) return false;
    const size_t got = std::fread(hdr, 1, sizeof hdr, f);
    if (got < 26 || hdr[0] != 'B' || hdr[1] != 'M') return false;
    const std::uint32_t off_bits = le32(hdr + 10);
    const std::uint32_t info_size = le32(hdr + 14);
    long long w = 0, h = 0;
    unsigned bpp = 0, compression = 0;
    if (info_size == 12) {
        w = le16(hdr + 18);
        h = le16(hdr + 20);
        bpp = le16(hdr + 24);
    } else if (info_size >= 40 && got >= 54) {
        w = static_cast<std::int32_t>(le32(hdr + 18));
        h = static_cast<std::int32_t>(le32(hdr + 22));
        bpp = le16(hdr + 28);
        compression = le32(hdr + 30);
    } else {
        return false;
    }
    if (h < 0) h = -h;  // top-down rows
    const ImageLimits& lim = limits();
    if (w <= 0 || h <= 0 || w > lim.max_side || h > lim.max_side || w * h > lim.max_pixels)
        return false;
    if (static_cast<long long>(off_bits) >= file_size) return false;
    const long long data_bytes = file_size - static_cast<long long>(off_bits);
    switch (compression) {
    case 0: case 3: case 6: {
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
            return false;
        const long long stride = (w * bpp + 31) / 32 * 4;
        return stride * h <= data_bytes;
    }
    case 1: case 2:
        if (bpp != (compression == 1 ? 8u : 4u)) return false;
        return w * h <= std::max(lim.free_pixels, data_bytes * kRlePixelsPerByte);
    default:
        return false;  // embedded JPEG/PNG and unknown schemes
    }
}

// A PNG's pixels as the BMP path stores them (0xAARRGGBB), so both classify alike.
int load_png(std::FILE* f) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    const ImageLimits& lim = limits();
    const bool ok = read_png_rgba(f, lim.max_side, lim.max_pixels, &w, &h, &rgba);
    std::fclose(f);
    if (!ok) return -1;
    detail::Image img;
    img.w = w;
    img.h = h;
    img.px.resize(static_cast<size_t>(w) * h);
    for (size_t k = 0; k < img.px.size(); ++k) {
        const std::uint8_t* p = &rgba[4 * k];
        img.px[k] = static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[0]) << 16 |
                    static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
    return detail::store_image(std::move(img));
}

bool is_png(std::FILE* f) {
    unsigned char magic[8] = {};
    const bool png = std::fread(magic, 1, sizeof magic, f) == sizeof magic &&
                     std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0;
    return std::fseek(f, 0, SEEK_SET) == 0 && png;
}

// SDL's BMP loader and the few calls around it, resolved once.
struct SdlBmp {
    decltype(&SDL_RWFromFP) rw_from_fp = nullptr;
    decltype(&SDL_LoadBMP_RW) load_bmp_rw = nullptr;
    decltype(&SDL_ConvertSurfaceFormat) convert = nullptr;
    decltype(&SDL_FreeSurface) free_surface = nullptr;
    bool ok = false;
};

const SdlBmp& sdl_bmp() {
    static const SdlBmp api = [] {
        SdlBmp a;
        void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "Cannot load SDL2 to read BMP pictures: %s\n", dlerror());
            return a;
        }
        a.rw_from_fp = reinterpret_cast<decltype(a.rw_from_fp)>(dlsym(lib, "SDL_RWFromFP"));
        a.load_bmp_rw = reinterpret_cast<decltype(a.load_bmp_rw)>(dlsym(lib, "SDL_LoadBMP_RW"));
        a.convert = reinterpret_cast<decltype(a.convert)>(dlsym(lib, "SDL_ConvertSurfaceFormat"));
        a.free_surface = reinterpret_cast<decltype(a.free_surface)>(dlsym(lib, "SDL_FreeSurface"));
        a.ok = a.rw_from_fp && a.load_bmp_rw && a.convert && a.free_surface;
        return a;
    }();
    return api;
}

// A BMP or a PNG, told apart by content whatever the name says.
int load_bmp(const char* path) {
    if (!path) return -1;
    // The check and the decoder read the same open file, so it cannot be swapped between.
    std::FILE* f = fopen_regular(path, "rb");
    if (!f) return -1;
    if (is_png(f)) return load_png(f);
    if (!bmp_header_sane(f) || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return -1;
    }
    const SdlBmp& sdl = sdl_bmp();
    SDL_RWops* rw = sdl.ok ? sdl.rw_from_fp(f, SDL_TRUE) : nullptr;
    if (!rw) {
        std::fclose(f);
        return -1;
    }
    SDL_Surface* raw = sdl.load_bmp_rw(rw, 1);
    if (!raw) return -1;
    SDL_Surface* argb = sdl.convert(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    sdl.free_surface(raw);
    if (!argb) return -1;
    detail::Image img;
    img.w = argb->w;
    img.h = argb->h;
    img.px.resize(static_cast<size_t>(img.w) * img.h);
    for (int r = 0; r < img.h; ++r)
        std::memcpy(img.px.data() + static_cast<size_t>(r) * img.w,
                    static_cast<const char*>(argb->pixels) + static_cast<size_t>(r) * argb->pitch,
                    static_cast<size_t>(img.w) * 4);
    sdl.free_surface(argb);
    return detail::store_image(std::move(img));
}

}  // namespace

namespace detail {

const Image* find_image(int handle) {
    auto& images = store();
    if (handle < 1 || static_cast<size_t>(handle) > images.size()) return nullptr;
    const auto& slot = images[static_cast<size_t>(handle) - 1];
    return slot ? &*slot : nullptr;
}

// Handles start at 1; freed slots are reused.
int store_image(Image img) {
    auto& images = store();
    for (size_t k = 0; k < images.size(); ++k) {
        if (!images[k]) {
            images[k] = std::move(img);
            return static_cast<int>(k) + 1;
        }
    }
    images.emplace_back(std::move(img));
    return static_cast<int>(images.size());
}

}  // namespace detail

int load_image(const char* path) { return load_bmp(path); }

void set_image_limits(const ImageLimits& l) { limits() = l; }

int load_picture(const char* path, int) { return load_bmp(path); }

int load_resource_picture(int id) {
    detail::Image img;
    if (!resource_picture(id, &img.w, &img.h, &img.px)) return -1;
    return detail::store_image(std::move(img));
}

int get_image_size(int image, int* w, int* h) {
    const detail::Image* img = detail::find_image(image);
    if (!img) return -1;
    if (w) *w = img->w;
    if (h) *h = img->h;
    return 0;
}

int read_image_pixel(int image, int x, int y, int* r, int* g, int* b, int* a) {
    const detail::Image* img = detail::find_image(image);
    if (!img || x < 0 || y < 0 || x >= img->w || y >= img->h) return -1;
    const std::uint32_t p = img->px[static_cast<size_t>(y) * img->w + x];
    if (r) *r = static_cast<int>((p >> 16) & 0xFF);
    if (g) *g = static_cast<int>((p >> 8) & 0xFF);
    if (b) *b = static_cast<int>(p & 0xFF);
    if (a) *a = static_cast<int>(p >> 24);
    return 0;
}

int crop_image(int image, int w, int h) {
    const detail::Image* img = detail::find_image(image);
    if (!img || w <= 0 || h <= 0) return -1;
    w = std::min(w, img->w);
    h = std::min(h, img->h);
    detail::Image part;
    part.w = w;
    part.h = h;
    part.px.resize(static_cast<size_t>(w) * h);
    for (int r = 0; r < h; ++r)
        std::memcpy(part.px.data() + static_cast<size_t>(r) * w,
                    img->px.data() + static_cast<size_t>(r) * img->w, static_cast<size_t>(w) * 4);
    free_image(image);
    return detail::store_image(std::move(part));
}

void free_image(int image) {
    auto& images = store();
    if (image >= 1 && static_cast<size_t>(image) <= images.size())
        images[static_cast<size_t>(image) - 1].reset();
}

}  // namespace kb
