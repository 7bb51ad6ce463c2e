#pragma once
// A simulated Windows machine for one test: a fresh folder holding drive C: and the registry file, made
// the bench's, and removed again afterwards.

#include "registry_image.h"

#include <bench/bench.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vistra::testing
{

inline bench::InstrumentConfig instrument(bench::InstrumentKind kind)
{
    bench::InstrumentConfig config;
    config.kind = kind;
    return config;
}

class TemporaryMachine
{
public:
    explicit TemporaryMachine(std::vector<bench::InstrumentConfig> instruments = {})
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vistra-machine-XXXXXX").string();
        folder = mkdtemp(pattern.data());
        std::filesystem::create_directory(drive());
        bench::configure(configuration(folder, std::move(instruments)));
    }
    ~TemporaryMachine()
    {
        bench::reset();
        std::error_code ignored;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(folder, ignored);
    }
    TemporaryMachine(const TemporaryMachine&) = delete;
    TemporaryMachine& operator=(const TemporaryMachine&) = delete;

    // The machine's name for another process of the test, which join() makes that process's machine
    // (its drive and registry; no instruments).
    std::string name() const { return folder; }
    static void join(const std::string& name) { bench::configure(configuration(name, {})); }

    std::string drive() const { return folder + "/c"; }
    std::string registryFile() const { return folder + "/registry.reg"; }
    std::string outside() const { return folder; }

    void writeRegistry(const std::string& text) const { write(registryFile(), text); }
    std::string registryText() const { return read(registryFile()); }

    // The forms of WindowsMachine's: the registry is the test's alone here, so its listing is the whole
    // registry file, and the one expected that of the expected image.
    void writeRegistry(const RegistryImage& image) const { writeRegistry(image.text()); }
    std::string registryListing(const RegistryImage&) const { return registryText(); }
    static std::string expectedListing(const RegistryImage&, const RegistryImage& expected)
    {
        return expected.text();
    }

    // A file of drive C:, named by its path below the drive with slashes ("WINDOWS/INF/oem5.inf").
    void addFile(const std::string& path, const std::string& content = "", bool readOnly = false) const
    {
        const std::filesystem::path host = drive() + "/" + path;
        std::filesystem::create_directories(host.parent_path());
        write(host.string(), content);
        if (readOnly)
            chmod(host.c_str(), 0444);
    }
    void addFolder(const std::string& path) const
    {
        std::filesystem::create_directories(drive() + "/" + path);
    }

    // Everything on drive C:, folders with a trailing slash, sorted.
    std::vector<std::string> driveContents() const
    {
        std::vector<std::string> contents;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(drive()))
            contents.push_back(std::filesystem::relative(entry.path(), drive()).string() +
                               (entry.is_directory() ? "/" : ""));
        std::sort(contents.begin(), contents.end());
        return contents;
    }

    static void write(const std::string& path, const std::string& text)
    {
        std::ofstream file(path, std::ios::binary);
        file << text;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    static bench::BenchConfig configuration(const std::string& folder,
                                            std::vector<bench::InstrumentConfig> instruments)
    {
        bench::BenchConfig config;
        config.windows.root = folder + "/c";
        config.windows.registry = folder + "/registry.reg";
        config.instruments = std::move(instruments);
        return config;
    }

    std::string folder;
};

} // namespace vistra::testing
