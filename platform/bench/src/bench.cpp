#include "bench/bench.h"
#include "bench_state.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>

namespace vistra::bench
{
namespace
{

std::mutex benchMutex;
std::optional<BenchConfig> configured;
std::atomic<unsigned long> generation{0};

BenchConfig loadFromEnvironment()
{
    const char* path = std::getenv("VISTRA_BENCH");
    if (path == nullptr || *path == '\0')
        return BenchConfig{};
    try
    {
        return loadBenchFile(path);
    }
    catch (const BenchFileError& error)
    {
        // The first reader may be deep inside a Windows call that holds the stand-in's locks, which
        // exit handlers and thread-local destructors would wait for: stop without running them.
        std::cerr << "VISTRA_BENCH: " << error.what() << std::endl;
        std::_Exit(2);
    }
}

// The bench in force, loaded on first use; benchMutex is held.
const BenchConfig& loaded()
{
    if (!configured)
        configured = loadFromEnvironment();
    return *configured;
}

} // namespace

BenchConfig current()
{
    std::lock_guard lock(benchMutex);
    return loaded();
}

WindowsSettings windows()
{
    std::lock_guard lock(benchMutex);
    return loaded().windows;
}

void configure(const BenchConfig& config)
{
    {
        std::lock_guard lock(benchMutex);
        configured = config;
        ++generation;
    }
    retireReplacedInstruments();
}

void reset()
{
    {
        std::lock_guard lock(benchMutex);
        configured.reset();
        ++generation;
    }
    retireReplacedInstruments();
}

unsigned long configurationGeneration()
{
    return generation.load();
}

unsigned long scaledMilliseconds(unsigned long milliseconds)
{
    if (milliseconds == 0)
        return 0;
    const double scaled = std::ceil(static_cast<double>(milliseconds) * windows().timeScale);
    if (scaled >= 4294967294.0)
        return 4294967294ul;
    return scaled < 1.0 ? 1ul : static_cast<unsigned long>(scaled);
}

unsigned long scaledTimeout(unsigned long milliseconds)
{
    constexpr unsigned long shortestTimeout = 500;
    return std::max(scaledMilliseconds(milliseconds), std::min(milliseconds, shortestTimeout));
}

} // namespace vistra::bench
