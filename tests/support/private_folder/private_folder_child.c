/* A test program for the private folder tests: prints its private folder and, as asked, ends at once
 * ("exit"), waits until killed ("wait"), or first forks a child that waits too and prints its process id
 * ("fork"). */

#define _GNU_SOURCE

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const char* folder = getenv("VISTRA_TEST_FOLDER");
    printf("%s\n", folder != NULL ? folder : "");
    if (argc > 1 && strcmp(argv[1], "fork") == 0)
    {
        const pid_t child = fork();
        if (child == 0)
            for (;;)
                pause();
        printf("%d\n", (int)child);
    }
    fflush(stdout);
    if (argc > 1 && strcmp(argv[1], "exit") != 0)
        for (;;)
            pause();
    return 0;
}
