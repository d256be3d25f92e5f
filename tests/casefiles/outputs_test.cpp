// Run description, VTK, probes and integrals, and the buffered CSV log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "casefiles/probes.hpp"
#include "casefiles/run_description.hpp"
#include "casefiles/vtk.hpp"

namespace {

using namespace kb;

// Checks what a run writes or reports beside its screens: probe points and samples, domain
// integrals, the CSV log, the JSON run description and the VTK files. Most numeric tests start
// from small_case and filled, which give a grid with uniform density and pressure, and then
// overwrite the fields so that the result can be worked out by hand. The file tests write to a
// scratch path, read it back with slurp and remove it at the end. A CsvLog has to go out of scope
// before its file is read, because its lines are buffered.
Case small_case(int nx, int ny, double lx, double ly) {
    Case c;
    c.nx = nx;
    c.ny = ny;
    c.lx = lx;
    c.ly = ly;
    // Nodes lie on both edges, so nx nodes span nx - 1 gaps: 9 nodes over a length of 2.0 give dx
    // = 0.25.
    c.dx = lx / (nx - 1);
    c.dy = ly / (ny - 1);
    c.p0 = 1e5;
    return c;
}

Fields filled(const Case& c) {
    Fields f;
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns Fields.
    EXPECT_TRUE(allocate_fields(f, c.nx, c.ny, 0, 1));
    for (std::size_t k = 0; k < f.size(); ++k) {
        f.rho[k] = 1.0;
        f.p[k] = c.p0;
    }
    return f;
}

// The process id keeps test programs running at the same time apart. Within one process the names
// alone must differ.
std::string scratch_path(const char* name) {
    return "/tmp/kb_outputs_" + std::to_string(getpid()) + "_" + name;
}

// Reads in binary so that lengths and offsets match the file byte for byte. A file that cannot be
// opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Probes, ParsingKeepsGoodPointsAndNamesTheBadLines) {
    struct Row {
        const char* text;
        std::size_t points, problems;
    };
    const Row rows[] = {
        {"", 0, 0},
        {"# only a comment\n\n   \n", 0, 0},
        {"0.5 0.25\n", 1, 0},
        {"0.5, 0.25   # trailing comment\r\n", 1, 0},
        {"1 0.5\n0 0\n", 2, 0},          // corners of the domain are allowed
        {"1.0001 0.1\n", 0, 1},          // outside
        {"-0.1 0.1\n", 0, 1},
        {"0.5\n", 0, 1},                 // one number
        {"0.5 0.2 0.3\n", 0, 1},         // three numbers
        {"x y\n0.1 0.1\n", 1, 1},
        {"nan 0.1\n", 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        // The domain is 1.0 wide and 0.5 high, which makes "1 0.5" its far corner and "1.0001 0.1"
        // a point just outside.
        const ProbeList list = parse_probes(r.text, 1.0, 0.5);
        EXPECT_EQ(list.points.size(), r.points);
        EXPECT_EQ(list.problems.size(), r.problems);
    }
    const ProbeList bad = parse_probes("0.1 0.1\n\n7 7\n", 1.0, 0.5);
    ASSERT_EQ(bad.problems.size(), 1u);
    EXPECT_NE(bad.problems[0].find("line 3"), std::string::npos) << bad.problems[0];
}

TEST(Probes, AProbesBombIsCutAtItsLineAndItsBufferIsBounded) {
    // 20,000 points with a comment line first: the 1001st point stands on line 1002.
    std::string text = "# bomb\n";
    for (int k = 0; k < 20000; ++k) text += "0.5 0.25\n";
    const ProbeList list = parse_probes(text, 1.0, 0.5);
    EXPECT_EQ(list.points.size(), kMaxProbePoints);
    // The thousands of lines past the limit give one problem and not one each.
    ASSERT_EQ(list.problems.size(), 1u);
    EXPECT_NE(list.problems[0].find("probes.txt line 1002: more than 1000 points"),
              std::string::npos)
        << list.problems[0];
    // The log buffer: rows between output steps, bounded whatever the counts.
    EXPECT_EQ(probe_log_capacity(10, 2), 10u * (64 + 240));
    EXPECT_EQ(probe_log_capacity(4096, 20000), kMaxLogBuffer);
    EXPECT_EQ(probe_log_capacity(1u << 30, 1), 4096u * 184);
}

TEST(Probes, OnlyARegularFileIsRead) {
    const std::string fifo = scratch_path("probes_fifo");
    ::unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    bool found = false;
    // Opening a FIFO for reading normally waits for a writer, and here there is none, so a plain
    // open would hang the test.
    const ProbeList list = read_probes_file(fifo.c_str(), 1.0, 0.5, &found);  // must not block
    // found tells that something exists at the path, even when it is refused.
    EXPECT_TRUE(found);
    EXPECT_TRUE(list.points.empty());
    ASSERT_EQ(list.problems.size(), 1u);
    EXPECT_NE(list.problems[0].find("regular file"), std::string::npos) << list.problems[0];
    ::unlink(fifo.c_str());

    // A huge file is read up to its first MiB, whole lines only.
    const std::string big = scratch_path("probes_big");
    {
        std::ofstream out(big);
        out << "0.5 0.25\n";
        // Each comment line is 42 bytes, so these come to about 4.2 million bytes and push the
        // last point far beyond the first MiB. Only the point on the first line may be found.
        for (int k = 0; k < 100000; ++k) out << "# a long comment line to fill the file up\n";
        out << "0.1 0.1\n";
    }
    const ProbeList cut = read_probes_file(big.c_str(), 1.0, 0.5, &found);
    EXPECT_EQ(cut.points.size(), 1u);
    ASSERT_EQ(cut.problems.size(), 1u);
    EXPECT_NE(cut.problems[0].find("larger than 1 MiB"), std::string::npos);
    std::remove(big.c_str());

    // A missing probes file is no problem, as probes are optional. Only found tells it from an
    // empty one.
    EXPECT_TRUE(read_probes_file(scratch_path("none").c_str(), 1, 1, &found).problems.empty());
    EXPECT_FALSE(found);
}

TEST(Probes, BilinearSamplingIsExactForLinearFields) {
    const Case c = small_case(9, 5, 2.0, 1.0);
    Fields f = filled(c);
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) {
            const std::size_t k = static_cast<std::size_t>(j) * c.nx + i;
            const double x = i * c.dx, y = j * c.dy;
            f.rho[k] = 2.0;
            // The density is 2 everywhere, so the expected velocity is the same whether momentum
            // is divided by density before or after interpolation.
            f.rhou[k] = 2.0 * (1 + 3 * x - y);
            f.rhov[k] = 2.0 * (x * 0.5);
            f.p[k] = c.p0 + 10 * y;
            f.T[k] = 300 + x + y;
            f.rhoz[k] = 2.0 * 0.25;
        }
    // The points cover both far corners, the general case, a place just short of the right edge
    // (1.999 / 0.25 = 7.996, in the last gap) and an exact node. At (2.0, 1.0) the stencil must
    // stay inside the grid although no node lies beyond.
    for (const ProbePoint p : {ProbePoint{0, 0}, ProbePoint{2.0, 1.0}, ProbePoint{0.33, 0.71},
                               ProbePoint{1.999, 0.0}, ProbePoint{0.25, 0.25}}) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        const ProbeSample s = sample_probe(c, f, probe_stencil(p, c));
        EXPECT_NEAR(s.u, 1 + 3 * p.x - p.y, 1e-12);
        EXPECT_NEAR(s.v, 0.5 * p.x, 1e-12);
        // The tolerance is wider here because p0 = 1e5 is subtracted: doubles of that size are
        // about 1.5e-11 apart, more than 1e-12.
        EXPECT_NEAR(s.p_rel, 10 * p.y, 1e-9);
        EXPECT_NEAR(s.rho, 2.0, 1e-12);
        EXPECT_NEAR(s.T, 300 + p.x + p.y, 1e-9);
        EXPECT_NEAR(s.scalar, 0.25, 1e-12);
    }
}

