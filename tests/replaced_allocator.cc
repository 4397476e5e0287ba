// A global allocator for test builds that refuses whenever the build says
// so: each test build that links it defines refuse_allocation().
#include "replaced_allocator.h"

#include <cstdlib>
#include <new>

void* operator new(std::size_t size)
{
    if (refuse_allocation())
        throw std::bad_alloc();
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
