// A global allocator for test builds that refuses whenever the build says
// so: each test build that links it defines refuse_allocation().
#pragma once

// Asked before every allocation; true makes it throw std::bad_alloc.
bool refuse_allocation();