TEST(Integrals, ChannelWallsAreNotObstaclesButAnIslandIs) {
    const Case c = small_case(10, 6, 1.0, 0.5);
    Fields f = filled(c);
    auto at = [&](int i, int j) { return static_cast<std::size_t>(j) * c.nx + i; };
    // Full rows of wall along the bottom and top edges form the channel.
    for (int i = 0; i < c.nx; ++i) f.bc_code[at(i, 0)] = f.bc_code[at(i, c.ny - 1)] = CELL_WALL;
    // A fin joined to the bottom wall belongs to the wall.
    f.bc_code[at(2, 1)] = CELL_WALL;
    std::vector<unsigned char> obstacle;
    EXPECT_FALSE(find_obstacles(f, obstacle));
    EXPECT_TRUE(obstacle.empty());
    // These two cells touch neither the edge rows nor the fin, so they form an island. The mask
    // must mark them and leave out the walls and the fin.
    f.bc_code[at(5, 3)] = f.bc_code[at(6, 3)] = CELL_WALL;
    ASSERT_TRUE(find_obstacles(f, obstacle));
    EXPECT_TRUE(obstacle[at(5, 3)] && obstacle[at(6, 3)]);
    EXPECT_FALSE(obstacle[at(2, 1)] || obstacle[at(0, 0)]);
}

