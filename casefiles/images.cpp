// Placeholder until this unit lands.
#include "casefiles/images.hpp"

namespace kb {

void probe_condition_images(const Case&, RunState&, ImagePlanes&, Issues&) {}
bool allocate_image_planes(ImagePlanes&, int, int) { return true; }
void read_condition_images(Case&, RunState&, ViewState&, ImagePlanes&, Issues&) {}
void resample_line(const double*, int, double*, int) {}
void resample_plane(int, double*, const double*, int, int, int) {}
void resample_images(ImagePlanes&, int, int) {}
void classify_cells(Case&, Fields&, const ImagePlanes&) {}

}  // namespace kb
