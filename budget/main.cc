// budget_summary: totals the budget items of a data directory's budget files
// into a fixed-column report. Silent; the exit status tells the outcome.
#include "budget_run.h"
#include "run_files.h"

int main(int argc, char** argv)
{
    return run_process(summarize_budget, argc, argv);
}