TEST(Integrals, MassEnergyFluxAndForceOnABlock) {
    // Both spacings come to 0.1, which keeps the expected values below easy to work out.
    const Case base = small_case(8, 6, 0.7, 0.5);
    Case c = base;
    // Without viscosity the force comes from pressure alone.
    c.visc = 0.0;
    Fields f = filled(c);
    auto at = [&](int i, int j) { return static_cast<std::size_t>(j) * c.nx + i; };
    for (std::size_t k = 0; k < f.size(); ++k) {
        f.rho[k] = 1.5;
        f.rhou[k] = 1.5 * 2.0;  // u = 2
        f.rhov[k] = 0;
    }
    // A 2 x 2 block; pressure 30 Pa above p0 on its left, 10 on its right.
    for (int j : {2, 3})
        for (int i : {3, 4}) {
            f.bc_code[at(i, j)] = CELL_WALL;
            f.rhou[at(i, j)] = 0;
        }
    for (int j = 0; j < c.ny; ++j)
        for (int i = 0; i < c.nx; ++i) f.p[at(i, j)] = c.p0 + (i <= 3 ? 30.0 : 10.0);
    std::vector<unsigned char> obstacle;
    ASSERT_TRUE(find_obstacles(f, obstacle));
    const Integrals in = domain_integrals(c, f, obstacle);
    // Solid cells are left out: 48 - 4 = 44 cells of area 0.01 give a mass of 1.5 * 0.44 = 0.66
    // and a kinetic energy of 1.32.
    const double fluid_cells = c.nx * c.ny - 4;
    EXPECT_NEAR(in.mass, 1.5 * fluid_cells * c.dx * c.dy, 1e-12);
    EXPECT_NEAR(in.kinetic, 0.5 * 1.5 * 4.0 * fluid_cells * c.dx * c.dy, 1e-12);
    // The flux is one of volume, not mass: 2.0 * 6 * 0.1 = 1.2, without the density of 1.5.
    EXPECT_NEAR(in.flux_left, 2.0 * c.ny * c.dy, 1e-12);
    EXPECT_NEAR(in.flux_right, 2.0 * c.ny * c.dy, 1e-12);
    ASSERT_TRUE(in.has_solid);
    // Pressure: (30 - 10) Pa on two faces of height dy; top and bottom faces cancel.
    EXPECT_NEAR(in.force_x, 20.0 * 2 * c.dy, 1e-9);
    EXPECT_NEAR(in.force_y, 0.0, 1e-9);

    // Shear: with viscosity, the fluid moving at u = 2 past the top and bottom faces drags
    // the block along +x by mu * 2 / dy over each face of width dx.
    c.visc = 0.1;
    const Integrals sheared = domain_integrals(c, f, obstacle);
    // Four faces count, two columns with a top and a bottom each: 4 * 0.1 * 2 / 0.1 * 0.1 = 0.8.
    // The side faces add no shear because v is 0 everywhere.
    EXPECT_NEAR(sheared.force_x - in.force_x, 4 * 0.1 * 2.0 / c.dy * c.dx, 1e-9);

    // No solid: no force reported.
    Fields open = filled(c);
    const Integrals none = domain_integrals(c, open, {});
    EXPECT_FALSE(none.has_solid);
}

