/*
 * Turns the condition pictures into cell codes on the grid and explains in words why a picture
 * cannot be used. A run goes through fixed steps that share one ImagePlanes: a first pass finds
 * the picture sizes and, in a normal run, makes the backups; the planes are allocated; a second
 * pass reads the pixels; planes of another size are resampled; and the colours become codes in
 * Fields. Each step relies on the sizes and planes the step before left, so the order matters.
 * Counting and diagnosis come last, because they compare the painted pixels with the finished
 * cells. Problems travel back as Issues, blocking or warning.
 */
#include "casefiles/images.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/files.hpp"
#include "platform/images.hpp"

namespace kb {

namespace {

// Image-size planes beyond this are refused rather than risk exhausting memory.
constexpr std::uint64_t kMaxPlaneBytes = 4ull << 30;

// lstat does not follow links, so a .bmp link whose target is gone still counts as present and
// input_picture does not switch to the .png.
bool present(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string input_picture(const std::string& folder, const char* name) {
    std::string path = folder + name;
    // Only a name that ends in .bmp can have a twin. A path without it, such as the bare folder
    // that read_condition_images asks for, comes back unchanged.
    const std::size_t dot = path.rfind(".bmp");
    if (dot == std::string::npos || dot + 4 != path.size() || present(path)) return path;
    std::string png = path.substr(0, dot) + ".png";
    // With neither file there the .bmp name is returned, so later messages speak of the name the
    // user is expected to supply.
    return present(png) ? png : path;
}

namespace {

// The backup mirrors the inputs the case ran with: an optional image that is gone now
// must not survive from an earlier run of the same case. False when the backup could not
// be brought in line (a replay would then show another run's picture).
bool backup_optional(const char* name) {
    // A PNG input is kept under the .bmp name: the loader goes by content.
    const std::string from = input_picture("../", name);
    // The paths are relative: the working directory must be the one that holds bkup, with the
    // input pictures one level above it.
    const std::string to = std::string("bkup/") + name;
    switch (copy_file_atomically(from, to)) {
    case Copy::ok: return true;
    case Copy::unwritable: return false;
    // A source that cannot be read is no error here, as the image is optional; the break leads to
    // the removal of an older copy.
    case Copy::unreadable: break;
    }
    // ENOENT means there was no old copy, which is the wanted end state. errno is looked at only
    // after remove has failed.
    return std::remove(to.c_str()) == 0 || errno == ENOENT;
}

// A plane that already has n values keeps its contents, and resample_images relies on this for
// pictures copied at grid size. Any other size is refilled with zeros throughout.
void resize_plane(std::vector<double>& v, std::size_t n) {
    if (v.size() != n) v.assign(n, 0.0);
}

// Stores the image's pixels in three planes.
void read_pixels(int image, int w, int h, std::vector<double>& r_plane,
                 std::vector<double>& g_plane, std::vector<double>& b_plane) {
    // The file may have changed since the first pass sized the planes.
    const std::size_t n = std::size_t(w) * std::size_t(h);
    resize_plane(r_plane, n);
    resize_plane(g_plane, n);
    resize_plane(b_plane, n);
    // i is the row and o the column. The index k is row-major: with w = 4, column 1 of row 2 lands
    // at 1 + 2 * 4 = 9. The fourth component is fetched but not stored, so it has no say in the
    // cell class.
    for (int i = 0; i < h; ++i)
        for (int o = 0; o < w; ++o) {
            int r = 0, g = 0, b = 0, a = 0;
            read_image_pixel(image, o, i, &r, &g, &b, &a);
            const std::size_t k = std::size_t(o) + std::size_t(i) * std::size_t(w);
            r_plane[k] = r;
            g_plane[k] = g;
            b_plane[k] = b;
        }
}

std::string backup_failed(const char* name) {
    return std::string("Cannot write ") + name + " to the bkup directory.";
}

// Builds the value from the lowest byte up, whatever the byte order of the machine: 36 10 0E 00
// (hex) gives 0x000E1036 = 921654. Each byte is widened to unsigned first, because shifting a
// promoted int by 24 could reach the sign bit.
std::uint32_t le32(const unsigned char* b) {
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

}  // namespace

// Meant for a picture that has already failed to load. It narrows the cause step by step, from the
// file system to the first bytes to the header fields, and the first match is returned, so the
// order of the tests decides the message.
std::string why_unreadable(const std::string& path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return name + " cannot be read: " + std::strerror(errno) + ".";
        // The backup holds every picture under its .bmp name: no twin to mention there.
        const std::size_t dot = name.rfind(".bmp");
        return dot != std::string::npos && dot + 4 == name.size() && path.rfind("bkup/", 0) != 0
                   ? name + " is not there (nor " + name.substr(0, dot) + ".png)."
                   : name + " is not there.";
    }
    if (S_ISDIR(st.st_mode)) return name + " is a folder, not a picture.";
    // Tested before the file is opened, since opening a pipe for reading can wait until somebody
    // writes to it.
    if (!S_ISREG(st.st_mode)) return name + " is not a regular file (a pipe or a device?).";
    if (st.st_size == 0) return name + " is empty (0 bytes).";
    std::FILE* in = fopen_regular(path.c_str(), "rb");
    if (!in) return name + " cannot be read: " + std::strerror(errno) + ".";
    unsigned char head[34] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    // The length test keeps a short file from matching on the zeros that head was filled with.
    // memcmp is needed because one of the signatures contains a zero byte.
    auto starts = [&](const char* magic, std::size_t n) {
        return got >= n && std::memcmp(head, magic, n) == 0;
    };
    const std::string save = ": save it as a BMP or PNG picture.";
    // The full eight-byte signature comes before the four-byte one: a file that passes the longer
    // test has an intact start, and one that passes only the shorter has a broken signature.
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return name + " is a PNG picture that cannot be read (damaged, truncated, or larger "
                      "than 32768 pixels a side or 64 megapixels).";
    if (starts("\x89PNG", 4)) return name + " is a damaged PNG picture (its signature is broken).";
    if (starts("\xFF\xD8\xFF", 3)) return name + " is a JPEG picture, not a BMP or PNG" + save;
    if (starts("GIF8", 4)) return name + " is a GIF picture, not a BMP or PNG" + save;
    if (starts("II*", 3) || starts("MM\0*", 4))
        return name + " is a TIFF picture, not a BMP or PNG" + save;
    if (!starts("BM", 2))
        return name + " is neither a BMP nor a PNG picture (it starts with neither BM nor the "
                      "PNG signature).";
    // The height field read further down ends at byte 26, so a shorter file cannot state its
    // dimensions.
    if (st.st_size < 26)
        return name + " is truncated at " + std::to_string(st.st_size) +
               " bytes (too short for a BMP header).";
    if (got >= 6) {
        // The file size that a BMP states at offset 2. Only a file shorter than stated is
        // reported; extra bytes at the end are let through to the next tests.
        const std::uint32_t declared = le32(head + 2);
        if (declared > static_cast<std::uint64_t>(st.st_size))
            return name + " is truncated at " + std::to_string(st.st_size) + " bytes (its header says " +
                   std::to_string(declared) + ").";
    }
    // 34 bytes reach to the end of the compression field (offset 30 plus 4), the last one read
    // here.
    if (got >= 34) {
        // The size and kind from the info header, so that the message names the limit.
        const long long w = static_cast<std::int32_t>(le32(head + 18));
        // The height is signed: a BMP whose rows run from top to bottom stores it as a negative
        // number, so the limits are tested on the magnitude.
        const long long h = static_cast<std::int32_t>(le32(head + 22));
        // In 64 bits even the most negative 32-bit value can be negated, and the product of two
        // such magnitudes, at most 2^62, still fits.
        const long long aw = w < 0 ? -w : w, ah = h < 0 ? -h : h;
        const ImageLimits lim;
        // The shift in the message divides by 1048576, so a limit of 67108864 pixels is printed as
        // 64 megapixels.
        if (aw > lim.max_side || ah > lim.max_side || aw * ah > lim.max_pixels)
            return name + " is " + std::to_string(aw) + " x " + std::to_string(ah) +
                   " pixels: a picture may have at most " + std::to_string(lim.max_side) +
                   " pixels a side and " + std::to_string(lim.max_pixels >> 20) + " megapixels.";
        const unsigned bits = static_cast<unsigned>(head[28]) | static_cast<unsigned>(head[29]) << 8;
        const std::uint32_t compression = le32(head + 30);
        return name + " is a BMP the loader refuses: " + std::to_string(bits) +
               " bits a pixel, compression " + std::to_string(compression) +
               " (damaged, or a kind it does not read; save it again as a 24-bit BMP or a PNG).";
    }
    // Reached when fewer than 34 bytes could be read, so there are no bit depth and compression to
    // quote.
    return name + " is a BMP the loader refuses (too large for the case or an unsupported kind).";
}

namespace {

std::string missing_bc(bool analysis_mode) {
    return analysis_mode ? "Cannot find bc.bmp in the bkup directory (loadbc)."
                         : "Cannot find bc.bmp in the root directory (loadbc).";
}

// The colour rules shared by both images; bc.bmp adds the black wall rule in front.
double region_code(int r, int g, int b) {
    // The first matching rule wins, and each component must exceed 120 strictly. Pure blue (0, 0,
    // 255) returns here, while magenta (255, 0, 255) fails the three single-colour rules, since
    // its other two components add up to 255, and falls through to inflow 3.
    if (b > 120 && r + g <= 30) return CELL_INFLOW1;
    if (r > 120 && g + b <= 30) return CELL_INFLOW2;
    if (g > 120 && r + b <= 30) return CELL_OBJECT;
    // Magenta and yellow both need strong red. Without this exit (100, 0, 255) would go on to the
    // next rule and become inflow 3 instead of fluid.
    if (r <= 120) return CELL_FLUID;
    if (b > 120 && g <= 30) return CELL_INFLOW3;
    // Yellow, such as (255, 255, 0). White fails this rule because its blue is above 30, and ends
    // as fluid.
    if (g > 120 && b <= 30) return CELL_SCALAR_SOURCE;
    return CELL_FLUID;
}

double classify(const std::vector<double>& r, const std::vector<double>& g,
                const std::vector<double>& b, std::size_t k, bool walls, Case& c) {
    // Resampled planes hold fractions, which are cut off before the thresholds apply: 120.9
    // becomes 120 and is not above 120.
    const int R = int(r[k]), G = int(g[k]), B = int(b[k]);
    // The sum is taken after truncation, so three components of 10.9 add up to 30 and still make a
    // wall.
    if (walls && R + G + B <= 30) return CELL_WALL;
    const double code = region_code(R, G, B);
    // The two flags are only ever raised here. Callers that need a fresh answer must clear them
    // first or pass a Case of their own.
    if (code == CELL_INFLOW3) c.xi_on = 1;
    if (code == CELL_SCALAR_SOURCE) c.scalar_on = 1;
    return code;
}

}  // namespace

// An empty name yields just the folder, which read_condition_images uses.
std::string condition_image_path(bool analysis_mode, const char* name) {
    return input_picture(analysis_mode ? "bkup/" : "../", name);
}

// Opens each picture only for its size and frees it at once. When bc.bmp fails, the function
// returns before any backup is touched, so bkup keeps what it had.
Issues probe_condition_images(const Case& c, bool analysis_mode, ImagePlanes& img) {
    Issues issues;
    img.ic_loaded = 0;
    // A bc.bmp the loader cannot decode is as unusable as a missing one; a replay can
    // still go on without it.
    const std::string bc_path = condition_image_path(analysis_mode, "bc.bmp");
    const int bc = load_image(bc_path.c_str());
    if (bc == -1) {
        if (analysis_mode)
            issues.warn(missing_bc(true), why_unreadable(bc_path));
        else
            issues.block(missing_bc(false), why_unreadable(bc_path));
        return issues;
    }
    get_image_size(bc, &img.bc_w, &img.bc_h);
    free_image(bc);
    // The grid size stands in for a missing ic.bmp. Its planes are then allocated as zeros of that
    // size and need no resampling, and black counts as fluid for this image.
    img.ic_w = c.nx;
    img.ic_h = c.ny;
    const std::string ic_path = condition_image_path(analysis_mode, "ic.bmp");
    const int ic = load_image(ic_path.c_str());
    if (ic != -1) {
        img.ic_loaded = 1;
        get_image_size(ic, &img.ic_w, &img.ic_h);
        free_image(ic);
    } else if (access(ic_path.c_str(), F_OK) == 0) {
        // A missing ic.bmp is normal and passes silently; only one that exists and cannot be
        // loaded is worth a warning.
        issues.warn("ic.bmp cannot be used; the case starts without it.", why_unreadable(ic_path));
    }
    // A replay reads from bkup itself, so it must stop before the copying below.
    if (analysis_mode) return issues;

    // bc_path may name a PNG; its bytes are stored under the .bmp name all the same, because that
    // is the name a replay asks for.
    switch (copy_file_atomically(bc_path, "bkup/bc.bmp")) {
    case Copy::ok: break;
    case Copy::unreadable: issues.block("Cannot find bc.bmp in the root directory."); return issues;
    case Copy::unwritable: issues.block(backup_failed("bc.bmp")); return issues;
    }
    for (const char* name : {"ic.bmp", "bg.bmp"})
        if (!backup_optional(name)) issues.block(backup_failed(name));
    return issues;
}

bool allocate_image_planes(ImagePlanes& img, int nx, int ny) {
    // Sizes the first pass never found (no bc.bmp) give empty planes; the second pass
    // reports the missing image.
    auto cells = [](int w, int h) { return std::uint64_t(std::max(w, 0)) * std::max(h, 0); };
    const std::uint64_t grid = cells(nx, ny);
    const std::uint64_t bc = cells(img.bc_w, img.bc_h);
    const std::uint64_t ic = cells(img.ic_w, img.ic_h);
    // Three colours of 8 bytes each, for the two sets of grid planes plus both pictures. A grid of
    // 1000 x 1000 with pictures of the same size needs 24 * 4000000 = 96 million bytes.
    if (3 * 8 * (2 * grid + bc + ic) > kMaxPlaneBytes) return false;
    try {
        for (auto* v : {&img.bc_r_img, &img.bc_g_img, &img.bc_b_img}) v->assign(bc, 0.0);
        for (auto* v : {&img.ic_r_img, &img.ic_g_img, &img.ic_b_img}) v->assign(ic, 0.0);
        for (auto* v : {&img.bc_r, &img.bc_g, &img.bc_b, &img.ic_r, &img.ic_g, &img.ic_b})
            v->assign(grid, 0.0);
    } catch (const std::bad_alloc&) {
        // Gives back the planes that were already allocated. The sizes and ic_loaded are reset
        // too, so the first pass has to run again before another attempt.
        img = ImagePlanes{};
        return false;
    }
    return true;
}

namespace {

Issues read_images_in(const std::string& folder, const std::string& missing, Case& c,
                      ImagePlanes& img) {
    Issues issues;
    // Cleared before the picture is read; classify raises it again when magenta turns up.
    c.xi_on = 0;
    img.ic_read = false;
    const std::string bc_path = input_picture(folder, "bc.bmp");
    const int bc = load_image(bc_path.c_str());
    if (bc == -1) {
        issues.block(missing, why_unreadable(bc_path));
        return issues;
    }
    // The size is taken again from the file as it is now, and read_pixels fits the planes to it.
    get_image_size(bc, &img.bc_w, &img.bc_h);
    read_pixels(bc, img.bc_w, img.bc_h, img.bc_r_img, img.bc_g_img, img.bc_b_img);
    free_image(bc);

    if (img.ic_loaded) {
        const int ic = load_image(input_picture(folder, "ic.bmp").c_str());
        // If ic.bmp loaded in the first pass but fails now, no issue is raised: ic_read stays
        // false and the planes keep their contents.
        if (ic != -1) {
            get_image_size(ic, &img.ic_w, &img.ic_h);
            read_pixels(ic, img.ic_w, img.ic_h, img.ic_r_img, img.ic_g_img, img.ic_b_img);
            free_image(ic);
            img.ic_read = true;
        }
    }

    // Planes of another size are left alone here; resample_images fills them later under the
    // opposite condition.
    if (img.bc_w == c.nx && img.bc_h == c.ny) {
        img.bc_r = img.bc_r_img;
        img.bc_g = img.bc_g_img;
        img.bc_b = img.bc_b_img;
    }
    if (img.ic_w == c.nx && img.ic_h == c.ny) {
        img.ic_r = img.ic_r_img;
        img.ic_g = img.ic_g_img;
        img.ic_b = img.ic_b_img;
    }
    return issues;
}

}  // namespace

Issues read_condition_images(Case& c, bool analysis_mode, ImagePlanes& img) {
    return read_images_in(condition_image_path(analysis_mode, ""), missing_bc(analysis_mode), c,
                          img);
}

// Runs both passes on one folder. The planes are reset first, so nothing from an earlier picture
// carries over. A missing bc.bmp leaves its size at 0 and is reported by read_images_in, which
// tries to load it again.
Issues read_condition_images_from(const std::string& folder, Case& c, ImagePlanes& img) {
    img = ImagePlanes{};
    img.ic_w = c.nx;
    img.ic_h = c.ny;
    const int bc = load_image(input_picture(folder, "bc.bmp").c_str());
    if (bc != -1) {
        get_image_size(bc, &img.bc_w, &img.bc_h);
        free_image(bc);
    }
    const int ic = load_image(input_picture(folder, "ic.bmp").c_str());
    if (ic != -1) {
        img.ic_loaded = 1;
        get_image_size(ic, &img.ic_w, &img.ic_h);
        free_image(ic);
    }
    Issues issues;
    if (!allocate_image_planes(img, c.nx, c.ny)) {
        issues.block("Not enough memory for the condition images.");
        return issues;
    }
    return read_images_in(folder, "Cannot find bc.bmp in " + (folder.empty() ? std::string("this folder") : folder) + ".", c, img);
}

void resample_line(const double* src, int n, double* dst, int count) {
    // An empty source or target leaves dst untouched.
    if (n <= 0 || count <= 0) return;
    if (n == 1) {
        std::fill(dst, dst + count, src[0]);
        return;
    }
    // The sample positions only grow, so the interval search resumes where it stopped.
    const double width = 1.0 / (n - 1);
    // j is the left end of the source interval. It stops at n - 2, so src[j + 1] stays inside the
    // array.
    int j = 0;
    // The first and last samples fall on the ends of the source. Stretching {0, 10, 20} to 5
    // values gives 0, 5, 10, 15, 20: for i = 1, a is 0.25 in an interval 0.5 wide, hence 0 + 10 *
    // 0.25 / 0.5 = 5.
    for (int i = 0; i < count - 1; ++i) {
        const double a = double(i) / (count - 1);
        while (j < n - 2 && !(a < double(j + 1) / (n - 1))) ++j;
        dst[i] = src[j] + (src[j + 1] - src[j]) * (a - double(j) / (n - 1)) / width;
    }
    // Set directly, so that the end is exact. With count = 1 the loop does not run, its division
    // by count - 1 never happens, and the single value is the last source value.
    dst[count - 1] = src[n - 1];
}

// Mind the argument order: the width comes first and the height only after the image plane.
// Colours are blended, not picked, so a thin black line on white can turn grey and count as fluid;
// diagnose_classification warns when a class disappears altogether.
void resample_plane(int w, double* grid_plane, const double* image_plane, int h, int nx,
                    int ny) {
    if (w <= 0 || h <= 0 || nx <= 0 || ny <= 0) return;
    // Along y first: every image column becomes ny values (w x ny intermediate).
    std::vector<double> column_in(static_cast<std::size_t>(h)), column_out(static_cast<std::size_t>(ny));
    std::vector<double> mid(std::size_t(w) * std::size_t(ny));
    for (int o = 0; o < w; ++o) {
        // Columns are not contiguous in a row-major plane, so each is copied out for resample_line
        // and its result copied back below.
        for (int i = 0; i < h; ++i) column_in[i] = image_plane[o + std::size_t(i) * w];
        resample_line(column_in.data(), h, column_out.data(), ny);
        for (int r = 0; r < ny; ++r) mid[o + std::size_t(r) * w] = column_out[r];
    }
    // The rows of mid are contiguous and can be stretched in place into the grid plane, w values
    // to nx.
    for (int r = 0; r < ny; ++r)
        resample_line(&mid[std::size_t(r) * w], w, grid_plane + std::size_t(r) * nx, nx);
}

void resample_images(ImagePlanes& img, int nx, int ny) {
    const std::size_t n = std::size_t(nx) * std::size_t(ny);
    for (auto* v : {&img.bc_r, &img.bc_g, &img.bc_b, &img.ic_r, &img.ic_g, &img.ic_b})
        resize_plane(*v, n);
    // Pictures of exactly grid size were copied to the grid planes by read_images_in and must not
    // be touched again.
    if (img.bc_w != nx || img.bc_h != ny) {
        resample_plane(img.bc_w, img.bc_r.data(), img.bc_r_img.data(), img.bc_h, nx, ny);
        resample_plane(img.bc_w, img.bc_g.data(), img.bc_g_img.data(), img.bc_h, nx, ny);
        resample_plane(img.bc_w, img.bc_b.data(), img.bc_b_img.data(), img.bc_h, nx, ny);
    }
    if (img.ic_w != nx || img.ic_h != ny) {
        resample_plane(img.ic_w, img.ic_r.data(), img.ic_r_img.data(), img.ic_h, nx, ny);
        resample_plane(img.ic_w, img.ic_g.data(), img.ic_g_img.data(), img.ic_h, nx, ny);
        resample_plane(img.ic_w, img.ic_b.data(), img.ic_b_img.data(), img.ic_h, nx, ny);
    }
}

CellCounts count_cells(const Fields& f) {
    CellCounts n;
    for (std::size_t k = 0; k < f.size(); ++k) {
        // The object is tested first and the cell then skipped, so each cell is counted once even
        // where obj_code and bc_code differ. The classes therefore add up to f.size().
        if (f.obj_code[k] == CELL_OBJECT) {
            ++n.object;
            continue;
        }
        const double code = f.bc_code[k];
        if (code == CELL_WALL) ++n.wall;
        else if (code == CELL_INFLOW1) ++n.inflow1;
        else if (code == CELL_INFLOW2) ++n.inflow2;
        else if (code == CELL_INFLOW3) ++n.inflow3;
        else if (code == CELL_SCALAR_SOURCE) ++n.source;
        else ++n.fluid;
    }
    return n;
}

CellCounts count_picture_classes(const ImagePlanes& img) {
    CellCounts n;
    // classify raises flags on the Case it is given; the scratch one takes them, so counting
    // leaves the real case as it was.
    Case scratch;
    const std::size_t count = std::size_t(std::max(img.bc_w, 0)) * std::size_t(std::max(img.bc_h, 0));
    // The second bound covers planes that hold fewer values than the stored size suggests.
    for (std::size_t k = 0; k < count && k < img.bc_r_img.size(); ++k) {
        const double code = classify(img.bc_r_img, img.bc_g_img, img.bc_b_img, k, true, scratch);
        if (code == CELL_WALL) ++n.wall;
        else if (code == CELL_INFLOW1) ++n.inflow1;
        else if (code == CELL_INFLOW2) ++n.inflow2;
        else if (code == CELL_INFLOW3) ++n.inflow3;
        else if (code == CELL_OBJECT) ++n.object;
        else if (code == CELL_SCALAR_SOURCE) ++n.source;
        else ++n.fluid;
    }
    return n;
}

std::string describe_counts(const CellCounts& n) {
    std::string out = "fluid " + std::to_string(n.fluid);
    const std::pair<const char*, long long> rest[] = {
        {"wall", n.wall},       {"inflow1", n.inflow1}, {"inflow2", n.inflow2},
        {"inflow3", n.inflow3}, {"object", n.object},   {"source", n.source}};
    for (const auto& [name, count] : rest)
        if (count > 0) out += std::string(", ") + name + " " + std::to_string(count);
    return out;
}

namespace {

// A colour that misses the class it looks like by a little: the rule it fails, or nullptr.
const char* near_miss(int r, int g, int b) {
    // (20, 20, 20) adds up to 60 and looks black, yet it misses the wall rule. The cap of 60 on
    // the largest component leaves brighter colours out.
    if (r + g + b > 30 && std::max({r, g, b}) <= 60)
        return "looks black but counts as fluid: a wall needs R+G+B <= 30";
    // The other two components may add up to 31 to 80, with neither above 60: (40, 30, 200) is
    // reported, (70, 0, 200) is not.
    if (b > 120 && r + g > 30 && r + g <= 80 && std::max(r, g) <= 60)
        return "looks blue but counts as fluid: inflow 1 needs R+G <= 30";
    if (r > 120 && g + b > 30 && g + b <= 80 && std::max(g, b) <= 60)
        return "looks red but counts as fluid: inflow 2 needs G+B <= 30";
    if (g > 120 && r + b > 30 && r + b <= 80 && std::max(r, b) <= 60)
        return "looks green but counts as fluid: an object needs R+B <= 30";
    // The second kind of miss: the colour is pure enough but its main component lies between 91
    // and 120, as in (0, 0, 110).
    if (b > 90 && b <= 120 && r + g <= 30) return "looks blue but counts as fluid: inflow 1 needs B > 120";
    if (r > 90 && r <= 120 && g + b <= 30) return "looks red but counts as fluid: inflow 2 needs R > 120";
    if (g > 90 && g <= 120 && r + b <= 30) return "looks green but counts as fluid: an object needs G > 120";
    return nullptr;
}

}  // namespace

Issues diagnose_classification(const Case& c, const ImagePlanes& img, const CellCounts& cells) {
    Issues issues;
    // The painted side is counted from the picture's own pixels, whereas cells comes from the
    // caller and must describe the grid after classify_cells.
    const CellCounts painted = count_picture_classes(img);
    const std::pair<const char*, std::pair<long long, long long>> classes[] = {
        {"wall", {painted.wall, cells.wall}},          {"inflow1", {painted.inflow1, cells.inflow1}},
        {"inflow2", {painted.inflow2, cells.inflow2}}, {"inflow3", {painted.inflow3, cells.inflow3}},
        {"object", {painted.object, cells.object}},    {"source", {painted.source, cells.source}}};
    // Only a complete loss is reported. A class that shrank but kept one cell passes without a
    // warning.
    for (const auto& [name, n] : classes)
        if (n.first > 0 && n.second == 0)
            issues.warn(std::string("bc.bmp has ") + name + " pixels but the resampled grid has no " +
                            name + " cell: paint at nx x ny or thicker.",
                        "bc.bmp is " + std::to_string(img.bc_w) + " x " + std::to_string(img.bc_h) +
                            " pixels, the grid " + std::to_string(c.nx) + " x " +
                            std::to_string(c.ny) + " cells.");
    // One warning per kind of near miss, with how many and where the first one is.
    struct Miss {
        const char* rule;
        long long count;
        int r, g, b, x, y;
    };
    std::vector<Miss> misses;
    for (int y = 0; y < img.bc_h; ++y)
        for (int x = 0; x < img.bc_w; ++x) {
            const std::size_t k = std::size_t(x) + std::size_t(y) * std::size_t(img.bc_w);
            if (k >= img.bc_r_img.size()) break;
            const int r = int(img.bc_r_img[k]), g = int(img.bc_g_img[k]), b = int(img.bc_b_img[k]);
            const char* rule = near_miss(r, g, b);
            if (!rule) continue;
            // Compares the pointers, not the text: each rule returns its own literal, so the
            // pointer identifies the rule. The list stays short, with one entry for each of the
            // seven rules at most.
            auto it = std::find_if(misses.begin(), misses.end(),
                                   [&](const Miss& m) { return m.rule == rule; });
            if (it == misses.end())
                misses.push_back({rule, 1, r, g, b, x, y});
            else
                ++it->count;
        }
    // The position is that of the first such pixel in reading order, with y counted from the top
    // of the picture.
    for (const Miss& m : misses)
        issues.warn("bc.bmp has " + std::to_string(m.count) + " pixel(s) near a class colour, e.g. (" +
                        std::to_string(m.r) + ", " + std::to_string(m.g) + ", " +
                        std::to_string(m.b) + ") at (" + std::to_string(m.x) + ", " +
                        std::to_string(m.y) + ").",
                    std::string("That colour ") + m.rule + ".");
    return issues;
}

// Needs grid planes of nx * ny values, so it comes after the reading and any resampling. It
// overwrites work1 and work2, which must hold nothing of value at this point.
void classify_cells(Case& c, Fields& f, const ImagePlanes& img) {
    const int nx = f.nx, ny = f.ny;
    const std::size_t n = f.size();
    c.xi_on = 0;
    for (std::size_t k = 0; k < n; ++k)
        f.work1[k] = classify(img.bc_r, img.bc_g, img.bc_b, k, true, c);
    // Without the wall rule black in ic.bmp is plain fluid, which is also what the zero planes of
    // a missing ic.bmp give.
    for (std::size_t k = 0; k < n; ++k)
        f.work2[k] = classify(img.ic_r, img.ic_g, img.ic_b, k, false, c);
    // Image row 0 is the top of the domain, grid row 0 the bottom.
    for (int r = 0; r < ny; ++r)
        for (int i = 0; i < nx; ++i) {
            const std::size_t from = std::size_t(i) + std::size_t(r) * nx;
            // With ny = 4, image row 0 goes to grid row 3 and image row 3 to grid row 0.
            const std::size_t to = std::size_t(i) + std::size_t(ny - 1 - r) * nx;
            // Both codes start out equal, so a green cell is marked as object in bc_code as well
            // as in obj_code.
            f.bc_code[to] = f.obj_code[to] = f.work1[from];
            f.ic_code[to] = f.work2[from];
        }
}

}  // namespace kb
