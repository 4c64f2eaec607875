// Runs a piece of the bench in a child process, so that its peak resident
// memory is its own: the kernel's high-water mark of the child, from wait4.
#pragma once

#include <string>
#include <vector>

struct ChildRun {
    double seconds = 0;     // wall time from fork to exit
    double cpuSeconds = 0;  // the child's user + system time
    long peakBytes = 0;     // the child's peak resident size
    bool ok = false;        // exited with status 0
};

// The console's listing run from loading the file to the pane's push, with
// the Qt pane (offscreen) when the bench is built with it, else headless.
ChildRun RunConsoleListing(const char* crlPath);

// A program with its standard output and error to /dev/null.
ChildRun RunProgram(const std::vector<std::string>& argv);

// User + system time of the calling thread: on a shared machine wall time
// also counts the time other processes held the cores.
double ThreadCpuSeconds();