TEST(CsvLog, KeepsEveryLineAcrossBufferFlushes) {
    const std::string path = scratch_path("log.csv");
    {
        // The inner scope matters: the log must be destroyed, and its last lines written out,
        // before slurp reads the file.
        CsvLog log;
        std::string err;
        ASSERT_TRUE(log.open(path, "a,b\n", false, 10, &err)) << err;  // grown to the minimum
        for (int k = 0; k < 2000; ++k) log.line("%d,%d\n", k, 2 * k);
        // A line that cannot fit in the buffer must arrive whole and in its place between the
        // lines around it.
        log.line("%s\n", std::string(9000, 'x').c_str());  // longer than the buffer
        log.line("end\n");
    }
    std::istringstream in(slurp(path));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "a,b");
    for (int k = 0; k < 2000; ++k) {
        std::getline(in, line);
        ASSERT_EQ(line, std::to_string(k) + "," + std::to_string(2 * k));
    }
    std::getline(in, line);
    EXPECT_EQ(line.size(), 9000u);
    std::getline(in, line);
    EXPECT_EQ(line, "end");

    // Appending (a restart) keeps the rows and writes no second header.
    {
        CsvLog log;
        ASSERT_TRUE(log.open(path, "a,b\n", true, 4096, nullptr));
        log.line("more\n");
    }
    const std::string text = slurp(path);
    EXPECT_EQ(text.find("a,b"), 0u);
    // The search starts at 1 to pass over the header at the start, so any hit would be a second
    // one.
    EXPECT_EQ(text.find("a,b", 1), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 5), "more\n");
    std::remove(path.c_str());
}

TEST(CsvLog, ARestartCutsTheLogBackToItsStartStep) {
    struct Row {
        const char* name;
        std::string before;
        int step;
        std::string after;
    };
    const std::string h = "step,time,mass\n";
    // The header stays even when every row goes. Rows are kept only up to the first one that is
    // past the step, damaged or without its line end. In the damaged case "1,b" goes too, although
    // step 1 is within the limit of 5, because it stands after "xx".
    const Row rows[] = {
        {"rows after the step go", h + "0,0,1\n1,0.1,1\n2,0.2,1\n3,0.3,1\n", 2,
         h + "0,0,1\n1,0.1,1\n2,0.2,1\n"},
        {"a second copy of later rows goes with them", h + "0,a\n1,b\n2,c\n3,d\n2,c\n3,d\n", 1,
         h + "0,a\n1,b\n"},
        {"a line cut short by a kill goes", h + "0,a\n1,b\n2,c", 5, h + "0,a\n1,b\n"},
        {"nothing past the step: unchanged", h + "0,a\n1,b\n", 1, h + "0,a\n1,b\n"},
        {"only later rows", h + "7,a\n", 5, h},
        {"header only", h, 5, h},
        {"empty", "", 5, ""},
        {"a damaged row ends what is kept", h + "0,a\nxx\n1,b\n", 5, h + "0,a\n"},
        {"a long row is read whole", h + "0," + std::string(200000, '7') + "\n9,z\n", 3,
         h + "0," + std::string(200000, '7') + "\n"},
    };
    const std::string path = scratch_path("cut.csv");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        { std::ofstream(path, std::ios::binary) << r.before; }
        // Each row rewrites the whole file, so no case sees what the one before it left.
        std::string err;
        EXPECT_TRUE(cut_log_after_step(path, r.step, &err)) << err;
        EXPECT_EQ(slurp(path), r.after);
    }
    std::remove(path.c_str());

    std::string err;
    // The path was removed just above. Success here lets a restart go on when no log exists yet,
    // and the access check shows that none was created.
    EXPECT_TRUE(cut_log_after_step(path, 3, &err));  // missing: nothing to cut, nothing made
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    // Never through a link, never blocking on a FIFO.
    const std::string target = scratch_path("target.csv"), link = scratch_path("link.csv");
    { std::ofstream(target) << h << "0,a\n9,b\n"; }
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The target holds a row for step 9 that a cut at 3 would remove, so finding it unchanged
    // proves that the link was not followed.
    EXPECT_FALSE(cut_log_after_step(link, 3, &err));
    EXPECT_EQ(slurp(target), h + "0,a\n9,b\n");
    std::remove(link.c_str());
    std::remove(target.c_str());
    // The link name is used again for a FIFO, which is why the symlink had to be removed first.
    ASSERT_EQ(mkfifo(link.c_str(), 0600), 0);
    EXPECT_FALSE(cut_log_after_step(link, 3, &err));
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    CsvLog log;
    // Opening the log for appending must refuse the FIFO as well, and not wait for a reader.
    EXPECT_FALSE(log.open(link, h, true, 100, &err));
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    std::remove(link.c_str());
}

