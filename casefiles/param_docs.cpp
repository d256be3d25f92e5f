/*
 * Keeps the descriptions of the case parameters and renders them as a Markdown reference. One
 * table covers the values read by position, a second one the named values that follow them. Rows
 * carry no line number: a row belongs to a value only through its index, which must be the index
 * the reader's functions in params.hpp use. The renderer takes names and types from those
 * functions and the unit, meaning, rule and modes from the tables, so a row out of order would put
 * its text beside another value's name. The lookups hand out pointers into the first table, and
 * nothing here changes after start-up.
 */
#include "casefiles/param_docs.hpp"

#include <cstring>
#include <sstream>

#include "casefiles/params.hpp"

namespace kb {

namespace {

// One row per value line, in the reader's order (value index k). The test
// tests/casefiles/param_docs_test.cpp checks that the names agree with the reader's.
constexpr ParamDoc kDocs[kParamValueCount] = {
    {"mode", "", "solver mode: 0 constant-density low-speed flow; 1 premixed reacting low-speed flow; 2 non-premixed (mixing-limited) reacting low-speed flow; 3 compressible flow (Euler equations)", "other values run no time step", "all"},
    {"nx", "", "cells along x", "at least 5, else the case is refused; `scale`·`nx` at most 16384", "all"},
    {"ny", "", "cells along y", "at least 5, else the case is refused; `scale`·`ny` at most 16384", "all"},
    {"lx", "m", "domain length along x; the cell size is `dx` = `lx`/(`nx` − 1)", "", "all"},
    {"ly", "m", "domain length along y; `dy` = `ly`/(`ny` − 1)", "", "all"},
    {"nstart", "", "0: fresh start from the regions of `ic.bmp`; N: restart from the dumps of step N in `dump/`; in a replay (`-a`) the dump shown first", "", "all"},
    {"nend", "", "last step: the run computes steps `nstart` + 1 … `nend` and always writes a figure and a dump at `nend`", "at most 100000000", "all"},
    {"dtdiv", "", "divisor of the time step: `dt` = min(`dx`, `dy`)/(U + 0.01)/`dtdiv` in modes 0–2, min(`dx`, `dy`)/(U + c)/`dtdiv` in mode 3, with U the largest speed of regions 0–3 and the object (1 when all are 0) and c = √(1.4·`p0`/ρ*), ρ* the smallest non-zero of `rho0`, `rho1`, `rho2`; a larger `dtdiv` gives a smaller, safer step; with `projection` 1 in modes 0–2 also at most the viscous and scalar-diffusion limits of the explicit step and, in mode 1, the reaction-rate limit 1/max(`A`·T^`beta`·exp(−`Ta`/T)), each divided by `dtdiv`; in modes 1 and 2 U is then multiplied by the ratio of the hottest to the coldest temperature the case names, the speed-up of gas that heats up (the headless summary line names the limit that set it)", "", "all"},
    {"scheme", "", "time and space scheme: 0 Lo (1 stage, 2nd-order differences), 1 Hi (3 stages, 4th-order), 2 lw (2 stages, 2nd-order), 3 LW (2 stages, 4th-order), 4 WENO with Lax–Friedrichs splitting, 5 WENO with Steger–Warming splitting", "4 and 5 only in mode 3 (refused otherwise); other values run no sub-step", "all"},
    {"nfilter", "", "filter interval in steps", "0 → 2·`nend` (never)", "all"},
    {"filter", "", "filter strength, 0 … 1 (0 off)", "negative → its absolute value, and in mode 3 the plain filter also next to walls (a positive value filters with the wall-aware variant)", "all"},
    {"prelax", "", "over-relaxation factor of the pressure iteration (1 … 1.9)", "not used with `projection` 1", "0–2"},
    {"tol", "", "convergence threshold of the pressure iteration (the panel's eps); with `projection` 1 the factor by which each pressure solve must reduce its residual", "with `projection` 1 values below 1e-13 (0 and negative ones too) act as 1e-13, where the residual is rounding", "0–2"},
    {"itmax", "", "most pressure sweeps per stage (run in blocks of 10); with `projection` 1 most multigrid cycles per solve", "with `projection` 1 a solve that stops at `itmax` above `tol` is reported with its step and residual", "0–2"},
    {"drhofac", "", "weight of the density-change source of the pressure equation (1 for reacting flow)", "", "1, 2"},
    {"periodic", "", "periodic directions: 0 none, 1 x (left and right edges joined), 2 y, 3 both", "", "all"},
    {"p0", "Pa", "ambient pressure: initial pressure, pressure of mode-3 inflows; dumps and display show p − `p0`", "", "all"},
    {"u0", "m/s", "x-velocity of region 0 (the whole domain at a fresh start)", "", "all"},
    {"v0", "m/s", "y-velocity of region 0", "", "all"},
    {"rho0", "kg/m³", "density of region 0", "modes 1, 2: computed as `p0`/(`R`·`temp0`)", "0, 3"},
    {"temp0", "K", "temperature of region 0", "modes 1, 2: must not be 0 (refused)", "all"},
    {"scalar0", "", "transported scalar of region 0 (mixture fraction in mode 2)", "mode 1: computed as (`temp0` − `Tu`)/(`Tb` − `Tu`)", "0, 2, 3"},
    {"u1", "m/s", "x-velocity of region 1: blue cells in `ic.bmp`, blue inflow cells on an edge of `bc.bmp`", "", "all"},
    {"v1", "m/s", "y-velocity of region 1", "", "all"},
    {"rho1", "kg/m³", "density of region 1", "modes 1, 2: computed from `temp1`", "0, 3"},
    {"temp1", "K", "temperature of region 1", "", "all"},
    {"scalar1", "", "scalar of region 1 (fuel side: 1 in mode 2)", "mode 1: computed from `temp1`", "0, 2, 3"},
    {"u2", "m/s", "x-velocity of region 2: red cells", "", "all"},
    {"v2", "m/s", "y-velocity of region 2", "", "all"},
    {"rho2", "kg/m³", "density of region 2", "modes 1, 2: computed from `temp2`", "0, 3"},
    {"temp2", "K", "temperature of region 2", "", "all"},
    {"scalar2", "", "scalar of region 2", "mode 1: computed from `temp2`", "0, 2, 3"},
    {"u3", "m/s", "x-velocity of region 3: magenta cells (a second fresh-gas stream, ξ = 0)", "", "1"},
    {"v3", "m/s", "y-velocity of region 3", "", "1"},
    {"temp3", "K", "temperature of region 3; its density and scalar follow from it", "", "1"},
    {"tempw", "K", "wall temperature (black cells) when > 0; in mode 0 with `thermal_beta` the temperature (scalar) every wall holds, any sign", "≤ 0: adiabatic walls (temperature left free); mode 0 without `thermal_beta`: not used", "0, 1, 2"},
    {"objwrap", "", "1: a moving object leaving the domain re-enters on the opposite side; other values: it is dropped", "", "all"},
    {"uobj", "m/s", "x-velocity of the moving object (green cells), moved one cell at a time", "", "all"},
    {"vobj", "m/s", "y-velocity of the moving object", "", "all"},
    {"tempobj", "K", "temperature of the moving object when > 0", "≤ 0: temperature left free", "1, 2"},
    {"scalarin", "", "scalar held on scalar-source cells (yellow); a non-zero value also switches scalar transport on in modes 0 and 3", "", "all"},
    {"visc", "Pa·s", "dynamic viscosity of the low-speed momentum equation (kinematic viscosity is `visc`/`rho`)", "", "0–2"},
    {"R", "J/(kg·K)", "specific gas constant", "modes 1, 2: must not be 0 (refused); mode 3: 0 → 287.14", "1–3"},
    {"diff", "m²/s", "diffusivity of the transported scalar (0: no diffusion)", "modes 1, 2: 0 is warned about", "all"},
    {"Tu", "K", "unburnt temperature: progress variable 0", "mode 1: 0 is warned about", "1"},
    {"Tb", "K", "burnt (adiabatic flame) temperature: progress variable 1", "modes 1, 2: 0 is warned about", "1, 2"},
    {"A", "1/s", "pre-exponential factor of the one-step reaction rate", "", "1"},
    {"Ta", "K", "activation temperature of the reaction rate", "", "1"},
    {"beta", "", "temperature exponent of the reaction rate", "", "1"},
    {"cline", "", "progress-variable level of the iso-line (see `outline`)", "0: no iso-line", "1"},
    {"Zst", "", "stoichiometric mixture fraction; also the level of the mode-2 iso-line", "", "2"},
    {"rhorelax", "", "relaxation factor of the density update (0 … 1; small is gentle); with `projection` 1 a fuel stream meeting air at a sharp inflow edge needs it below 1 (0.1–0.3)", "", "2"},
    {"scale", "", "screen pixels per cell (window and figure size)", "at least 1, else refused", "display"},
    {"nfig", "", "figure interval in steps (`figs/figure-STEP.bmp`)", "0 → 2·`nend` (only the last step)", "all"},
    {"ndump", "", "dump interval in steps (`dump/`)", "0 → 2·`nend` (step 0 and the last step)", "all"},
    {"showbc", "", "1: walls drawn grey and the moving object olive with hatching over the field", "", "display"},
    {"dispvar", "", "quantity shown at the start: 1 density, 2 u, 3 v, 4 speed, 5 vorticity, 6 temperature, 7 reaction rate (Mach number in mode 3), 8 scalar, 9 p − p0, 10 ξ (E/ρ in mode 3), 11 pressure source, 12–15 right-hand sides of ρ, ρu, ρv, ρE (mode 3)", "0: the background picture `bg.bmp`; any other value draws no field", "display"},
    {"vmax", "(as shown)", "fixed upper end of the colour range of the start quantity", "`vmax` = `vmin` = 0: automatic range (lowest to highest, 5 % trimmed at each end)", "display"},
    {"vmin", "(as shown)", "fixed lower end of the colour range of the start quantity", "", "display"},
    {"cmap", "", "colour map: 0 blue–cyan–yellow–red, 1 magenta–blue–cyan–yellow–red, 2 blue–white–red, 3 black–white, 4 white–black, 5 black–red–yellow–white, 6 black–blue–cyan–white, 7 black–green–yellow–white", "other values: map 0", "display"},
    {"outline", "", "iso-line of the scalar (level `cline` in mode 1, `Zst` in mode 2), colour 1 black, 2 red, 3 green, 4 blue, 5 white; 0 off", "0: off, Right arrow turns it on in black", "1, 2"},
    {"outlinew", "", "iso-line width in pixels (1, 3, 5 or 7)", "", "1, 2"},
    {"vector", "", "velocity arrows, colour 1 … 5 as `outline`; 0 off", "0: off, Up arrow turns them on in black", "display"},
    {"vecint", "", "arrow spacing in cells", "0 → 16", "display"},
    {"vechead", "", "arrow-head size in pixels", "0 → 2", "display"},
    {"particle", "", "tracer particles: 0 off; 1 injected along the left edge, 2 the bottom edge, 3 left and right alternately, 4 bottom and top alternately", "0: off, Shift+Up turns on injection 1", "display"},
    {"pcolor", "", "particle colour: 0 black, 1 white", "2 and more → 0", "display"},
    {"psize", "", "particle size in pixels", "2 → 1", "display"},
    {"preset", "", "particle re-seeding interval in steps", "below 100 → 100", "display"},
    {"np", "", "number of tracer particles", "below 1000 → 1000", "display"},
    {"gx", "m/s²", "body acceleration along x (buoyancy)", "modes 1, 2: acts on ρ − ρref only when `gx` or `gy` is non-zero; mode 0: only with `thermal_beta`", "all"},
    {"gy", "m/s²", "body acceleration along y (−9.81 for gravity pointing down)", "as `gx`", "all"},
    {"rhoref", "", "reference density of the buoyancy term, which acts on ρ − ρref: 1 the largest initial density, 2 the mean of largest and smallest, other values the smallest", "modes 1, 2: 0 and values other than 1, 2 take the ambient fill `rho0`", "1, 2, 3"},
    {"ptype", "", "initial velocity perturbation: 0 none; 1 one sine pattern of `pwave` periods; 2 passes at `pwave`, `pwave`/2, … down to 2; 3 as 2 with random amplitudes", "", "all"},
    {"pamp", "m/s", "perturbation amplitude", "", "all"},
    {"pwave", "", "perturbation wave number (periods across `lx`)", "", "all"},
    {"wait", "ms", "pause per step (mode 3), per block of 10 pressure sweeps (modes 0–2) or, with `projection` 1, per pressure solve, to slow a small case down on screen; ignored headless", "", "all"},
    {"projection", "", "sound wall treatment: 0 (or any value but 1) the original treatment; 1 in modes 0–2 sealed walls and a converged multigrid pressure solve (in modes 1 and 2 the scalars and the density then move with the projected face fluxes and the equation of state takes the thermodynamic pressure: `p0` with an open edge, the mass-keeping pressure of a closed domain), in mode 3 closed slip walls (solids pass no gas, only the wall pressure), a conservative filter, WENO weights independent of the units and inflow cells that hold the painted state", "", "0–3"},
    {"spare", "", "not used; keep a label and a number here", "", "—"},
};

// The named values after line 99, in the reader's order (named_value_name(k)).
constexpr ParamDoc kNamedDocs[kNamedValueCount] = {
    {"ref_length", "m", "reference length of the force coefficients and of St and Re", "0 → the extent of the painted obstacles (or the moving object) across the stream, counted in whole cells; the domain across the stream when there is none", "all"},
    {"ref_speed", "m/s", "reference speed of the coefficients", "0 → the speed of region 1 (`u1`, `v1`), else of the start state (`u0`, `v0`), else of the object; the stream's direction is the same vector's (drag along it, lift 90° anticlockwise)", "all"},
    {"ref_density", "kg/m^3", "reference density of the coefficients", "0 → `rho1` (as the checks set it), else `rho0`, else 1", "all"},
    {"thermal_beta", "1/K", "thermal expansion coefficient: non-zero makes the passive scalar a temperature with the body force −`thermal_beta` (scalar − `theta_ref`) (`gx`, `gy`), wall cells held at `tempw`, resting edge inflows at their region's scalar, objects insulated", "0 → no buoyancy, the scalar passive as before", "0"},
    {"theta_ref", "K", "reference temperature of the buoyancy (no force where the scalar equals it)", "0 → 0", "0"},
};

// Markdown table cells may not hold a bare '|'.
std::string cell(const char* s) {
    // Returns a copy, so the table text itself stays plain for callers that get it through
    // param_doc and show it elsewhere than in Markdown.
    std::string out;
    // Goes byte by byte up to the terminating zero, so s must not be null. The texts hold
    // characters of several bytes, such as · and ρ; in UTF-8 every byte of those is 0x80 or above,
    // so none can be mistaken for the bar.
    for (const char* p = s; *p; ++p) {
        // The literal is one backslash and one bar: a|b becomes a\|b. A bare bar would open an
        // extra column and push the rest of the row to the right.
        if (*p == '|') out += "\\|";
        else out += *p;
    }
    // An empty string stays empty, which gives an empty table cell but keeps the column in place.
    return out;
}

}  // namespace

// k is the value index, which skips heading lines, and not the line number in grid.txt. The
// pointer leads into a constant table that lives as long as the program, so callers must not free
// it. A literal 0 selects this overload and not the one for names, because int is the exact match.
const ParamDoc* param_doc(int k) {
    // The range is tested before the element is addressed; -1 and kParamValueCount both give
    // nullptr, so a caller may pass an index it has not checked but must test the result.
    return k >= 0 && k < kParamValueCount ? &kDocs[k] : nullptr;
}

// Searches the values read by position only; a named value such as ref_length lives in the other
// table and gives nullptr here. The name must match in full and in case: R is found, r is not. It
// must not be null, since strcmp reads it.
const ParamDoc* param_doc(const char* name) {
    // A plain scan from the first row; were a name ever entered twice, the earlier row would be
    // the one returned.
    for (const ParamDoc& d : kDocs)
        if (std::strcmp(d.name, name) == 0) return &d;
    // An unknown name is an ordinary outcome, so callers have to test for nullptr before they use
    // the row.
    return nullptr;
}

// Builds the whole document in one pass: introduction, table by line, table of named values,
// closing note. The text depends only on the constant tables and the reader's functions, with no
// date or path in it, so repeated calls give the same bytes. A comparison with a stored copy, as
// the generated note describes, needs exactly that.
std::string case_reference_markdown() {
    std::ostringstream md;
    // One long literal made of adjacent pieces, so each line of the output needs its own \n. The
    // line numbers in the prose, such as 99 and the line of the mode, are typed by hand and do not
    // follow the loop below; a change of the file layout has to be made in both places. The header
    // row at the end fixes seven columns, which each row written below must match, and the blank
    // line in front of it lets Markdown see a table.
    md << "# grid.txt reference\n\n"
          "<!-- Generated from casefiles/params.cpp and casefiles/param_docs.cpp by\n"
          "     scripts/update-case-reference.sh; a test fails when this file differs. -->\n\n"
          "`grid.txt` is read by position: the line a number stands on gives its meaning, the\n"
          "label in front of it is free text that is never compared with anything. Lines 1 … 99\n"
          "are read by position; after line 99 only the *named values* below are read, by their\n"
          "label, and every other line there is ignored (but kept in the backup copy).\n\n"
          "- **Heading lines** hold anything (a title, a comment, numbers) and are skipped.\n"
          "- **Value lines** hold one word without blanks (the label), blanks, and a number in C\n"
          "  notation (`64`, `-0.5`, `2.5e-3`). The rest of the line is ignored, so a comment may\n"
          "  follow the number. An empty value line, or a label with a blank in it, shifts or\n"
          "  spoils the values after it: keep every value line as *label number*.\n"
          "- **int** values are truncated toward zero (64.9 reads as 64, −2.9 as −2).\n"
          "- A number that cannot be read counts as 0, and 0 then takes the replacement rule.\n\n"
          "Units are SI. *Modes* lists the solver modes (line 3) in which a value has an effect;\n"
          "*display* values steer the window and the figures in every mode. *Rule* is the\n"
          "replacement the program makes when the case starts, or the condition under which it\n"
          "refuses the case (headless exit status 2) or warns.\n\n"
          "Derived at the start: `dx` = `lx`/(`nx` − 1), `dy` = `ly`/(`ny` − 1); the time step\n"
          "`dt` (see `dtdiv`); the summary line of a headless run prints all three.\n\n"
          "| line | name | type | unit | meaning | rule | modes |\n"
          "|---:|---|---|---|---|---|---|\n";
    int k = 0;
    // The lines from 1 to 99 that are not headings must number exactly kParamValueCount. k is not
    // tested against the table size, so one value line more would read past its end, and one fewer
    // would leave the last row out of the document.
    for (int line = 1; line <= 99; ++line) {
        // A heading gets a row too, so that the line column runs from 1 to 99 without a gap. Its
        // last two cells are left blank to fill the seven columns, and continue leaves k as it is,
        // since a heading uses up no description.
        if (is_heading_line(line)) {
            md << "| " << line << " | *heading* | — | — | free text, skipped | | |\n";
            continue;
        }
        // The array size is fixed by kParamValueCount: too many rows would not compile, but too
        // few would, leaving the last entries without text. A new value therefore needs its row at
        // the same position as in the reader's order.
        const ParamDoc& d = kDocs[k];
        // The name and the type come from the reader and not from the row, so the document shows
        // what the program really reads at this place. Only the free text goes through cell; the
        // name is printed as it stands between backticks.
        md << "| " << line << " | `" << value_name(k) << "` | "
           << (value_is_int(k) ? "int" : "real") << " | " << cell(d.unit) << " | "
           << cell(d.meaning) << " | " << cell(d.rule) << " | " << cell(d.modes) << " |\n";
        // Advanced only after both the row and the reader's functions have used k, so that name,
        // type and text of one line belong together.
        ++k;
    }
    // The last table row ended its line, so the leading \n makes the blank line that closes the
    // table before the new heading. This table has six columns: the line number is missing,
    // because these values are found by their label and may stand on any line after 99.
    md << "\n## Named values (after line 99)\n\n"
          "A line after line 99 that starts with one of these names, blanks and a number sets\n"
          "that value (`ref_length 0.1`); a name left out, or 0, takes the rule. `thermal_beta`\n"
          "and `theta_ref` set the buoyancy of the mode-0 temperature; the others change no\n"
          "field, dump or figure: they scale the force coefficients `Cd`, `Cl`, `Cm` of\n"
          "`history.csv`, the surface `Cp` files and the Strouhal number and Reynolds number in\n"
          "`run.json`. The headless summary states the values used and where each came from.\n\n"
          "| name | type | unit | meaning | rule | modes |\n"
          "|---|---|---|---|---|---|\n";
    // n runs over the named values alone and starts again at 0; it has nothing to do with the k of
    // the first table.
    for (int n = 0; n < kNamedValueCount; ++n) {
        // The same pairing by position as above: row n has to describe the value that
        // named_value_name(n) returns.
        const ParamDoc& d = kNamedDocs[n];
        // The type is written as a fixed word, since no type function is asked for named values.
        // One that is read as an integer would need a change here as well as a row in the table.
        md << "| `" << named_value_name(n) << "` | real | " << cell(d.unit) << " | "
           << cell(d.meaning) << " | " << cell(d.rule) << " | " << cell(d.modes) << " |\n";
    }
    // Starts with \n for the same reason as the heading above: without the blank line Markdown
    // would take the sentence as one more table row.
    md << "\nThe examples in `examples/` are complete, labelled files to copy from; "
          "`scripts/make_examples.py` writes them.\n";
    // str returns the text as a string of its own, so the result outlives the local stream.
    return md.str();
}

}  // namespace kb
