#include "core/base/freememory.h"

#include <dlfcn.h>
#include <malloc.h>

void ReleaseFreedMemory()
{
    // The programs may run on mimalloc (linked when installed) or on the C library's allocator.
    using Collect = void (*)(bool);
    static const Collect collect = reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "mi_collect"));
    if (collect)
        collect(true);
    else
        malloc_trim(0);
}
