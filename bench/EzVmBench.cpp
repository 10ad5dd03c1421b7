// Times Ez assembly programs, shaped as the compiler emits them, against the same loops in
// python3 in one run, and checks that each scales linearly (4x the size within 6x the time).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <vector>

#include "EzVM.h"
#include "FileData.h"

using namespace Vantorel;

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of this thread: on a loaded machine wall time says more about the neighbours.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string folder;

std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The shape the compiler writes for FOR i := 1 TO n DO body END FOR, with s in A0 and i in A1
// (line numbers from `line`), after a prologue and before an epilogue.
std::string forLoop(const std::string& prologue, const std::string& initS, long n, const std::string& body,
                    const std::string& epilogue, int line) {
    const std::string l = std::to_string(line);
    const std::string next = std::to_string(line + 1);
    return prologue + "\nMAIN:\n\tPUSH\t\tS0\n" + initS + "\tPOPA\t\tA0(S0)\t\t\t;integer s line " + l +
           "\n" + "\tPUSHI\t\t1\t\t\t;integer constant line " + next +
           "\n\tPOPA\t\tA1(S0)\t\t\t;integer i line " + next +
           "\nL1:\n\tPUSHA\t\tA1(S0)\t\t\t;integer i line " + next + "\n\tPUSHI\t\t" + std::to_string(n) +
           "\t\t\t;integer constant line " + next + "\n\tICLE \t\t\t;line " + next +
           "\n\tBOZ  \t\tL3\t\t\t;branch line " + next + "\n\tBRA  \t\tL4\t\t\t;branch line " + next +
           "\nL2:\n\tPUSHA\t\tA1(S0)\t\t\t;integer i line " + next +
           "\n\tPUSHI\t\t1\t\t\t;integer constant line " + next + "\n\tADDI \t\t\t;line " + next +
           "\n\tPOPA\t\tA1(S0)\t\t\t;integer i line " + next + "\n\tBRA  \t\tL1\t\t\t;branch line " + next +
           "\nL4:\n" + body + "\tBRA  \t\tL2\t\t\t;branch line " + next + "\nL3:\n" + epilogue + "L0:\n";
}

// SET s := s + i; and OUTPUT s; at the end.
std::string countedLoop(long n) {
    return forLoop("", "\tPUSHI\t\t0\t\t\t;integer constant line 2\n", n,
                   "\tPUSHA\t\tA0(S0)\t\t\t;integer s line 4\n\tPUSHA\t\tA1(S0)\t\t\t;integer i line 4\n"
                   "\tADDI \t\t\t;line 4\n\tPOPA\t\tA0(S0)\t\t\t;integer s line 4\n",
                   "\tPUSHA\t\tA0(S0)\t\t\t;integer s line 6\n\tOUTI \t\t\t;line 6\n", 2);
}

// FUNCTION inc(x: INTEGER): INTEGER; RETURN x + 1; and SET s := inc(s); in the loop.
std::string callLoop(long n) {
    return forLoop("\ninc:\n\tPOP  \t\tS1\n\tPOPA\t\tA0(S1)\t\t\t; * integer x line 2\n"
                   "\tPUSHA\t\tA0(S1)\t\t\t;integer x line 3\n\tPUSHI\t\t1\t\t\t;integer constant line 3\n"
                   "\tADDI \t\t\t;line 3\n\tPOPD\t\t\tD0\n\tRTS\n",
                   "\tPUSHI\t\t0\t\t\t;integer constant line 6\n", n,
                   "\tPUSH\t\tS0\n\tPUSHA\t\tA0(S0)\t\t\t;integer s line 8\n"
                   "\tPUSH\t\tS0\n\tPUSHI\t\t2\t\t\t;integer constant line 8\n\tADDI \t\t\t;line 8\n"
                   "\tJMP \t\tinc\n\tPOP  \t\tS0\n\tPUSHD\t\tD0\n\tPOPA\t\tA0(S0)\t\t\t;integer s line 8\n",
                   "\tPUSHA\t\tA0(S0)\t\t\t;integer s line 10\n\tOUTI \t\t\t;line 10\n", 6);
}

// SET s := s + "xy"; with s a string.
std::string stringLoop(long n) {
    return forLoop("", "\tPUSHS\t\t\"\"\t\t\t;string constant line 2\n", n,
                   "\tPUSHA\t\tA0(S0)\t\t\t;string s line 4\n\tPUSHS\t\t\"xy\"\t\t\t;string constant line 4\n"
                   "\tADDS\t\t\t;line 4\n\tPOPA\t\tA0(S0)\t\t\t;string s line 4\n",
                   "", 2);
}

// Blocks of five lines, each branching on to the next label: every branch runs once.
std::string labelChain(long labels) {
    std::string text = "MAIN:\n\tBRA  \t\tL1\t\t\t;branch line 1\n";
    for (long i = 1; i <= labels; ++i) {
        const std::string line = std::to_string(i);
        text += "L" + line + ":\n\tPUSHI\t\t" + line + "\t\t\t;integer constant line " + line +
                "\n\tPOPA\t\tA0(S0)\t\t\t;integer x line " + line +
                "\n\tPUSHA\t\tA0(S0)\t\t\t;integer x line " + line + "\n\tBNZ  \t\tL" +
                std::to_string(i + 1) + "\t\t\t;branch line " + line + "\n";
    }
    text += "L" + std::to_string(labels + 1) + ":\n\tRTS\n";
    return text;
}

