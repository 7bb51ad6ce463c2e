// Helper process of the mutex tests: takes a named mutex, says so on its output, waits for a line on
// its input, then ends as asked: "release" releases the mutex first, "exit" ends without releasing.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "release") != 0 && std::strcmp(argv[2], "exit") != 0))
    {
        std::cerr << "usage: win32_mutex_holder NAME release|exit\n";
        return 2;
    }
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, argv[1]);
    if (mutex == nullptr)
        return 3;
    std::cout << "wait " << WaitForSingleObject(mutex, INFINITE) << std::endl;
    std::string line;
    std::getline(std::cin, line);
    if (std::strcmp(argv[2], "release") == 0)
        ReleaseMutex(mutex);
    return 0;
}
