// What the window shows while a case loads: the parameter echo and the image previews.
#pragma once

#include "casefiles/images.hpp"
#include "casefiles/params.hpp"
#include "core/case.hpp"
#include "core/run_state.hpp"
#include "view/view_state.hpp"

namespace kb {

// Reads grid.txt into the case and echoes its values; false (issues shown) when blocked.
bool load_parameters(Case& c, RunState& run);
// Second image pass: reads bc.bmp and ic.bmp, previews each with its caption, then loads
// and previews bg.bmp. False (issue shown) when bc.bmp cannot be read.
bool load_condition_images(Case& c, RunState& run, ViewState& view, ImagePlanes& img);

}  // namespace kb
