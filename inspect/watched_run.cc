// The targets a command installs for the watchers of one run.
#include "watched_run.h"

#include <cassert>

#include "free_space.h"

static const WatchTargets* installed = nullptr;

WatchedRun::WatchedRun(const WatchTargets& targets) : targets_(targets)
{
    assert(!installed && "one run at a time");
    installed = &targets_;
    space_ok = true;
}

WatchedRun::~WatchedRun()
{
    installed = nullptr;
}

const WatchTargets& watch_targets()
{
    assert(installed && "a program's steps run only under a WatchedRun");
    return *installed;
}
