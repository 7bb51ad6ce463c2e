// Helper process of the registry tests: another program on the test's machine (its name the first
// argument), making the registry calls its input names, one a line, and answering each with the call's
// result on a line of its own:
//   delete-key KEY          RegDeleteKeyA(HKEY_LOCAL_MACHINE, KEY)
//   query-value KEY VALUE   RegQueryValueExA of VALUE in KEY, opened for reading (the opening's result
//                           when it fails)
//   flush                   RegFlushKey(HKEY_LOCAL_MACHINE)
// It ends at the end of its input.

#include <windows.h>

#include "test_machine.h"

#include <iostream>
#include <sstream>
#include <string>

namespace
{

LONG queryValue(const std::string& path, const std::string& name)
{
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
    if (opened != ERROR_SUCCESS)
        return opened;
    const LONG queried = RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    return queried;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: win32_registry_helper MACHINE < calls\n";
        return 2;
    }
    vistra::testing::TestMachine::join(argv[1]);
    std::string line;
    while (std::getline(std::cin, line))
    {
        std::istringstream words(line);
        std::string call;
        std::string key;
        std::string value;
        words >> call >> key >> value;
        LONG result = ERROR_INVALID_FUNCTION;
        if (call == "delete-key")
            result = RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
        else if (call == "query-value")
            result = queryValue(key, value);
        else if (call == "flush")
            result = RegFlushKey(HKEY_LOCAL_MACHINE);
        std::cout << result << std::endl;
    }
    return 0;
}
