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

// The library asks for some memory without exceptions (std::stable_sort's
// buffer); it comes from here too, so that every block is freed where it
// was taken.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (refuse_allocation())
        return nullptr;
    return std::malloc(size ? size : 1);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
