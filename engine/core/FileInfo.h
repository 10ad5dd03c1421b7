#pragma once

#include <climits>
#include <sys/stat.h>

namespace Vantorel {

// Status of one path; times are seconds since the epoch. The creation time is the status
// record's change time, the nearest POSIX has.
class FileInfo {
public:
    bool exists() const { return existsFlag; }

    static FileInfo fromStatus(const struct stat& status)
    {
        FileInfo info;
        // A 32-bit size: larger files report INT_MAX rather than a wrapped value.
        info.size = status.st_size > INT_MAX ? INT_MAX : static_cast<int>(status.st_size);
        info.creationTime = static_cast<int>(status.st_ctime);
        info.accessTime = static_cast<int>(status.st_atime);
        info.modificationTime = static_cast<int>(status.st_mtime);
        info.existsFlag = true;
        return info;
    }

    int size = 0;
    int creationTime = 0;
    int accessTime = 0;
    int modificationTime = 0;
    bool existsFlag = false;
};

} // namespace Vantorel
