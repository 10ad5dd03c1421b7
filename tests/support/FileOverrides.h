#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace brantel::test {

// Root may read and write anything: for the life of the object the calling thread gives up the
// capabilities that pass over file modes, so that a file of mode 0000 is unreadable and a
// read-only folder read-only for it too. Capabilities belong to the thread: the code under test
// must read and write on the calling thread.
class WithoutFileOverrides {
public:
    WithoutFileOverrides()
    {
        if (::geteuid() != 0)
            return;
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
        const unsigned mask = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        reduced[0].effective &= ~mask;
        active = ::syscall(SYS_capset, &header, reduced) == 0;
    }
    ~WithoutFileOverrides()
    {
        if (active)
            ::syscall(SYS_capset, &header, saved);
    }
    WithoutFileOverrides(const WithoutFileOverrides&) = delete;
    WithoutFileOverrides& operator=(const WithoutFileOverrides&) = delete;

    // False when root kept its overrides (the capabilities could not be dropped).
    bool effective() const { return ::geteuid() != 0 || active; }

private:
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2] = {};
    bool active = false;
};

} // namespace brantel::test
