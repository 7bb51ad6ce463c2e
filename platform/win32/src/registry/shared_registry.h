#pragma once
// HKEY_LOCAL_MACHINE, kept in a .reg file that is the one registry of every process using it.
//
// - Every call first looks whether the file changed since this process read it (another process's
//   change): records appended since are applied, a file replaced is read again.
// - A change takes an exclusive lock on the file, reads what changed, checks the change, appends it as a
//   record in the file's own form (see formatRecord: a mark ";change <length> <check>", "[-key]",
//   "name"=-, a security line, an empty line) and only then makes it in memory: a change that cannot be
//   written is not made. A record always starts on a line of its own, also after a last line without its
//   line end. Readers read under a shared lock, so they see complete records only.
// - A process that may read the file but not write it reads everything; its changes are refused with
//   ERROR_ACCESS_DENIED, its flushes fold nothing, and neither writes nor reports anything.
// - A process killed anywhere in an append loses its own unfinished change only: every process reads the
//   file without the torn record, and the next change rewrites the file without it before appending.
// - The records are folded into a rewritten file by RegFlushKey, when they outgrow the rest of the file,
//   and when the process ends. The rewrite is written beside the file, locked from its start, flushed,
//   then renamed over the file with the file's mode; the process takes in the file it wrote, still locked,
//   so no other process's change comes in between. A rewrite left by a process killed before its rename
//   (no process holds its lock) is removed by the next change.
// - A registry path that is a symbolic link is written through: the file it points to is read and
//   replaced, the link stays. Anything but a regular file is a broken registry (ERROR_BADDB).

#include "reg_text.h"

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace vistra::win32::registry
{

struct OpenKey
{
    std::shared_ptr<Key> key;
    ACCESS_MASK access = 0;
};

// A change planned on the tree as it is: the lines that state it in the file (made a record by
// formatRecord), and how to make it.
struct Change
{
    std::string record;
    std::function<void()> apply;
};

class LockedFile;

class SharedRegistry
{
public:
    // Every call holds it while it uses the registry.
    std::mutex mutex;

    ~SharedRegistry();

    // Brings the tree up to the file; ERROR_SUCCESS or ERROR_BADDB.
    LONG refresh();

    // Makes a change planned by `plan` (run on the up-to-date tree): its record is appended to the file
    // under the exclusive lock first; the tree changes only when the record is in place.
    LONG change(const std::function<LONG(Change&)>& plan);

    // Folds the appended records into a rewritten file.
    LONG flush();

    // Refreshes, then finds the key of a handle.
    LONG resolve(HKEY handle, OpenKey& open);

    // The key of a handle in the tree as it stands.
    LONG lookupHandle(HKEY handle, OpenKey& open) const;

    HKEY add(OpenKey open);
    bool close(HKEY handle);

    bool isHiveRoot(const Key& key) const { return key.parent == root.get(); }
    const RegFileForm& fileForm() const { return form; }

private:
    // What identifies the file's content as read: a write by anyone changes one of these.
    struct FileIdentity
    {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        timespec modified{};

        static FileIdentity of(const struct stat& info);
        bool sameFile(const FileIdentity& other) const;
        bool operator==(const FileIdentity& other) const;
    };

    LONG readChanges(const LockedFile& file);
    LONG refuseChange(const std::function<LONG(Change&)>& plan);
    LONG fold(LockedFile& file);
    void removeAbandonedRewrites() const;
    void takeIn(const FileIdentity& identity, off_t complete, unsigned lineCount,
                std::string_view completeEnd, bool readWhole);
    void replaceTree(std::shared_ptr<Key> tree, const RegFileForm& readForm);
    LONG fail(const std::string& problem);

    std::shared_ptr<Key> root;
    RegFileForm form;
    std::string configuredPath;
    std::string filePath;
    // What the tree holds of the file, all set together by takeIn: the tree holds the first `taken` bytes
    // of the file `known` identifies (all of it but a torn record at its end), which count `lines` lines
    // and end in `tail`; the records appended since the file was last read or written whole start at
    // `foldedSize`. Without a file, `known.size`, `taken` and `foldedSize` are -1.
    FileIdentity known;
    off_t taken = -1;
    off_t foldedSize = -1;
    unsigned lines = 0;
    std::string tail;
    bool broken = false;
    std::map<std::uintptr_t, OpenKey> handles;
    std::uintptr_t nextHandle = 0x1000;
};

// The registry of this process.
SharedRegistry& theRegistry();

} // namespace vistra::win32::registry
