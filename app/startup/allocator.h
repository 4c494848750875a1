#pragma once

// The allocator set-up of the program (and of the benchmarks that run as
// the program), before anything is allocated.

#ifdef TAVLO_WITH_MIMALLOC
#include <mimalloc.h>
#endif

namespace tavlo {

// With mimalloc: its memory in 2 MiB pages where the kernel grants them on
// request. A large score is millions of small records; in large pages the
// process exit gives them back in a fraction of the time, and reading them
// takes fewer page faults.
inline void setUpAllocator()
{
#ifdef TAVLO_WITH_MIMALLOC
    mi_option_set(mi_option_large_os_pages, 1);
#endif
}

}  // namespace tavlo
