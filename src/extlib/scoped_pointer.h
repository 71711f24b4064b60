// The mouse pointer shown (or hidden) for a scope: M_CSRON when the guard is made and
// M_CSROFF when its scope ends, however it ends; the reverse for a guard made with false.
// The driver counts shows and hides, so guards nest.
#pragma once

namespace tessaro::extlib {

class Library;

class ScopedPointer {
public:
    ScopedPointer(Library& lib, bool shown);
    ~ScopedPointer();
    ScopedPointer(const ScopedPointer&) = delete;
    ScopedPointer& operator=(const ScopedPointer&) = delete;
    void release() { lib_ = nullptr; }

private:
    Library* lib_;
    bool shown_;
};

}  // namespace tessaro::extlib
