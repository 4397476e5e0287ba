// portfolio_list: copies nine fields of every listed portfolio record into
// one fixed-width line each. Silent; the exit status tells the outcome.
#include "portfolio_run.h"
#include "run_files.h"

int main(int argc, char** argv)
{
    return run_process(list_portfolio, argc, argv);
}
