// docs/case-reference.md is rendered from the reader's parameter table and the
// documentation columns beside it; these tests fail when either drifts from the other or
// from the committed document.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "casefiles/param_docs.hpp"
#include "casefiles/params.hpp"

namespace kb {
namespace {

const std::string kDocPath = std::string(KB_SOURCE_DIR) + "/docs/case-reference.md";

TEST(ParamDocs, OneEntryPerValueLineWithTheReadersName) {
    for (int k = 0; k < kParamValueCount; ++k) {
        const ParamDoc* d = param_doc(k);
        ASSERT_NE(d, nullptr) << k;
        EXPECT_STREQ(d->name, value_name(k)) << "value " << k << " on line " << value_line(k);
        EXPECT_NE(std::string(d->meaning), "") << d->name;
        EXPECT_NE(std::string(d->modes), "") << d->name;
        EXPECT_EQ(param_doc(value_name(k)), d) << d->name;
    }
    EXPECT_EQ(param_doc(-1), nullptr);
    EXPECT_EQ(param_doc(kParamValueCount), nullptr);
    EXPECT_EQ(param_doc("no-such-value"), nullptr);
}

// Every line 1 ... 99 appears exactly once, as a heading or with the reader's name.
TEST(ParamDocs, ReferenceListsEveryLineOnce) {
    const std::string md = case_reference_markdown();
    std::istringstream in(md);
    std::string row;
    std::set<int> seen;
    int k = 0;
    while (std::getline(in, row)) {
        if (row.size() < 3 || row[0] != '|' || !std::isdigit(static_cast<unsigned char>(row[2])))
            continue;
        const int line = std::atoi(row.c_str() + 2);
        EXPECT_TRUE(seen.insert(line).second) << "line " << line << " twice";
        if (is_heading_line(line)) {
            EXPECT_NE(row.find("*heading*"), std::string::npos) << row;
        } else {
            ASSERT_LT(k, kParamValueCount);
            EXPECT_EQ(line, value_line(k));
            EXPECT_NE(row.find(std::string("`") + value_name(k) + "`"), std::string::npos) << row;
            EXPECT_NE(row.find(value_is_int(k) ? "| int |" : "| real |"), std::string::npos)
                << row;
            ++k;
        }
    }
    EXPECT_EQ(seen.size(), 99u);
    EXPECT_EQ(k, kParamValueCount);
    EXPECT_NE(md.find("`projection`"), std::string::npos);
}

// The committed document is the rendered one. To bring it up to date after changing
// either table: scripts/update-case-reference.sh (or KB_UPDATE_DOCS=1 and this test).
TEST(ParamDocs, CommittedReferenceIsUpToDate) {
    const std::string expected = case_reference_markdown();
    if (std::getenv("KB_UPDATE_DOCS")) {
        std::ofstream(kDocPath, std::ios::binary) << expected;
        GTEST_SKIP() << "wrote " << kDocPath;
    }
    std::ifstream in(kDocPath, std::ios::binary);
    ASSERT_TRUE(in) << kDocPath << " is missing; run scripts/update-case-reference.sh";
    std::ostringstream actual;
    actual << in.rdbuf();
    EXPECT_TRUE(actual.str() == expected)
        << kDocPath << " differs from the parameter table; run "
        << "scripts/update-case-reference.sh. Expected text:\n"
        << expected;
}

}  // namespace
}  // namespace kb
