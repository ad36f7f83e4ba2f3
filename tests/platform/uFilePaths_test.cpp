/*
 * Checks that a semicolon-separated search path becomes a list of absolute folders: a relative
 * "lib" lands under the current directory, "/b/../c" collapses to "/c", and "/b/" keeps its slash.
 */
#include "platform/uFilePaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ExpandSearchPathTest, GivesEachFolderAbsoluteInOrderSkippingEmptyPieces)
{
    const std::string here = platform::GetCurrentDir();
    const struct {
        const char* path;
        std::vector<std::string> dirs;
    } rows[] = {
        {"", {}},
        {";;", {}},
        {"/a;/b/", {"/a", "/b/"}},
        {";/a;;/b/../c;", {"/a", "/c"}},
        {"lib;/x", {here + "/lib", "/x"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(platform::ExpandSearchPath(row.path), row.dirs) << row.path;
}

} // namespace
