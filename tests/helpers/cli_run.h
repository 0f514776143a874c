// A companion program's command run inside the test's process, as its
// main would run it: the arguments with the program's name before them,
// and its standard output and error caught in two consoles.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "console.h"

struct outcome {
    int status;
    std::string out, err;
};

// `entry` is the program's run(argc, argv, out, err).
template <typename Entry>
outcome run_command(Entry entry, const char* program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    console out, err;
    outcome o;
    o.status = entry(static_cast<int>(args.size()), argv.data(), out.stream(), err.stream());
    o.out = out.text();
    o.err = err.text();
    return o;
}