TEST(RunDescription, DescribesTheCaseAndItsDumps) {
    Case c = small_case(40, 20, 2.0, 1.0);
    c.mode = 3;
    c.dt = 1e-4;
    c.line98 = 0;
    RunInfo info;
    info.version = "4.0";
    // The quotes in the command line have to be escaped in the JSON. The comparison after parsing
    // shows that they come back unchanged.
    info.command_line = "kestrelbay --case \"a b\"";
    info.case_name = "a";
    info.dumps = {{0, 0.0}, {100, 0.01}};
    // parse throws on malformed text, so reaching the checks already shows that the output is
    // valid JSON.
    const auto j = nlohmann::json::parse(run_description_json(c, info));
    EXPECT_EQ(j["nx"], 40);
    EXPECT_EQ(j["ny"], 20);
    EXPECT_DOUBLE_EQ(j["dx"].get<double>(), c.dx);
    EXPECT_EQ(j["command_line"], info.command_line);
    EXPECT_EQ(j["treatment"]["projection"], 0);
    ASSERT_EQ(j["fields"].size(), 7u);
    EXPECT_EQ(j["fields"][5]["name"], "p-p0");
    EXPECT_EQ(j["fields"][6]["unit"], "J/m^3");
    ASSERT_EQ(j["dumps"].size(), 2u);
    EXPECT_EQ(j["dumps"][1]["step"], 100);
    EXPECT_DOUBLE_EQ(j["dumps"][1]["time"].get<double>(), 0.01);

    // A non-finite value stays valid JSON.
    c.dt = NAN;
    EXPECT_TRUE(nlohmann::json::parse(run_description_json(c, info))["dt"].is_null());
}

TEST(RunDescription, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    const std::string path = scratch_path("run.json");
    std::string err;
    ASSERT_TRUE(write_file_atomically(path, "one", &err)) << err;
    // The second write meets an existing file and must replace all of it.
    ASSERT_TRUE(write_file_atomically(path, "two", &err)) << err;
    EXPECT_EQ(slurp(path), "two");
    EXPECT_NE(access((path + ".part").c_str(), F_OK), 0);
    // A directory that does not exist makes the write fail, which must be reported through both
    // the result and err.
    EXPECT_FALSE(write_file_atomically("/nonexistent-dir/run.json", "x", &err));
    EXPECT_FALSE(err.empty());
    std::remove(path.c_str());
}

