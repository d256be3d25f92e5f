#!/bin/sh
# Rewrites docs/case-reference.md from the parameter table (casefiles/params.cpp) and its
# documentation columns (casefiles/param_docs.cpp). Usage: scripts/update-case-reference.sh [BUILD_DIR]
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
cmake --build "$build" --target test_casefiles
KB_UPDATE_DOCS=1 "$build/test_casefiles" --gtest_filter=ParamDocs.CommittedReferenceIsUpToDate
"$build/test_casefiles" --gtest_filter='ParamDocs.*'
