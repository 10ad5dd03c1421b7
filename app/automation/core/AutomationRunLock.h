#pragma once

#include <QString>

namespace brantel::automation {

// The lock a run holds on its folder for its whole life: "run.lock" under an flock(2) lock,
// which the kernel drops when the holding process ends, however it ends. Another open of the
// file, in this process too, does not get it while it is held. The file itself stays.
class AutomationRunLock {
public:
    AutomationRunLock() = default;
    ~AutomationRunLock();
    AutomationRunLock(const AutomationRunLock&) = delete;
    AutomationRunLock& operator=(const AutomationRunLock&) = delete;

    // Takes the lock of the run folder without waiting; false when another holder has it or
    // the file cannot be opened (the error text then says which).
    bool tryLock(const QString& runDirectory, QString* error = nullptr);
    void unlock();
    bool isLocked() const { return fd >= 0; }
    // After a failed tryLock: true when a live holder has the lock, false when the file could
    // not be opened at all.
    bool heldByOther() const { return held; }

    // Makes the run folder of a run id with this lock already taken: the folder is made under a
    // hidden name, locked, and renamed into place, so that no reader ever meets the folder
    // unlocked. False, with the store's error text, when any step fails.
    bool createLockedRunDirectory(const QString& runId, QString* error = nullptr);

    // Whether a live holder has the lock of the folder; opens the lock file without creating
    // it, so that a reader changes nothing. A folder without the file has no holder.
    static bool isHeld(const QString& runDirectory);

    static QString lockFilePath(const QString& runDirectory);

private:
    int fd = -1;
    bool held = false;
};

} // namespace brantel::automation
