/* Every test program runs in a private folder of its own. Before anything else of the program runs, a new
 * folder is made under $TMPDIR (or /tmp) and the environment is pointed into it: XDG_RUNTIME_DIR, so the
 * stand-ins' runtime folder (named mutexes, and by default the registry file and drive C:) is the
 * program's own; TMPDIR, for its temporary files; XDG_CONFIG_HOME, for Qt's settings. Test programs that
 * ctest runs side by side, or the suites of two checkouts run at once, therefore never meet.
 *
 * The processes a test starts inherit the environment and with it the folder: that is how a test with
 * helper processes shares on purpose. VISTRA_TEST_FOLDER names the folder; a program that finds it set
 * keeps the folder it names. The process that made the folder removes it, with everything in it, when it
 * exits. */

#define _XOPEN_SOURCE 700

#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char folder[PATH_MAX];
static pid_t maker;

static void failToPrepare(const char* what)
{
    fprintf(stderr, "test program: cannot %s: %s\n", what, strerror(errno));
    exit(1);
}

static void setIn(const char* variable, const char* path)
{
    if (setenv(variable, path, 1) != 0)
        failToPrepare("set the environment");
}

/* Points the variable at a folder of the private folder, made here. */
static void setInSubfolder(const char* variable, const char* name)
{
    char path[PATH_MAX];
    if (snprintf(path, sizeof path, "%s/%s", folder, name) >= (int)sizeof path)
    {
        errno = ENAMETOOLONG;
        failToPrepare("name a private folder");
    }
    if (mkdir(path, 0700) != 0)
        failToPrepare("make a private folder");
    setIn(variable, path);
}

static int removeEntry(const char* path, const struct stat* info, int type, struct FTW* position)
{
    (void)info;
    (void)position;
    if ((type == FTW_DP ? rmdir(path) : unlink(path)) != 0)
        fprintf(stderr, "test program: cannot remove %s: %s\n", path, strerror(errno));
    return 0;
}

static void removeFolder(void)
{
    /* A forked child that exits normally leaves the folder to its parent. */
    if (getpid() == maker)
        nftw(folder, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

__attribute__((constructor(101))) static void enterPrivateFolder(void)
{
    if (getenv("VISTRA_TEST_FOLDER") != NULL)
        return;

    const char* base = getenv("TMPDIR");
    if (base == NULL || base[0] != '/')
        base = "/tmp";
    if (snprintf(folder, sizeof folder, "%s/vistra-test-XXXXXX", base) >= (int)sizeof folder)
    {
        errno = ENAMETOOLONG;
        failToPrepare("name a private folder");
    }
    if (mkdtemp(folder) == NULL)
        failToPrepare("make a private folder");
    maker = getpid();
    if (atexit(removeFolder) != 0)
        failToPrepare("arrange the private folder's removal");

    setIn("VISTRA_TEST_FOLDER", folder);
    setIn("XDG_RUNTIME_DIR", folder);
    setInSubfolder("TMPDIR", "tmp");
    setInSubfolder("XDG_CONFIG_HOME", "config");
}
