/* Every test program runs in a private folder of its own. Before anything else of the program runs, a new
 * folder is made under $TMPDIR (or /tmp) and the environment is pointed into it: XDG_RUNTIME_DIR, so the
 * stand-ins' runtime folder (named mutexes, and by default the registry file and drive C:) is the
 * program's own; TMPDIR, for its temporary files; XDG_CONFIG_HOME, for Qt's settings. Test programs that
 * ctest runs side by side, or the suites of two checkouts run at once, therefore never meet.
 *
 * The processes a test starts inherit the environment and with it the folder: that is how a test with
 * helper processes shares on purpose. VISTRA_TEST_FOLDER names the folder; a program that finds it set
 * keeps the folder it names. The process that made the folder removes it, with everything in it, when it
 * exits.
 *
 * A program that does not reach its exit (killed by a signal, or crashed) leaves its folder. So every
 * program that makes a folder first removes the folders under the same base whose programs are all gone.
 * Which are gone is told by a lock the kernel drops with the process, never by process ids, which are
 * reused: each folder holds a lock file, "owner", on which the program that made it, and every test
 * program that keeps it, hold a shared lock until they end (an open file inherited across fork holds it
 * too). A folder whose owner file can be locked exclusively has nobody left. The owner file is made and
 * locked under another name and only then given its own, so a folder being made right now, which has no
 * owner file yet, is never taken for one whose program is gone. */

#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#define FOLDER_PREFIX "vistra-test-"
#define OWNER_FILE "owner"
#define OWNER_FILE_BEING_MADE "owner.new"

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
    if ((type == FTW_DP ? rmdir(path) : unlink(path)) != 0 && errno != ENOENT)
        fprintf(stderr, "test program: cannot remove %s: %s\n", path, strerror(errno));
    return 0;
}

static int lockWaitingOutSignals(int fd, int operation)
{
    int result;
    do
        result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

/* Whether the open file is still the one the path names. */
static int isStill(int fd, int directory, const char* name)
{
    struct stat opened;
    struct stat named;
    return fstat(fd, &opened) == 0 && fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

/* Removes the folder `name` under `base` when its owner file shows that no program holds it: a folder
 * without an owner file (being made right now, or not made by a test program) stays, and so does one of
 * another user. */
static void removeIfAbandoned(int base, const char* basePath, const char* name)
{
    struct stat info;
    if (fstatat(base, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != geteuid())
        return;
    const int directory = openat(base, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return;
    const int owner = openat(directory, OWNER_FILE, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (owner >= 0)
    {
        /* Held exclusively while the folder goes: a program that opens the owner file meanwhile finds
         * it unlinked. */
        char path[PATH_MAX];
        if (lockWaitingOutSignals(owner, LOCK_EX | LOCK_NB) == 0 && isStill(owner, directory, OWNER_FILE) &&
            snprintf(path, sizeof path, "%s/%s", basePath, name) < (int)sizeof path)
            nftw(path, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        close(owner);
    }
    close(directory);
}

/* Removes the private folders under basePath whose programs are all gone. */
static void removeAbandonedFolders(const char* basePath)
{
    const int base = open(basePath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return;
    DIR* const listing = fdopendir(dup(base));
    if (listing != NULL)
    {
        const struct dirent* entry;
        while ((entry = readdir(listing)) != NULL)
            if (strncmp(entry->d_name, FOLDER_PREFIX, strlen(FOLDER_PREFIX)) == 0)
                removeIfAbandoned(base, basePath, entry->d_name);
        closedir(listing);
    }
    close(base);
}

/* Makes the folder's owner file, locked shared for the life of this process (and of its forked
 * children), under its own name only once it is locked. */
static void holdNewFolder(void)
{
    char beingMade[PATH_MAX];
    char owner[PATH_MAX];
    if (snprintf(beingMade, sizeof beingMade, "%s/%s", folder, OWNER_FILE_BEING_MADE) >=
            (int)sizeof beingMade ||
        snprintf(owner, sizeof owner, "%s/%s", folder, OWNER_FILE) >= (int)sizeof owner)
    {
        errno = ENAMETOOLONG;
        failToPrepare("name a private folder");
    }
    const int fd = open(beingMade, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || lockWaitingOutSignals(fd, LOCK_SH) != 0 || rename(beingMade, owner) != 0)
        failToPrepare("hold the private folder");
}

/* A program that keeps a folder made by another holds it too, while it runs. */
static void holdKeptFolder(const char* kept)
{
    char owner[PATH_MAX];
    if (snprintf(owner, sizeof owner, "%s/%s", kept, OWNER_FILE) >= (int)sizeof owner)
        return;
    const int fd = open(owner, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && lockWaitingOutSignals(fd, LOCK_SH | LOCK_NB) != 0)
        close(fd);
}

static void removeFolder(void)
{
    /* A forked child that exits normally leaves the folder to its parent. */
    if (getpid() == maker)
        nftw(folder, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

__attribute__((constructor(101))) static void enterPrivateFolder(void)
{
    const char* kept = getenv("VISTRA_TEST_FOLDER");
    if (kept != NULL)
    {
        holdKeptFolder(kept);
        return;
    }

    const char* base = getenv("TMPDIR");
    if (base == NULL || base[0] != '/')
        base = "/tmp";
    removeAbandonedFolders(base);
    if (snprintf(folder, sizeof folder, "%s/" FOLDER_PREFIX "XXXXXX", base) >= (int)sizeof folder)
    {
        errno = ENAMETOOLONG;
        failToPrepare("name a private folder");
    }
    if (mkdtemp(folder) == NULL)
        failToPrepare("make a private folder");
    maker = getpid();
    holdNewFolder();
    if (atexit(removeFolder) != 0)
        failToPrepare("arrange the private folder's removal");

    setIn("VISTRA_TEST_FOLDER", folder);
    setIn("XDG_RUNTIME_DIR", folder);
    setInSubfolder("TMPDIR", "tmp");
    setInSubfolder("XDG_CONFIG_HOME", "config");
}
