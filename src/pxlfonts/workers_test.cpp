#include "pxlfonts/workers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace pxlfonts {
namespace {

// Every job's outcome is handed on, even when the system stops answering
// for the children still running: here a limit on descriptors, lowered
// after they started, below the number of pipes the parent watches.
TEST(run_jobs, HandsOnEveryOutcomeWhenTheChildrenCannotBeWatchedTogether) {
    temp_dir dir;
    // A METAFONT that takes a while and makes nothing.
    const std::string slow_mf = dir.file("mf");
    dir.write("mf", std::vector<uint8_t>{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n', 's', 'l', 'e', 'e', 'p',
                                         ' ', '1', '\n'});
    ASSERT_EQ(chmod(slow_mf.c_str(), 0700), 0);
    std::vector<font_job> jobs(3);
    jobs[0].name = "no;name";  // refused at once, with no METAFONT run
    for (std::size_t i = 1; i < jobs.size(); ++i) {
        jobs[i].name = "slow" + std::to_string(i);
        jobs[i].mode = "cx";
        jobs[i].resolution = jobs[i].base = 300;
        jobs[i].mf = slow_mf;
        jobs[i].target = dir.file(jobs[i].name + ".300pk");
    }
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    std::vector<std::size_t> done;
    run_jobs(jobs, 3, [&](std::size_t j, const font_outcome& o) {
        EXPECT_FALSE(o.made) << j;
        if (done.empty()) {
            rlimit one = old;
            one.rlim_cur = 1;
            setrlimit(RLIMIT_NOFILE, &one);
        }
        done.push_back(j);
    });
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    EXPECT_EQ(done.size(), jobs.size());
}

}  // namespace
}  // namespace pxlfonts
