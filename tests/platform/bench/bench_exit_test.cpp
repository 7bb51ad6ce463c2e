// A bad bench file stops every program that reads it: the message naming the file and the problem,
// then exit status 2, wherever the bench is first read (the program inside its splash's first Sleep,
// a C caller of the SDK library inside its first call), never a hang or an abort.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

struct Outcome
{
    int status = -1; // exit status; 124 when it hung and was stopped
    std::string errors;
};

Outcome runWithBench(const std::string& program, const std::string& bench,
                     const std::filesystem::path& folder)
{
    const auto errorFile = folder / "stderr.txt";
    const std::string command = "QT_QPA_PLATFORM=offscreen VISTRA_BENCH='" + bench + "' timeout 60 '" +
                                program + "' >/dev/null 2>'" + errorFile.string() + "'";
    const int result = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    std::ifstream errors(errorFile);
    std::ostringstream text;
    text << errors.rdbuf();
    outcome.errors = text.str();
    return outcome;
}

} // namespace

TEST(BadBench, StopsTheProgramAndTheSdkCallerWithStatus2)
{
    const auto folder = std::filesystem::temp_directory_path() / ("bad-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "a-folder.json");
    const struct
    {
        const char* name;
        const char* text; // nullptr: the name is a folder
        const char* problem;
    } cases[] = {
        {"wrong-value.json", R"({"instruments": 5})", "\"instruments\" must be an array"},
        {"huge-number.json", R"({"screen": {"gamma": 1e400}})", "holds a number out of range"},
        {"huge-status.json", R"({"faults": [{"call": "calibrate", "status": 99999999999}]})",
         "\"faults\"[0].status must be a whole number from -2147483648 to 2147483647"},
        {"a-folder.json", nullptr, "cannot be read"},
    };
    for (const auto& c : cases)
    {
        const auto bench = folder / c.name;
        if (c.text != nullptr)
            std::ofstream(bench) << c.text;
        for (const std::string program : {VISTRA_PROGRAM, SDK_C_CALLER})
        {
            const Outcome outcome = runWithBench(program, bench.string(), folder);
            EXPECT_EQ(outcome.status, 2) << program << " on " << c.name << ": " << outcome.errors;
            EXPECT_NE(outcome.errors.find("bench file " + bench.string() + ": " + c.problem),
                      std::string::npos)
                << program << " on " << c.name << ": " << outcome.errors;
        }
    }
    std::filesystem::remove_all(folder);
}
