// A bad bench file stops every program that reads it: the message naming the file and the problem,
// then exit status 2, wherever the bench is first read (the program inside its splash's first Sleep,
// a C caller of the SDK library inside its first call), never a hang or an abort: also when the bench
// file or the EEPROM image it names is a FIFO, a device or a folder, or the bench lists too many
// instruments.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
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

// Each case is refused at once; the 60 s guard of runWithBench turns a hang or an endless read (a FIFO
// or /dev/zero taken for a file) into a failure with status 124 or an abort.
TEST(BadBench, StopsTheProgramAndTheSdkCallerWithStatus2)
{
    const auto folder = std::filesystem::temp_directory_path() / ("bad-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "a-folder.json");
    ASSERT_EQ(mkfifo((folder / "a-fifo.json").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((folder / "a-fifo.bin").c_str(), 0600), 0);
    std::string manyInstruments = R"({"instruments": [{"kind": "display"})";
    for (int count = 1; count < 1001; ++count)
        manyInstruments += R"(, {"kind": "display"})";
    manyInstruments += "]}";
    const auto eepromBench = [](const std::string& eeprom)
    { return R"({"instruments": [{"kind": "pro", "usb": {"eeprom": ")" + eeprom + "\"}}]}"; };
    const struct
    {
        std::string bench;
        std::string text; // written to the bench when given
        std::string problem;
    } cases[] = {
        {"wrong-value.json", R"({"instruments": 5})", "\"instruments\" must be an array"},
        {"huge-number.json", R"({"screen": {"gamma": 1e400}})", "holds a number out of range"},
        {"huge-status.json", R"({"faults": [{"call": "calibrate", "status": 99999999999}]})",
         "\"faults\"[0].status must be a whole number from -2147483648 to 2147483647"},
        {"a-folder.json", "", "cannot be read: a folder, not a regular file"},
        {"a-fifo.json", "", "cannot be read: a FIFO, not a regular file"},
        {"/dev/zero", "", "cannot be read: a device, not a regular file"},
        {"eeprom-fifo.json", eepromBench("a-fifo.bin"),
         "\"instruments\"[0].usb.eeprom \"" + (folder / "a-fifo.bin").string() +
             "\" cannot be read: a FIFO, not a regular file"},
        {"eeprom-zero.json", eepromBench("/dev/zero"),
         "\"instruments\"[0].usb.eeprom \"/dev/zero\" cannot be read: a device, not a regular file"},
        {"1001-instruments.json", manyInstruments,
         "\"instruments\" lists 1001 instruments; a bench holds at most 1000"},
    };
    for (const auto& c : cases)
    {
        const auto bench = folder / c.bench;
        if (!c.text.empty())
            std::ofstream(bench) << c.text;
        for (const std::string program : {VISTRA_PROGRAM, SDK_C_CALLER})
        {
            const Outcome outcome = runWithBench(program, bench.string(), folder);
            EXPECT_EQ(outcome.status, 2) << program << " on " << c.bench << ": " << outcome.errors;
            EXPECT_NE(outcome.errors.find("bench file " + bench.string() + ": " + c.problem),
                      std::string::npos)
                << program << " on " << c.bench << ": " << outcome.errors;
        }
    }
    std::filesystem::remove_all(folder);
}
