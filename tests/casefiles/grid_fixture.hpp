// A complete, valid parameter file whose lines can be replaced one by one.
#pragma once

#include <map>
#include <string>

namespace kbtest {

// Lists the 20 heading lines, counted from 1. The remaining 79 of the 99 lines take one row each
// of kGridValues, so a change here must keep the two counts in step.
inline bool grid_heading(int line) {
    for (int h : {1, 2, 11, 19, 27, 33, 39, 43, 45, 50, 52, 58, 63, 66, 80, 86, 90, 94, 96, 97})
        if (h == line) return true;
    return false;
}

// Value lines in file order with the values of a small constant-density case.
inline const char* const kGridValues[79][2] = {
    {"mode", "0"},     {"nx", "64"},       {"ny", "32"},      {"lx", "1.0"},
    {"ly", "0.5"},     {"nstart", "0"},    {"nend", "500"},   {"dtdiv", "2"},
    {"scheme", "1"},   {"nfilter", "10"},  {"filter", "0.2"}, {"prelax", "1.5"},
    {"tol", "1e-4"},   {"itmax", "200"},   {"drhofac", "1"},  {"periodic", "0"},
    {"p0", "101325"},  {"u0", "1"},        {"v0", "0"},       {"rho0", "1.2"},
    {"temp0", "300"},  {"scalar0", "0"},   {"u1", "2"},       {"v1", "0"},
    {"rho1", "1.2"},   {"temp1", "300"},   {"scalar1", "1"},  {"u2", "0"},
    {"v2", "0"},       {"rho2", "1.2"},    {"temp2", "300"},  {"scalar2", "0"},
    {"u3", "0"},       {"v3", "0"},        {"temp3", "300"},  {"tempw", "0"},
    {"objwrap", "1"},  {"uobj", "0"},      {"vobj", "0"},     {"tempobj", "0"},
    {"scalarin", "0"}, {"visc", "1.8e-5"}, {"R", "287"},      {"diff", "2e-5"},
    {"Tu", "300"},     {"Tb", "2000"},     {"A", "1e9"},      {"Ta", "15000"},
    {"beta", "0"},     {"cline", "0.5"},   {"Zst", "0.06"},   {"rhorelax", "0.5"},
    {"scale", "8"},    {"nfig", "100"},    {"ndump", "100"},  {"showbc", "1"},
    {"dispvar", "4"},  {"vmax", "0"},      {"vmin", "0"},     {"cmap", "1"},
    {"outline", "0"},  {"outlinew", "1"},  {"vector", "0"},   {"vecint", "8"},
    {"vechead", "3"},  {"particle", "0"},  {"pcolor", "0"},   {"psize", "1"},
    {"preset", "500"}, {"np", "2000"},     {"gx", "0"},       {"gy", "-9.8"},
    {"rhoref", "1"},   {"ptype", "0"},     {"pamp", "0"},     {"pwave", "1"},
    {"wait", "0"},     {"unused98", "98"}, {"unused99", "99"},
};

// The file text; `lines` replaces whole lines (1-based, without the line end).
inline std::string grid_text(const std::map<int, std::string>& lines = {}) {
    std::string out;
    int k = 0;
    for (int line = 1; line <= 99; ++line) {
        std::string text;
        if (grid_heading(line))
            text = "# heading " + std::to_string(line) + " with 3 numbers 4 5";
        else {
            text = std::string(kGridValues[k][0]) + "\t" + kGridValues[k][1];
            // Advances even if this line is replaced below, so a replacement does not shift the
            // values that follow.
            ++k;
        }
        // The replacement covers name, tab and value, and works for headings too. An empty string
        // leaves a blank line, so the text still has 99 lines; keys outside 1 to 99 have no
        // effect.
        auto it = lines.find(line);
        out += (it != lines.end() ? it->second : text) + "\n";
    }
    return out;
}

}  // namespace kbtest
