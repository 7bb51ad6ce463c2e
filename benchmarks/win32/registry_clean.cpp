// TraxFT_Clean on generated registries (1% of the keys the old driver's) against one load and save of
// the same file, side by side at 10k, 100k and 200k keys; and how the clean grows from N to 2N keys.
//   registry_clean [--short]

#include <bench/bench.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Builds REGEDIT4 text with keys - keys/100 ordinary USB hub keys, then keys/100 old-driver keys.
// For example, 10000 keys give 9900 hub keys, then 100 old-driver keys: 50 Enum entries and 50
// Services entries.
std::string generatedRegistry(int keys)
{
    std::string text = "REGEDIT4\n\n";
    // Integer division: fewer than 100 keys gives no old-driver keys at all.
    const int oldDriverKeys = keys / 100;
    for (int index = 0; index < keys - oldDriverKeys; ++index)
    {
        char line[160];
        // The PID cycles through index % 4096. The trailing index keeps every key path distinct
        // even when PIDs repeat.
        std::snprintf(line, sizeof line,
                      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_1234&PID_%04X\\%d]\n"
                      "\"Service\"=\"usbhub\"\n\n",
                      index % 4096, index);
        text += line;
    }
    for (int index = 0; index < oldDriverKeys; ++index)
    {
        char line[160];
        // Even indices write an Enum device whose Service is FTD2XX. Odd indices write a Services
        // key with no values.
        std::snprintf(
            line, sizeof line,
            index % 2 == 0
                ? "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0971&PID_2004\\%d]\n"
                  "\"Service\"=\"FTD2XX\"\n\n"
                : "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\FT8U245_%d]\n\n",
            index);
        text += line;
    }
    return text;
}

// Seconds taken by `run` on a fresh copy of the registry text, the stand-in reading it anew.
template <typename Run> double timed(const std::string& folder, const std::string& text, Run run)
{
    static int copy = 0;
    const std::string file = folder + "/registry-" + std::to_string(++copy) + ".reg";
    std::ofstream(file, std::ios::binary) << text;
    vistra::bench::BenchConfig config;
    config.windows.root = folder + "/c";
    config.windows.registry = file;
    vistra::bench::configure(config);
    // The clock starts after configure(), so only run() is timed and the bench setup is not
    // counted.
    const auto start = Clock::now();
    run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::filesystem::remove(file);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const bool isShort = argc > 1 && std::string(argv[1]) == "--short";
    // TRAXFTCLEAN_LIBRARY comes from outside this file. RTLD_NOW resolves every symbol at load, so
    // a missing dependency fails here rather than at the first call.
    void* library = dlopen(TRAXFTCLEAN_LIBRARY, RTLD_NOW);
    if (library == nullptr)
    {
        std::fprintf(stderr, "registry_clean: %s\n", dlerror());
        return 1;
    }
    using Clean = int (*)();
    using Installed = int (*)();
    const auto clean = reinterpret_cast<Clean>(dlsym(library, "TraxFT_Clean"));
    const auto installed = reinterpret_cast<Installed>(dlsym(library, "TraxFT_IsFTDIDriverInstalled"));
    // mkdtemp replaces the XXXXXX in place, so afterwards folder names the directory it created.
    std::string folder = (std::filesystem::temp_directory_path() / "registry-clean-XXXXXX").string();
    // A missing symbol or a failed mkdtemp exits with status 1 and prints no message.
    if (clean == nullptr || installed == nullptr || mkdtemp(folder.data()) == nullptr)
        return 1;
    // This folder is what timed() passes as the drive C: root.
    std::filesystem::create_directory(folder + "/c");

    std::vector<int> sizes = isShort ? std::vector<int>{10000} : std::vector<int>{10000, 100000, 200000};
    std::vector<double> cleanTimes;
    std::printf(
        "registry_clean: TraxFT_Clean (project) against one load and save of the same file (baseline)\n");
    for (const int keys : sizes)
    {
        const std::string text = generatedRegistry(keys);
        const double loadAndSave =
            timed(folder, text,
                  []
                  {
                      // Key VID_1234&PID_0000\0 is the generator's first hub key, so the baseline
                      // deletes a key that exists. The flush that follows writes the file back.
                      RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\USB\\"
                                                        "VID_1234&PID_0000\\0");
                      RegFlushKey(HKEY_LOCAL_MACHINE);
                  });
        // Each measurement runs on its own fresh copy, so what the clean deletes does not change
        // what detection sees.
        const double cleaning = timed(folder, text, [&] { clean(); });
        const double detecting = timed(folder, text, [&] { installed(); });
        cleanTimes.push_back(cleaning);
        std::printf(
            "measure: project %.3f s, baseline %.3f s, ratio %.2f (TraxFT_Clean vs load+save, %d keys)\n",
            cleaning, loadAndSave, cleaning / loadAndSave, keys);
        std::printf("measure: project %.3f s, baseline %.3f s, ratio %.2f (TraxFT_IsFTDIDriverInstalled vs "
                    "load+save, %d keys)\n",
                    detecting, loadAndSave, detecting / loadAndSave, keys);
    }
    // Three times exist only without --short. Dividing the 200k time by the 100k time gives about
    // 2 when the clean grows linearly.
    if (cleanTimes.size() == 3)
        std::printf(
            "measure: project %.3f s, baseline %.3f s, ratio %.2f (TraxFT_Clean at 200k vs 100k keys)\n",
            cleanTimes[2], cleanTimes[1], cleanTimes[2] / cleanTimes[1]);
    // Removes the c folder along with anything left inside the temporary folder.
    std::filesystem::remove_all(folder);
    return 0;
}
