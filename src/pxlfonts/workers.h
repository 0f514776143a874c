// Fonts made side by side: each job in a child process of its own (the
// converter's output unit holds one output a process), at most a given
// number at once.  A child makes its font, writes its outcome on a pipe and
// ends; the parent hands each outcome on as it comes, in the order the
// fonts finish.
//
// State: none beyond one call: the children are waited for before
// run_jobs returns.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "pxlfonts/make_font.h"

namespace pxlfonts {

// Makes every job, at most `at_once` at a time, and calls `done` with the
// job's index and its outcome as each one finishes.
void run_jobs(const std::vector<font_job>& jobs, int at_once,
              const std::function<void(std::size_t, const font_outcome&)>& done);

}  // namespace pxlfonts
