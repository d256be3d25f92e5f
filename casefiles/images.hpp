// Condition images: bc.bmp (cell types), ic.bmp (regions), bg.bmp (background picture).
#pragma once

#include <string>
#include <vector>

#include "core/case.hpp"
#include "core/fields.hpp"
#include "core/run_state.hpp"

namespace kb {

// Colour planes, row-major with row 0 at the top of the image, components 0..255.
struct ImagePlanes {
    int bc_w = 0, bc_h = 0, ic_w = 0, ic_h = 0, ic_loaded = 0;
    bool ic_read = false;  // the second pass read ic.bmp's pixels
    std::vector<double> bc_r_img, bc_g_img, bc_b_img, ic_r_img, ic_g_img, ic_b_img;
    std::vector<double> bc_r, bc_g, bc_b, ic_r, ic_g, ic_b;  // nx * ny each
};

// Why a picture could not be used, in one line: not there, not a BMP (and what it looks
// like), empty, truncated, unreadable.
std::string why_unreadable(const std::string& path);
// folder + name, or its .png twin (bc.png for bc.bmp) when only that one is there.
std::string input_picture(const std::string& folder, const char* name);
// Where a condition image is read from: the program directory, or the backup in a replay.
std::string condition_image_path(bool analysis_mode, const char* name);
// First pass: sizes and (normal run) backup copies into bkup.
Issues probe_condition_images(const Case& c, bool analysis_mode, ImagePlanes& img);
// Allocates the planes for the sizes found by the first pass; false when memory is short.
bool allocate_image_planes(ImagePlanes& img, int nx, int ny);
// Second pass: the pixels of bc.bmp and ic.bmp into the planes; images already nx x ny
// are copied to the grid planes directly.
Issues read_condition_images(Case& c, bool analysis_mode, ImagePlanes& img);
// End-aligned linear resampling of n values to count values.
void resample_line(const double* src, int n, double* dst, int count);
// Stretches one w x h image plane onto the nx x ny grid plane.
void resample_plane(int w, double* grid_plane, const double* image_plane, int h, int nx,
                    int ny);
// Resamples every plane whose image is not nx x ny.
void resample_images(ImagePlanes& img, int nx, int ny);
// Grid planes -> bc_code, obj_code, ic_code (row-flipped); sets xi_on and scalar_on.
void classify_cells(Case& c, Fields& f, const ImagePlanes& img);

// How many cells (or pixels) of each class: fluid, wall, inflow 1-3, object, source.
struct CellCounts {
    long long fluid = 0, wall = 0, inflow1 = 0, inflow2 = 0, inflow3 = 0, object = 0,
              source = 0;
};
CellCounts count_cells(const Fields& f);
// The classes of bc.bmp's own pixels, before any resampling.
CellCounts count_picture_classes(const ImagePlanes& img);
// "fluid 1200, wall 96, inflow1 14, ..." (classes with no cell left out, fluid always shown).
std::string describe_counts(const CellCounts& n);
// Classes painted in bc.bmp that no cell received, and pixels within a few units of a class
// colour (they count as something else than they look): warnings.
Issues diagnose_classification(const Case& c, const ImagePlanes& img, const CellCounts& cells);
// Reads the condition images from `folder` ("../", "bkup/" or "" for here) without making
// any backup: both passes, for --check.
Issues read_condition_images_from(const std::string& folder, Case& c, ImagePlanes& img);

}  // namespace kb
