// The POSIX system layer's own text work.
#include <gtest/gtest.h>

#include "system.h"

namespace {

// The directory whose volume holds a data file, also for a file in the
// root directory.
TEST(SystemPosix, DirectoryOfAPath)
{
    const std::pair<const char*, const char*> cases[] = {
        {"budget.ark", "."}, {"data/budget.ark", "data"}, {"/srv/data/budget.ark", "/srv/data"},
        {"/budget.ark", "/"}, {"data/", "data"},
    };
    for (const auto& [path, directory] : cases)
        EXPECT_EQ(directory_of(path), directory) << path;
}

}  // namespace
