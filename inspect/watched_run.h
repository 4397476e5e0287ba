// What a command installs for one run of a program's steps. The steps
// call their watchers without any context; the watchers reach what the
// command collects through what it installed here, and only while it is.
#pragma once

#include <deque>

#include "inspection.h"
#include "shown_record.h"

struct WatchTargets {
    Inspection& inspection;
    RecordShow* showing = nullptr;                     // `records`: each record, shown as it ends
    std::deque<ReportTexts>* report_texts = nullptr;   // `report`: the texts of each line not yet written
};

// Installs the targets, which it keeps, for its lifetime. A program's
// steps run in this process as in their own: each run starts with the
// program-wide flags as a program starts.
class WatchedRun {
public:
    explicit WatchedRun(const WatchTargets& targets);
    ~WatchedRun();
    WatchedRun(const WatchedRun&) = delete;
    WatchedRun& operator=(const WatchedRun&) = delete;

private:
    WatchTargets targets_;
};

// The targets of the run under way; for the watchers.
const WatchTargets& watch_targets();