TEST(Vtk, ImageDataHeaderOffsetsMatchTheAppendedBlocks) {
    Case c = small_case(5, 3, 0.4, 0.2);
    // Only the scalar is switched on, so the file must have an array for it and none for xi.
    c.scalar_on = 1;
    Fields f = filled(c);
    for (std::size_t k = 0; k < f.size(); ++k) {
        // The density is 1, so the velocity u equals 0.5 * k and the expected values follow from
        // the cell index.
        f.rhou[k] = 0.5 * k;
        f.rhoz[k] = 0.25;
        f.pcorr[k] = -1.0 * k;
    }
    f.obj_code[3] = CELL_OBJECT;
    f.bc_code[0] = CELL_WALL;
    const DumpArrays d{f.rhou.data(), f.rhov.data(), f.rho.data(), f.rhoz.data(),
                       f.T.data(),    f.pcorr.data(), f.rhox.data()};
    const std::string path = scratch_path("f.vti");
    VtkScratch scratch;
    std::string err;
    ASSERT_TRUE(write_vti(path, c, d, f.bc_code.data(), f.obj_code.data(), scratch, &err)) << err;
    const std::string text = slurp(path);
    // Extents count points, so 0 to 5 and 0 to 3 span 5 x 3 cells: each of the 15 grid nodes is
    // written as one cell.
    EXPECT_NE(text.find("WholeExtent=\"0 5 0 3 0 0\""), std::string::npos);
    EXPECT_NE(text.find("Name=\"scalar\""), std::string::npos);
    EXPECT_EQ(text.find("Name=\"xi\""), std::string::npos);
    EXPECT_EQ(text.find("Name=\"total_energy\""), std::string::npos);
    EXPECT_NE(text.find("compressor=\"vtkZLibDataCompressor\""), std::string::npos);
    // Walk the compressed arrays by their own block headers, check each offset, and
    // inflate every array to its full length.
    const std::size_t data = text.find('_', text.find("<AppendedData")) + 1;
    std::size_t pos = 0, at = 0;
    std::vector<std::vector<unsigned char>> arrays;
    // The bound on the position keeps the search in the XML part, since compressed bytes could
    // hold the same text by chance.
    while ((at = text.find("offset=\"", at)) != std::string::npos && at < data) {
        at += 8;
        EXPECT_EQ(std::stoull(text.substr(at)), pos);
        // Three 64-bit numbers lead each array: the block count, the size of a full block and the
        // size of the last one, all uncompressed. The compressed size of each block follows, so
        // the data starts 24 + 8 * blocks bytes further on.
        std::uint64_t head[3] = {};
        std::memcpy(head, text.data() + data + pos, sizeof head);
        std::vector<std::uint64_t> sizes(head[0]);
        std::memcpy(sizes.data(), text.data() + data + pos + 24, 8 * head[0]);
        pos += 24 + 8 * head[0];
        std::vector<unsigned char> raw;
        for (std::uint64_t b = 0; b < head[0]; ++b) {
            // len goes into uncompress as the room available and comes back as the length
            // produced, so raw is grown before the call.
            uLongf len = b + 1 == head[0] ? head[2] : head[1];
            const std::size_t from = raw.size();
            raw.resize(from + len);
            EXPECT_EQ(uncompress(raw.data() + from, &len,
                                 reinterpret_cast<const Bytef*>(text.data() + data + pos),
                                 sizes[b]),
                      Z_OK);
            pos += sizes[b];
        }
        arrays.push_back(raw);
    }
    // density, velocity, pressure, temperature, speed, vorticity, scalar, cell type
    ASSERT_EQ(arrays.size(), 8u);
    // What follows the last block must be exactly the closing tags, which shows that no stray
    // bytes were appended.
    EXPECT_EQ(text.substr(data + pos), "\n  </AppendedData>\n</VTKFile>\n");
    ASSERT_EQ(arrays[1].size(), 15u * 3 * 8);
    ASSERT_EQ(arrays[5].size(), 15u * 8);
    double u[45], vort[15];
    std::memcpy(u, arrays[1].data(), sizeof u);
    std::memcpy(vort, arrays[5].data(), sizeof vort);
    // Vectors are interleaved, three components to a cell, so index 21 is the x component of cell
    // 7: 3.5.
    EXPECT_EQ(u[3 * 7], 0.5 * 7);
    // u = 0.5 (i + 5 j): du/dy = 2.5 / dy everywhere, dv/dx = 0.
    for (int k = 0; k < 15; ++k) EXPECT_NEAR(vort[k], -2.5 / c.dy, 1e-9) << k;
    // The last array holds the cell types, the object winning over the paint.
    ASSERT_EQ(arrays[7].size(), 15u * 4);
    std::int32_t types[15];
    std::memcpy(types, arrays[7].data(), sizeof types);
    // Cell 0 was painted as wall and reads 10, cell 3 carries the object code and reads 40, and
    // the untouched cell 1 reads 0.
    EXPECT_EQ(types[0], 10);
    EXPECT_EQ(types[3], 40);
    EXPECT_EQ(types[1], 0);
    std::remove(path.c_str());

    // 0.125 has an exact binary form, so the text to look for does not depend on rounding.
    const std::string pvd = pvd_text({{"fields-000000000.vti", 0.0}, {"fields-000000010.vti", 0.125}});
    EXPECT_NE(pvd.find("timestep=\"0.125\" group=\"\" part=\"0\" file=\"fields-000000010.vti\""),
              std::string::npos);
}

}  // namespace
