#pragma once
// What the Windows stand-in records for tests, beyond what the Windows API itself reports.

#include <functional>
#include <string>
#include <vector>

namespace vistra::win32::testing
{

struct BeepRecord
{
    unsigned long frequency; // Hz
    unsigned long duration;  // ms, as asked (before the bench's time scale)
};

// Every Beep of the process so far, oldest first.
std::vector<BeepRecord> beeps();
void clearBeeps();

// How often the module of that name is loaded (LoadLibraryA calls not yet matched by FreeLibrary);
// 0 when it is not loaded.
int moduleLoadCount(const std::string& moduleName);

// The maker's driver's two requests at closing (0x220009, 0x220011), which reach no instrument: every one
// so far, oldest first, with the device path and the 10-byte request block.
struct DriverControlRecord
{
    std::string path;
    unsigned long ioControlCode;
    std::vector<unsigned char> block;
};
std::vector<DriverControlRecord> driverControls();
void clearDriverControls();

// Faults and delays a test can put in the way of the next call; each strikes once, whichever thread of
// the process makes that call, and may be armed from any thread.

// The next CreateEventA after `succeeding` more that succeed fails: it returns NULL with the last error
// ERROR_NO_SYSTEM_RESOURCES and creates nothing (a named event neither). Later creations succeed.
void failNextEventCreation(unsigned succeeding = 0);

// The next thread made by CreateThread waits `milliseconds` of the machine's clock (not scaled by the
// bench) before its start routine runs, as a thread scheduled late on a loaded machine does;
// CreateThread itself returns at once. A thread terminated meanwhile never runs its routine. Arming it
// again before a thread was created replaces the delay.
void holdBackNextThread(unsigned long milliseconds);
// Every thread held back so far runs its routine now.
void releaseHeldBackThreads();

// The next Sleep(0) (a yield) blocks until releaseHeldYields, as a thread descheduled at its yield on a
// loaded machine is; a thread terminated meanwhile stops there. Arming it twice before a yield holds one.
void holdNextYield();
// The yield held returns now; one that has not come yet will not be held.
void releaseHeldYields();

// What a thread of the process (by its id) does in the API's blocking calls (waits, critical sections,
// sleeps, a held-back start): how many of them had to block so far (each call once, however often it
// woke in between) and whether it is blocked in one now. A test waits on it for a thread to reach the
// point it holds it at. Nothing (zeros) for an id no living thread has.
struct BlockingCalls
{
    unsigned long blocked = 0;
    bool blockedNow = false;
};
BlockingCalls blockingCalls(unsigned long threadId);

// The registry's writes of its file: the appends of records, and the rewrites that fold them in.
enum class RegistryWrite
{
    Append,
    Rewrite
};

// The process kills itself (SIGKILL) once its registry writes of that kind have put `bytes` more bytes
// into their files: partway through a write, where a process killed there would stop.
void killDuringRegistryWrite(RegistryWrite write, unsigned long long bytes);

// The next rewrite of the registry file runs `action` right after the rewritten file has taken the file's
// place, before the process takes it in and lets go of it.
void onNextRegistryRename(std::function<void()> action);

} // namespace vistra::win32::testing
