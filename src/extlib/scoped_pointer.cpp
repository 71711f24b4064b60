#include "extlib/scoped_pointer.h"

#include "extlib/mouse_functions.h"

namespace tessaro::extlib {

ScopedPointer::ScopedPointer(Library& lib, bool shown) : lib_(&lib), shown_(shown) {
    if (shown_)
        M_CSRON(lib);
    else
        M_CSROFF(lib);
}

ScopedPointer::~ScopedPointer() {
    if (!lib_) return;
    if (shown_)
        M_CSROFF(*lib_);
    else
        M_CSRON(*lib_);
}

}  // namespace tessaro::extlib
