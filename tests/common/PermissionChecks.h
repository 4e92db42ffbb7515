#pragma once
// Permission checks for tests that need a file or folder this process may not
// read or write, also when the tests run as root (as CI runs them).

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm::test {

// Lets permission checks apply to this process while it lives, also when the tests
// run as root: the overriding capabilities are taken out of the effective set and
// put back afterwards.
class PermissionChecks {
public:
    PermissionChecks()
    {
        if (::geteuid() != 0) {
            apply_ = true;
            return;
        }
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        apply_ = ::syscall(SYS_capset, &header_, reduced) == 0;
        restore_ = apply_;
    }
    ~PermissionChecks()
    {
        if (restore_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    PermissionChecks(const PermissionChecks&) = delete;
    PermissionChecks& operator=(const PermissionChecks&) = delete;

    // False when an unreadable folder cannot be made for this process.
    bool apply() const { return apply_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool apply_ = false;
    bool restore_ = false;
};

} // namespace qm::test
