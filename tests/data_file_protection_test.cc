// Neither program's output ever replaces a file of the data directory:
// not the files the run reads, not the secondary file it was not asked to
// read, not the other program's files, whatever name reaches them.
#include <filesystem>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "run_program.h"

namespace {

const std::string budget_data = "\r\n" + budget_record("Home", {{"1", "Rent", "May"}}) + "\r\n";
const std::string portfolio_data = "\r\n" + portfolio_record({{0, "x"}});

const char* const data_files[] = {"budget.ark", "bud2.ark", "portfol.ark", "port2.ark"};

// A directory that holds all four data files, and a hard link to each.
struct FullDataDirectory {
    ScratchDir dir;
    FullDataDirectory()
    {
        for (const char* name : data_files) {
            dir.write(name, std::string_view(name).starts_with("bud") ? budget_data : portfolio_data);
            std::filesystem::create_hard_link(dir.file(name), dir.file(std::string("hard-") + name));
        }
    }
    void expect_untouched(const std::string& what) const
    {
        for (const char* name : data_files)
            EXPECT_EQ(read_file(dir.file(name)),
                      std::string_view(name).starts_with("bud") ? budget_data : portfolio_data)
                << name << " after " << what;
    }
};

TEST(DataFileProtection, OutputNamingAnyDataFileIsRefused)
{
    FullDataDirectory data;
    for (const char* program : {BUDGET_SUMMARY, PORTFOLIO_LIST}) {
        for (const char* name : data_files) {
            const std::string outputs[] = {data.dir.file(name), data.dir.prefix() + "./" + name,
                                           data.dir.file(std::string("hard-") + name)};
            for (const std::string& output : outputs) {
                for (const char* flag : {"0", "1"}) {
                    std::string what = std::string(program) + " " + output + " " + flag;
                    ProgramRun run = run_program(program, {data.dir.prefix(), output, flag},
                                                 data.dir.file("console"));
                    EXPECT_EQ(run.status, 3) << what;
                    EXPECT_EQ(run.console, "") << what;
                    data.expect_untouched(what);
                }
            }
        }
    }
}

// A data file that does not exist cannot be replaced, so an output of that
// name is created as any other.
TEST(DataFileProtection, MissingDataFilesMayBeTheOutput)
{
    ScratchDir dir;
    dir.write("budget.ark", budget_data);
    EXPECT_EQ(run_program(BUDGET_SUMMARY, {dir.prefix(), dir.file("port2.ark"), "0"},
                          dir.file("console")).status, 0);
    EXPECT_EQ(read_file(dir.file("port2.ark")), report_line("May", "Rent", "Home", "1.00"));
}

}  // namespace
