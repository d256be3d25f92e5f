// probes.txt: any text, on a domain picked by the input, stays within the point cap and
// yields stencils inside the grid.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "casefiles/probes.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    kb::Case c;
    c.nx = 5 + data[0] % 60;
    c.ny = 5 + data[1] % 60;
    c.lx = 1.0 + data[0] / 16.0;
    c.ly = 0.5 + data[1] / 32.0;
    c.dx = c.lx / (c.nx - 1);
    c.dy = c.ly / (c.ny - 1);
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const kb::ProbeList list = kb::parse_probes(text, c.lx, c.ly);
    if (list.points.size() > kb::kMaxProbePoints) std::abort();
    const std::size_t cells = static_cast<std::size_t>(c.nx) * c.ny;
    for (const kb::ProbePoint& p : list.points) {
        const kb::Stencil s = kb::probe_stencil(p, c);
        if (s.k00 + c.nx + 1 >= cells || !(s.wx >= 0 && s.wx <= 1) ||
            !(s.wy >= 0 && s.wy <= 1))
            std::abort();
    }
    return 0;
}
