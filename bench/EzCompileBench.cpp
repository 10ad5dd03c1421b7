// Times compiling generated .ez and .d sources to real files against scanning the same source
// alone in the same run, and checks that compiling scales linearly (4x the lines within 6x).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "EzCompiler.h"
#include "EzDiagnostics.h"
#include "EzScanner.h"
#include "EzSymbolTable.h"
#include "EzVM.h"
#include "Str.h"

using namespace Vantorel;

namespace {

// Generates programs in two syntaxes, times compiling and scanning them, then races three compiled
// loops on EzVM against python3. Times are CPU seconds of the calling thread, so waiting for the
// disk or for other processes is not counted. The generators return text, writeFile puts it under
// the shared folder, and the compiler writes its outputs beside it, where runCompiled picks up the
// .ezo. The folder must therefore be set before anything is measured. Growth above the limit or a
// loop not faster than python3 makes the exit code 1; the ratio to scanning is only printed.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Set once by main before the first writeFile, and removed with all its contents after the last
// measurement.
std::string folder;

// Pads to five digits, so that names sort in the order of their numbers and keep one length up to
// 99999: G and 12 give G00012.
std::string name(const char* prefix, int n)
{
    char text[32];
    snprintf(text, sizeof text, "%s%05d", prefix, n);
    return text;
}

int countLines(const std::string& text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// lines/5 globals in sorted name order, lines/50 routines with two parameters whose bodies
// nest IF, FOR and SELECT around distinct string constants, padded to the line count.
std::string ezSource(int lines)
{
    const int globals = lines / 5;
    const int routines = lines / 50;
    std::string s = "PROGRAM bench:\n";
    for (int g = 0; g < globals; ++g)
        s += "DECLARE " + name("G", g) + " INTEGER;\n";
    // Both measured sizes give 37 here (18996 / 500 and 75996 / 2000), so a larger source has more
    // routines, not longer ones. Below 50 lines there are no routines, and the max avoids a
    // division by zero.
    const int perRoutine = (lines - globals - 2 * routines - 4) / std::max(routines, 1);
    for (int r = 0; r < routines; ++r) {
        const std::string id = std::to_string(r);
        std::string body = "PROCEDURE " + name("R", r) + "(a INTEGER, b INTEGER):\nDECLARE t INTEGER;\nSET t := a + b;\n";
        body += "IF t > 3 THEN\nFOR t := 1 TO 3 DO\nSELECT t OF\nCASE (1): OUTPUT \"one" + id
            + "\";\nCASE (2): OUTPUT \"two" + id + "\";\nOTHERWISE: OUTPUT \"many" + id + "\";\nEND SELECT;\nEND FOR;\nFI;\n";
        int filled = countLines(body) + 2;
        // The remainder keeps the index within the declared globals: routine 1 starts at G00007,
        // routine 2 at G00014. A routine exists only from 50 lines on, where there are at least 10
        // globals, so the divisor is never zero here.
        for (int k = 0; filled < perRoutine; ++k, ++filled)
            body += "SET " + name("G", (r * 7 + k) % globals) + " := t * " + std::to_string(k + 1) + ";\n";
        body += "END PROCEDURE " + name("R", r) + ";\n";
        s += body;
    }
    for (int r = 0; r < routines; ++r)
        s += "CALL " + name("R", r) + "(1, 2);\n";
    s += "END PROGRAM bench;\n";
    return s;
}

// The same program in the brace syntax (SELECT has no .d form: an if/else chain stands in).
std::string dSource(int lines)
{
    const int globals = lines / 5;
    const int routines = lines / 50;
    std::string s = "import std.stdio;\n";
    for (int g = 0; g < globals; ++g)
        s += "int " + name("g", g) + ";\n";
    const int perRoutine = (lines - globals - 2 * routines - 4) / std::max(routines, 1);
    for (int r = 0; r < routines; ++r) {
        const std::string id = std::to_string(r);
        std::string body = "void " + name("r", r) + "(int a, int b) {\nint t = a + b;\n";
        body += "if (t > 3) {\nfor (t = 1; t <= 3; t++) {\nif (t == 1) writeln(\"one" + id
            + "\");\nelse if (t == 2) writeln(\"two" + id + "\");\nelse writeln(\"many" + id + "\");\n}\n}\n";
        // The one added is the closing brace: 9 lines so far count as 10, and 27 assignments fill
        // the routine up to 37.
        int filled = countLines(body) + 1;
        for (int k = 0; filled < perRoutine; ++k, ++filled)
            body += name("g", (r * 7 + k) % globals) + " = t * " + std::to_string(k + 1) + ";\n";
        body += "}\n";
        s += body;
    }
    s += "void main() {\n";
    for (int r = 0; r < routines; ++r)
        s += name("r", r) + "(1, 2);\n";
    s += "}\n";
    return s;
}

std::string writeFile(const std::string& file, const std::string& text)
{
    const std::string path = folder + "/" + file;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is handed to the compiler or scanner.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// CPU seconds of one compile, with the outputs named after the source: small.ez gives small.ezo,
// small.ll and small.h. A failed compile ends the program.
double compileSeconds(const std::string& path)
{
    const std::string stem = path.substr(0, path.find_last_of('.'));
    CompileError error;
    const double start = cpuSeconds();
    const bool ok = compileEzScript(Str(path.c_str()), Str((stem + ".ezo").c_str()), Str((stem + ".ll").c_str()),
                                    Str((stem + ".h").c_str()), nullptr, nullptr, error);
    const double seconds = cpuSeconds() - start;
    // Runs after the clock is read, so releasing the table is not part of the time, and before the
    // result is checked, so it happens on failure too.
    releaseSymbolTable();
    if (!ok) {
        fprintf(stderr, "compile failed: %s line %d\n", error.message, error.line);
        exit(1);
    }
    return seconds;
}

// Opening and closing the scanner are part of the time, as is resetting the diagnostics. A symbol
// that cannot be read ends the program, so a partial scan is never reported.
double scanSeconds(const std::string& path, bool fold)
{
    const double start = cpuSeconds();
    resetDiagnostics();
    if (!openScanner(Str(path.c_str()), fold))
        exit(1);
    while (ezScanner.sym != eofSy)
        if (!readSymbol())
            exit(1);
    closeScanner();
    return cpuSeconds() - start;
}

// The median of runs: the first run of a size also pays for the memory the compiler touches
// first, which the median leaves out as it leaves out a noisy neighbour.
double median(int runs, double (*measure)(const std::string&, bool), const std::string& path, bool fold)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(measure(path, fold));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Gives compileSeconds the signature median() calls; the fold flag matters only to the scanner.
double compileMeasure(const std::string& path, bool)
{
    return compileSeconds(path);
}

bool measureSyntax(const char* label, std::string (*generate)(int), const char* extension, bool fold)
{
    const std::string small = writeFile(std::string("small.") + extension, generate(25000));
    const std::string large = writeFile(std::string("large.") + extension, generate(100000));
    const double compileSmall = median(5, compileMeasure, small, fold);
    const double compileLarge = median(5, compileMeasure, large, fold);
    const double scanLarge = median(5, scanSeconds, large, fold);
    const double ratio = compileLarge / std::max(scanLarge, 1e-6);
    // Linear work gives about 4 and quadratic work about 16, so the limit of 6 leaves room for
    // noise and cache effects. The floor avoids dividing by zero.
    const double growth = compileLarge / std::max(compileSmall, 1e-6);
    printf("%s: compile 100,000 lines %.3f s, scan alone %.3f s: %.1fx (goal at most 20x); "
           "4x the lines take %.2fx the time (limit 6x)\n",
           label, compileLarge, scanLarge, ratio, growth);
    return growth <= 6.0;
}

// The machine benchmark's three loops, written as .ez sources and compiled here.
struct CompiledLoop {
    const char* name;
    // Must declare both s and i, which loopSource uses in the text around the body.
    const char* declarations;
    const char* body;
    // Python code placed at the top level before run(), such as a function the loop calls; it may
    // be empty.
    const char* pythonSetup;
    // The start value of s in both programs, so it has to be valid in .ez and in Python alike, as
    // 0 and "" are.
    const char* pythonInit;
    // One statement, put on a single line at the indentation of the while body.
    const char* pythonLoop;
    long size;
};

std::string loopSource(const CompiledLoop& loop, long n)
{
    return std::string("PROGRAM loop:\n") + loop.declarations + "SET s := " + loop.pythonInit
        + ";\nFOR i := 1 TO " + std::to_string(n) + " DO\n" + loop.body + "END FOR;\nEND PROGRAM loop;\n";
}

// CPU seconds of the run alone: compiling and assembling happen before the clock starts.
double runCompiled(const std::string& source)
{
    const std::string path = writeFile("loop.ez", source);
    compileSeconds(path);
    EzVM vm;
    vm.setOutputCapture(false);
    vm.setOutputEcho(false);
    // Dropping the last two characters turns loop.ez into "loop." and then loop.ezo, the file
    // compileSeconds has just written.
    if (!vm.assemble(Str((path.substr(0, path.size() - 2) + "ezo").c_str())))
        exit(1);
    const double start = cpuSeconds();
    vm.start(vm.findLabel(Str("MAIN")), nullptr);
    // In slices, as the machine benchmark and the session run it.
    while (vm.run(1024) == 1024) {
    }
    const double seconds = cpuSeconds() - start;
    // The loop above stops at any count other than 1024, whatever the cause, so finish() decides
    // whether the time counts.
    if (!vm.finish()) {
        fprintf(stderr, "run failed: %s\n", vm.errorText().c_str());
        exit(1);
    }
    return seconds;
}

// Python times itself with thread_time, so starting the interpreter is not counted. The result is
// -1 if the pipe cannot be opened or nothing is printed.
double pythonSeconds(const CompiledLoop& loop)
{
    // The median of five, as the machine benchmark times python3.
    const std::string script = std::string("import time\n") + loop.pythonSetup + "\ndef run(n):\n    s = " + loop.pythonInit
        + "\n    i = 1\n    while i <= n:\n        " + loop.pythonLoop + "\n        i = i + 1\n    return s\n"
        + "times = []\nfor _ in range(5):\n    t = time.thread_time()\n    run(" + std::to_string(loop.size)
        + ")\n    times.append(time.thread_time() - t)\ntimes.sort()\nprint(times[2])\n";
    FILE* pipe = popen(("python3 '" + writeFile("loop.py", script) + "'").c_str(), "r");
    if (!pipe)
        return -1;
    char line[128] = {};
    const bool read = fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return read ? atof(line) : -1;
}

bool compiledLoopsBeatPython()
{
    const CompiledLoop loops[] = {
        {"counted summing loop", "DECLARE (s, i) INTEGER;\n", "SET s := s + i;\n", "", "0", "s = s + i", 5000000},
        {"one-parameter function call",
         "DECLARE (s, i) INTEGER;\nFUNCTION inc(x INTEGER) INTEGER:\nRETURN x + 1;\nEND FUNCTION inc;\n",
         "SET s := inc(s);\n", "def inc(x):\n    return x + 1\n", "0", "s = inc(s)", 2000000},
        {"string building", "DECLARE s STRING;\nDECLARE i INTEGER;\n", "SET s := s + \"xy\";\n", "", "\"\"",
         "s = s + 'xy'", 50000},
    };
    bool all = true;
    for (const CompiledLoop& loop : loops) {
        // Starts above any expected time, so that the first run replaces it; the smallest of the
        // three is kept.
        double ez = 1e9;
        for (int run = 0; run < 3; ++run)
            ez = std::min(ez, runCompiled(loopSource(loop, loop.size)));
        const double python = pythonSeconds(loop);
        // A python3 that could not be timed gives -1, which counts as a failure instead of a win.
        const bool faster = python > 0 && ez < python;
        printf("compiled from .ez: %-28s n=%-8ld ez %.4f s  python3 %.4f s  ratio %.2f%s\n", loop.name, loop.size, ez,
               python, python > 0 ? ez / python : 0, faster ? "" : "  FAILS (not faster than python3)");
        all = all && faster;
    }
    return all;
}

} // namespace

int main()
{
    // The process id keeps benchmarks running at the same time out of each other's files.
    folder = (std::filesystem::temp_directory_path() / ("ez-compile-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    // Traces off: the compiler's trace lines are dropped.
    setCompilerTraceSink([](const char*, size_t) {});
    const bool ez = measureSyntax(".ez", ezSource, "ez", true);
    const bool d = measureSyntax(".d", dSource, "d", false);
    const bool loops = compiledLoopsBeatPython();
    // Comes before the results are checked, since each return below would otherwise leave the
    // generated files behind.
    std::filesystem::remove_all(folder);
    if (!ez || !d) {
        fprintf(stderr, "compiling does not scale linearly\n");
        return 1;
    }
    if (!loops)
        return 1;
    return 0;
}