// Assembles and runs a program as the session runner does: capture and echo off, the clock
// read after every 1,024 steps. Seconds of the run (with assembly when asked).
double runEz(const std::string& path, bool withAssembly, bool& ok) {
    const double begin = cpuSeconds();
    EzVM vm;
    vm.setOutputCapture(false);
    vm.setOutputEcho(false);
    if (!vm.assemble(Str(path.c_str()))) {
        std::fprintf(stderr, "%s\n", vm.errorText().c_str());
        ok = false;
        return 0;
    }
    const auto started = Clock::now();
    const double startedCpu = cpuSeconds();
    vm.start(vm.findLabel(Str("MAIN")), nullptr);
    double deadlineChecks = 0;
    while (vm.run(1024) == 1024)
        deadlineChecks += std::chrono::duration<double>(Clock::now() - started).count() > 3600 ? 1 : 0;
    ok = vm.finish() && deadlineChecks == 0;
    if (!ok)
        std::fprintf(stderr, "run failed: %s\n", vm.errorText().c_str());
    return cpuSeconds() - (withAssembly ? begin : startedCpu);
}

// The median of five runs, for the ratios; the scaling checks take the fastest run, which a
// busy machine disturbs least.
struct Timing {
    double median = 0;
    double fastest = 0;
};

Timing timeEz(const std::string& path, bool withAssembly, bool& ok, int runs = 5) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(runEz(path, withAssembly, ok));
    return Timing{median(times), *std::min_element(times.begin(), times.end())};
}

// The same loop in python3, timed inside the interpreter; the median of five.
double medianPython(const std::string& setup, const std::string& init, const std::string& loop, long n) {
    const std::string script = "import time\n" + setup + "\ndef run(n):\n    s = " + init +
                               "\n    i = 1\n    while i <= n:\n        " + loop +
                               "\n        i = i + 1\n    return s\n"
                               "times = []\nfor _ in range(5):\n    t = time.thread_time()\n    run(" +
                               std::to_string(n) +
                               ")\n    times.append(time.thread_time() - t)\n"
                               "times.sort()\nprint(times[2])\n";
    const std::string path = writeFile("bench.py", script);
    FILE* pipe = popen(("python3 '" + path + "'").c_str(), "r");
    if (!pipe)
        return -1;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return read ? std::atof(line) : -1;
}

double medianReadLines(const std::string& path) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const double begin = cpuSeconds();
        FileData file{Str(path.c_str())};
        file.load();
        Str line;
        long count = 0;
        while (file.readLine(line))
            ++count;
        times.push_back(cpuSeconds() - begin);
        if (count == 0)
            return -1;
    }
    return median(times);
}

struct Loop {
    const char* name;
    std::function<std::string(long)> program;
    std::string pythonSetup;
    std::string pythonInit;
    std::string pythonLoop;
    long size;
};

} // namespace

int main() {
    // Freed memory stays with the allocator for the next run. Handing it back to the system
    // (trimming the heap, unmapping large blocks) and faulting it in again costs more on a
    // loaded machine than the shorter runs themselves, and only past the allocator's
    // thresholds, which the full sizes cross and the quarters may not: the scaling checks
    // would measure the allocator.
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    std::string pattern = (std::filesystem::temp_directory_path() / "ez-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 2;
    folder = pattern;
    bool allOk = true;

    const std::vector<Loop> loops = {
        {"counted summing loop", countedLoop, "", "0", "s = s + i", 5000000},
        {"one-parameter function call", callLoop, "def inc(x):\n    return x + 1\n", "0", "s = inc(s)",
         2000000},
        {"string building", stringLoop, "", "''", "s = s + 'xy'", 50000},
    };
    for (const Loop& loop : loops) {
        bool ok = true;
        const Timing full = timeEz(writeFile("full.ezo", loop.program(loop.size)), false, ok);
        const Timing quarter = timeEz(writeFile("quarter.ezo", loop.program(loop.size / 4)), false, ok);
        const double ez = full.median;
        const double python = medianPython(loop.pythonSetup, loop.pythonInit, loop.pythonLoop, loop.size);
        const double scaling = quarter.fastest > 0 ? full.fastest / quarter.fastest : 0;
        const bool linear = scaling <= 6.0;
        std::printf("%-30s n=%-8ld ez %.4f s  python3 %.4f s  ratio %.2f  scaling(4x) %.2f%s\n", loop.name,
                    loop.size, ez, python, python > 0 ? ez / python : 0, scaling,
                    linear ? "" : "  FAILS (above 6x)");
        allOk = allOk && ok && linear && python > 0;
    }

    {
        bool ok = true;
        const std::string full = writeFile("labels.ezo", labelChain(20000));
        const std::string quarter = writeFile("labels-quarter.ezo", labelChain(5000));
        // Short runs: nine of them give the fastest a better chance on a busy machine.
        const Timing timing = timeEz(full, true, ok, 9);
        const Timing quarterTiming = timeEz(quarter, true, ok, 9);
        const double ez = timing.median;
        const double read = medianReadLines(full);
        const double readQuarter = medianReadLines(quarter);
        const double scaling = quarterTiming.fastest > 0 ? timing.fastest / quarterTiming.fastest : 0;
        const bool linear = scaling <= 6.0;
        std::printf(
            "%-30s 100,004 lines, 20,001 labels: assemble+run %.4f s  FileData::readLine %.4f s  ratio %.2f  "
            "scaling(4x) %.2f (readLine %.2f)%s\n",
            "label index", ez, read, read > 0 ? ez / read : 0, scaling,
            readQuarter > 0 ? read / readQuarter : 0, linear ? "" : "  FAILS (above 6x)");
        allOk = allOk && ok && linear;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return allOk ? 0 : 1;
}
