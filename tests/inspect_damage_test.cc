// Data directories damaged the way real copies are, by the real tools that
// damage them (dos2unix and unix2dos, mtools out of and into a FAT image made
// with mkfs.fat, truncate): what ark_inspect check says of each, and that
// ark_inspect repair gives back the original bytes, and so the original
// reports, without touching its source.
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "check_findings.h"
#include "fixtures.h"
#include "run_program.h"
#include "varied_budget_file.h"

namespace {

namespace fs = std::filesystem;

const char* const DATA_FILES[] = {"budget.ark", "bud2.ark", "portfol.ark", "port2.ark"};

// An original directory: marks LF and 0x01 in both kinds, and a portfolio
// file whose last record ends with a CR alone, which a conversion keeps.
std::map<std::string, std::string> originals(bool lone_cr_at_end)
{
    const std::string H = "\r\n";
    return {
        {"budget.ark", H + budget_record("Home", {{"1,250.00", "Rent", "May"}, {"80", "Food", "May"}}) + "\r\x01"
                           + budget_record("Old", {{"5", "x", "y"}}) + "\r\n"
                           + budget_record("Car", {{"300", "Fuel", "June"}}) + "\r\n"},
        {"bud2.ark", H + budget_record("Gifts", {{"20", "Toys", "Dec"}}) + "\r\n"},
        {"portfol.ark", H + portfolio_record({{0, "ACME"}, {2, "Shares"}}) + "\r\x01" + portfolio_record({{0, "OLD"}})
                            + "\r\n" + portfolio_record({{0, "BETA"}, {13, "Held"}}) + "\r\n"
                            + portfolio_record({{0, "GAMMA"}, {19, "7"}}) + "\r\n"},
        {"port2.ark", H + portfolio_record({{0, "DELTA"}}) + (lone_cr_at_end ? "\r" : "\r\n")},
    };
}

void write_all(const ScratchDir& dir, const std::map<std::string, std::string>& files)
{
    for (const auto& [name, bytes] : files)
        dir.write(name, bytes);
}

// Runs a shell command in the directory; the tools are the README's
// prerequisites.
void shell(const ScratchDir& dir, const std::string& command)
{
    ProgramRun run = run_program("/bin/sh", {"-c", "cd '" + dir.path.string() + "' && " + command},
                                 dir.file(".console"));
    ASSERT_EQ(run.status, 0) << command << "\n" << run.console;
    fs::remove(dir.file(".console"));
}

// Where the byte at the offset stands, as LINE:COLUMN: lines end at LF.
std::string place_of(const std::string& bytes, std::size_t offset)
{
    std::size_t line_start = offset == 0 ? std::string::npos : bytes.rfind('\n', offset - 1);
    std::size_t column = line_start == std::string::npos ? offset + 1 : offset - line_start;
    return std::to_string(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n') + 1)
           + ":" + std::to_string(column);
}

// Puts the files into a fresh FAT floppy image under upper-case names, as
// DOS writes them, and takes them out again as mtools gives them.
void through_dos_names(const ScratchDir& dir)
{
    std::string command = "export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C fat.img 1440 >/dev/null";
    for (const char* name : DATA_FILES) {
        std::string target = name;
        for (char& c : target)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        command += std::string(" && mcopy -i fat.img ") + name + " ::" + target + " && rm " + name;
    }
    shell(dir, command + " && mcopy -i fat.img '::*' . && rm fat.img");
}

struct Snapshot {
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const ScratchDir& dir)
{
    Snapshot shot;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path))
        shot.files[entry.path().filename().string()] = {read_file(entry.path().string()), entry.last_write_time()};
    return shot;
}

struct Reports {
    OutputRun budget, portfolio;
};

Reports reports_of(const std::string& prefix)
{
    ScratchDir out;
    Reports reports;
    reports.budget = run_for_output(BUDGET_SUMMARY, out, {prefix, out.file("out"), "1"});
    fs::remove(out.file("out"));
    reports.portfolio = run_for_output(PORTFOLIO_LIST, out, {prefix, out.file("out"), "1"});
    return reports;
}

void expect_same_reports(const Reports& a, const Reports& b)
{
    EXPECT_EQ(a.budget.status, b.budget.status);
    EXPECT_EQ(a.budget.output, b.budget.output);
    EXPECT_EQ(a.portfolio.status, b.portfolio.status);
    EXPECT_EQ(a.portfolio.output, b.portfolio.output);
}

struct Damage {
    const char* name;
    bool lone_cr_at_end;
    std::string command;               // run in the directory of the original files
    // What check of the damaged directory finds (see check_findings.h),
    // what its findings mention, and what it prints for people, P standing
    // for the directory; its verdict, and the status it gives each program.
    std::vector<std::string> findings;
    std::vector<std::string> mentions;
    std::vector<std::string> prose;
    int verdict;
    std::vector<std::string> statuses; // "PROGRAM STATUS"
    std::vector<std::string> repaired; // the codes of the repairs
};

void PrintTo(const Damage& d, std::ostream* out)
{
    *out << d.name;
}

const Damage damages[] = {
    {"dos2unix", true, "dos2unix -f -q *.ark",
     {"P/budget.ark:1:1: error [lf-line-ends]", "P/portfol.ark: error [lf-line-ends]",
      "P/port2.ark: error [lf-line-ends]"},
     {"only 1 record is read", "nothing of the file is listed"}, {},
     3, {"budget_summary 5", "portfolio_list 0"}, {"lf-line-ends"}},
    {"mcopy -t out of a FAT image", false,
     "export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C fat.img 1440 >/dev/null && for f in *.ark; do mcopy -i fat.img $f ::$f "
     "&& rm $f && mcopy -t -i fat.img ::$f $f; done && rm fat.img",
     {"P/bud2.ark:1:1: error [lf-line-ends]", "P/portfol.ark: error [lf-line-ends]", "P/bud2.ark: note [read-alone]"},
     {}, {"P/bud2.ark: note: this secondary file was read on its own [read-alone]\n"},
     3, {"budget_summary 5", "portfolio_list 0"}, {"lf-line-ends"}},
    {"mcopy -t into a FAT image, out again in binary", true,
     "export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C fat.img 1440 >/dev/null && for f in *.ark; do mcopy -t -i fat.img $f "
     "::$f && rm $f; done && mcopy -i fat.img '::*' . && rm fat.img",
     {"P/budget.ark:1:1: error [doubled-cr]", "P/portfol.ark:1:1: note [doubled-cr]", "P/port2.ark:2:30: note [end-padding]"},
     {"1 0x1A byte"},
     {"P/budget.ark:1:1: error: the line ends are CR CR LF, with the CR doubled [doubled-cr]\n",
      "P/portfol.ark:1:1: note: the line ends are CR CR LF, with the CR doubled [doubled-cr]\n",
      "  note: portfolio_list takes each second CR for an empty line: the listing is complete\n"},
     3, {"budget_summary 5", "portfolio_list 0"}, {"doubled-cr", "end-padding"}},
    {"unix2dos -m", false, "unix2dos -f -m -q *.ark",
     {"P/budget.ark:1:1: error [byte-order-mark]", "P/portfol.ark:1:1: warning [byte-order-mark]"},
     {"the listing is not changed"}, {},
     3, {"budget_summary 5", "portfolio_list 0"}, {"byte-order-mark"}},
    // CR LF kept, a CR alone made LF: before 0x01 and at the file's end.
    {"mac2unix", true, "mac2unix -f -q *.ark",
     {"P/budget.ark:2:49: warning [cr-to-lf]", "P/portfol.ark:2:34: error [cr-to-lf]",
      "P/port2.ark:2:29: error [cr-to-lf]"},
     {"mac2unix, unzip -aa"}, {}, 3, {"budget_summary 0", "portfolio_list 0"}, {"cr-to-lf"}},
    // Both: CR LF made LF, and a CR alone too.
    {"unzip -aa", false,
     "zip -q ../ark.zip *.ark && rm *.ark && unzip -q -aa ../ark.zip && rm ../ark.zip",
     {"P/budget.ark:1:1: error [lf-line-ends]", "P/budget.ark:2:49: warning [cr-to-lf]",
      "P/portfol.ark: error [lf-line-ends]", "P/portfol.ark:2:34: error [cr-to-lf]"},
     {}, {}, 3, {"budget_summary 5", "portfolio_list 0"}, {"lf-line-ends", "cr-to-lf"}},
    {"truncate to 512 bytes", false, "truncate -s 512 bud2.ark port2.ark",
     {"P/bud2.ark:3:1: note [end-padding]", "P/port2.ark:3:1: note [end-padding]"}, {"478 zero bytes"}, {},
     0, {"budget_summary 0", "portfolio_list 0"}, {"end-padding"}},
};

class Damages : public ::testing::TestWithParam<Damage> {};

// original -> damaged by the tool -> checked -> repaired: the original
// bytes come back, and with them the original reports.
TEST_P(Damages, AreFoundAndRepairedToTheOriginalBytes)
{
    const Damage& d = GetParam();
    ScratchDir original, damaged, work;
    write_all(original, originals(d.lone_cr_at_end));
    write_all(damaged, originals(d.lone_cr_at_end));
    shell(damaged, d.command);
    std::string prefix = damaged.prefix();

    std::string bare = prefix.substr(0, prefix.size() - 1);
    auto with_prefix = [&](std::string text) {
        for (std::size_t at; (at = text.find("P/")) != std::string::npos;)
            text.replace(at, 2, prefix);
        return text;
    };
    CheckedFindings checked = check_findings({prefix}, bare, work.file("console"));
    EXPECT_EQ(checked.run.status, d.verdict) << checked.run.console;
    for (const std::string& finding : d.findings)
        EXPECT_NE(std::find(checked.findings.begin(), checked.findings.end(), finding), checked.findings.end())
            << finding << "\n" << checked.run.console;
    std::string texts = finding_texts(checked);
    for (const std::string& text : d.mentions)
        EXPECT_NE(texts.find(with_prefix(text)), std::string::npos) << text << "\n" << texts;
    std::vector<std::string> statuses;
    for (const nlohmann::json& status : objects_of(checked, "status"))
        statuses.push_back(status["program"].get<std::string>() + " " + std::to_string(status["status"].get<int>()));
    EXPECT_EQ(statuses, d.statuses);
    if (!d.prose.empty()) {
        ProgramRun check = run_program(ARK_INSPECT, {"check", prefix}, work.file("console"));
        for (const std::string& text : d.prose)
            EXPECT_TRUE(says(check, with_prefix(text))) << text << "\n" << check.console;
    }

    Snapshot before = snapshot(damaged);
    std::string copy = work.file("copy");
    ProgramRun repair = run_program(ARK_INSPECT, {"repair", prefix, copy}, work.file("console"));
    EXPECT_EQ(repair.status, 0) << repair.console;
    for (const std::string& code : d.repaired)
        EXPECT_TRUE(says(repair, ": repaired: ") && says(repair, "[" + code + "]\n")) << code << "\n" << repair.console;
    EXPECT_FALSE(says(repair, ": left: ")) << repair.console;
    EXPECT_TRUE(snapshot(damaged) == before) << "the source of a repair must stay as it was";
    for (const auto& [name, bytes] : originals(d.lone_cr_at_end))
        EXPECT_EQ(hex_dump(read_file(copy + "/" + name)), hex_dump(bytes)) << name << "\n" << repair.console;
    expect_same_reports(reports_of(copy + "/"), reports_of(original.prefix()));
}

INSTANTIATE_TEST_SUITE_P(Tools, Damages, ::testing::ValuesIn(damages), case_name<Damage>);

// Where the layout leaves a byte two readings, repair leaves it: an LF
// among the bytes a portfolio record has after its last field (which the
// lister passes over), a bare LF after an excluded budget record (which
// keeps the exclusion, where a CR would end it), and, in a portfolio file
// that lost every CR, a 0x01 after a record's last field right before a
// line end (its own exclusion, or the next record's mark), or after bytes
// that follow its last field (the next record's mark, or one of those
// bytes). The copy's reports are the original's.
TEST(Repair, ChangesNoByteTheLayoutLeavesTwoReadingsOf)
{
    const std::string H = "\r\n";
    auto named = [](const std::string& name) {
        return portfolio_record({{0, name}});
    };
    const std::string item = budget_record("T", {{"1", "c", "l"}});
    const std::string other = budget_record("U", {{"2", "c", "m"}});
    struct Case {
        const char* name;
        std::string file, bytes, damage;  // damage: a command run on the file, or none
    };
    const Case cases[] = {
        {"LF after a portfolio record's last field", "portfol.ark",
         H + named("ALPHA") + "junk\nmore" + H + named("BETA") + H, ""},
        {"bare LF after an excluded budget record", "budget.ark", H + item + "\r\x01" + item + "\n" + other + H, ""},
        {"0x01 after the last field, then every CR lost", "portfol.ark",
         H + named("ALPHA") + "\x01" + H + named("BETA") + H + named("GAMMA") + H, "tr -d '\\r' < F > t && mv t F"},
        {"0x01 after bytes that follow the last field, then CR LF made LF", "portfol.ark",
         H + named("ALPHA") + "junk\x01" + named("BETA") + H + named("GAMMA") + H, "dos2unix -f -q F"},
    };
    for (const Case& c : cases) {
        ScratchDir original, damaged, work;
        original.write(c.file, c.bytes);
        damaged.write(c.file, c.bytes);
        if (!c.damage.empty()) {
            std::string command = c.damage;
            for (std::size_t at; (at = command.find('F')) != std::string::npos;)
                command.replace(at, 1, c.file);
            shell(damaged, command);
        }
        run_program(ARK_INSPECT, {"repair", damaged.prefix(), work.file("copy")}, work.file("console"));
        if (c.damage.empty()) {
            EXPECT_EQ(hex_dump(read_file(work.file("copy/" + c.file))), hex_dump(c.bytes)) << c.name;
        }
        expect_same_reports(reports_of(work.file("copy") + "/"), reports_of(original.prefix()));
    }
}

// Damage done twice over is mended in one go, so that repair of its own
// copy changes nothing more: two byte-order marks, a CR tripled.
TEST(Repair, MendsDamageDoneTwiceInOneGo)
{
    const std::string record = budget_record("T", {{"1", "c", "l"}});
    const std::string whole = "\r\n" + record + "\r\n" + record + "\r\n";
    const std::pair<const char*, std::string> cases[] = {
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + whole},
        {"a CR tripled", "\r\n" + record + "\r\r\r\n" + record + "\r\n"},
    };
    for (const auto& [name, bytes] : cases) {
        ScratchDir damaged, work;
        damaged.write("budget.ark", bytes);
        run_program(ARK_INSPECT, {"repair", damaged.prefix(), work.file("once")}, work.file("console"));
        EXPECT_EQ(hex_dump(read_file(work.file("once/budget.ark"))), hex_dump(whole)) << name;
    }
}

// On files of every kind of record: repair of an undamaged file changes
// nothing, repair of a copy that a tool damaged gives the programs' outputs
// on the original, and repair of a repaired copy changes nothing.
TEST(Repair, MendsWhatEachToolDidAndNothingElse)
{
    const std::string fat = "export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C fat.img 1440 >/dev/null && ";
    const std::string tools[] = {
        "dos2unix -f -q budget.ark",
        "unix2dos -f -m -q budget.ark",
        fat + "mcopy -i fat.img budget.ark ::budget.ark && rm budget.ark && mcopy -t -i fat.img ::budget.ark . && rm fat.img",
        fat + "mcopy -t -i fat.img budget.ark ::budget.ark && rm budget.ark && mcopy -i fat.img ::budget.ark . && rm fat.img",
        "truncate -s %512 budget.ark",
        "mac2unix -f -q budget.ark",
        "zip -q ../ark.zip budget.ark && rm budget.ark && unzip -q -aa ../ark.zip && rm ../ark.zip",
    };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::string bytes = varied_budget_file(seed, 6000 + seed * 700, 1000);
        ScratchDir original, work;
        original.write("budget.ark", bytes);
        ProgramRun same = run_program(ARK_INSPECT, {"repair", original.prefix(), work.file("same")},
                                      work.file("console"));
        EXPECT_EQ(read_file(work.file("same/budget.ark")), bytes) << "seed " << seed << ": " << same.console;
        Reports originals = reports_of(original.prefix());
        for (const std::string& tool : tools) {
            std::string where = tool + ", seed " + std::to_string(seed);
            ScratchDir damaged, copies;
            damaged.write("budget.ark", bytes);
            shell(damaged, tool);
            ASSERT_NE(read_file(damaged.file("budget.ark")), bytes) << where;
            run_program(ARK_INSPECT, {"repair", damaged.prefix(), copies.file("mended")}, work.file("console"));
            SCOPED_TRACE(where);
            expect_same_reports(reports_of(copies.file("mended") + "/"), originals);
            run_program(ARK_INSPECT, {"repair", copies.file("mended") + "/", copies.file("again")},
                        work.file("console"));
            EXPECT_EQ(read_file(copies.file("again/budget.ark")), read_file(copies.file("mended/budget.ark")));
        }
    }
}

// A budget file built byte by byte, each byte with the count of field
// terminators its record has after it, and whether it is one of the bytes
// the layout reads (terminator, CR, LF, 0x01), to tell where a file may end.
struct BuiltBudgetFile {
    std::string bytes;
    std::vector<int> fields_after;
    std::vector<bool> structural;
    std::vector<int> record_of;
    int fields = 0, record = 0;

    void add(char byte, bool is_structural)
    {
        bytes += byte;
        fields_after.push_back(fields);
        structural.push_back(is_structural);
        record_of.push_back(record);
    }
    // A text, line breaks in field 9 among it.
    void text(const std::string& text)
    {
        for (char byte : text)
            add(byte, byte == '\r' || byte == '\n' || byte == '\x01');
    }
    void field(const std::string& text)
    {
        this->text(text);
        ++fields;
        add('\x1E', true);
    }
    void mark(char mark)
    {
        add('\r', true);
        fields = 0;
        ++record;
        add(mark, true);
    }
};

// Every place a copy may cut a budget file: a cut where the layout lets a
// file end (right after a field terminator, CR or mark, with 0, 4, 8, 12 ...
// terminators of its record read) loses nothing and is not told; any other
// is a cut-off warning at the end, naming the item it cuts, and records
// shows that item.
TEST(CutBudgetFiles, EveryCutTheLayoutDoesNotAllowIsTold)
{
    BuiltBudgetFile built;
    built.mark('\n');
    for (const char* text : {"", "Home", "", "", "", "", "", "", ""})
        built.field(text);
    built.field("a\r\nb");
    for (const char* text : {"", "", "1,250.00", "Rent", "", "May", "85.40", "Power", "x", "June"})
        built.field(text);
    built.mark('\x01');
    for (const char* text : {"", "Out", "", "", "", "", "", "", "", "", "", "", "3", "c", "", "l"})
        built.field(text);
    built.mark('\n');
    for (int i = 0; i < 12; ++i)
        built.field(i == 1 ? "Last" : "");
    built.mark('\n');
    ScratchDir dir, work;
    for (std::size_t cut = 2; cut <= built.bytes.size(); ++cut) {
        std::size_t last = cut - 1;
        bool allowed = built.structural[last] && built.fields_after[last] % 4 == 0;
        bool in_item = !allowed && built.fields_after[last] >= 12;
        std::string where = "cut after " + std::to_string(cut) + " bytes";
        dir.write("budget.ark", built.bytes.substr(0, cut));
        CheckedFindings checked = check_findings({"budget_summary", dir.prefix(), "/dev/null", "0"}, dir.path.string(),
                                                 work.file("console"));
        EXPECT_EQ(checked.run.status, 0) << where << "\n" << checked.run.console;
        std::vector<std::string> cut_off;
        for (const nlohmann::json& finding : objects_of(checked, "finding"))
            if (finding["code"] == "cut-off") {
                cut_off.push_back(finding["summary"]);
                EXPECT_EQ(finding["offset"], cut) << where;
                EXPECT_EQ(finding["severity"], "warning") << where;
            }
        ASSERT_EQ(cut_off.size(), allowed ? 0u : 1u) << where << "\n" << checked.run.console;
        if (!allowed) {
            std::string expected = "the file ends inside " + std::string(in_item ? "an item of " : "") + "record "
                                   + std::to_string(built.record_of[last]) + ":";
            EXPECT_TRUE(cut_off[0].starts_with(expected)) << where << ": " << cut_off[0];
        }
        ProgramRun shown = run_program(ARK_INSPECT, {"records", "--format", "json", dir.file("budget.ark")},
                                       work.file("console"));
        EXPECT_EQ(shown.status, 0) << where;
        std::size_t cut_items = 0, records = 0;
        std::istringstream lines(shown.console);
        for (std::string line; std::getline(lines, line);) {
            nlohmann::json record = nlohmann::json::parse(line);
            ++records;
            for (const nlohmann::json& item : record["items"])
                cut_items += item["reason"] == "cut off by the end of the file";
        }
        EXPECT_EQ(cut_items, in_item ? 1u : 0u) << where << "\n" << shown.console;
        // A record of its mark alone is no record yet.
        bool just_marked = cut > 2 && built.bytes[last - 1] == '\r' && built.record_of[last] > built.record_of[last - 1];
        EXPECT_EQ(records, static_cast<std::size_t>(built.record_of[last]) - (just_marked || cut == 2 ? 1 : 0))
            << where;
    }
}

// A directory of DOS texts with umlauts (code page 437) is sound; re-encoded
// by iconv, to UTF-8 (with or without an editor's byte-order mark) or to
// UTF-16 (with or without one), each file is told as re-encoded with the
// way back, which iconv then takes to the original bytes; the code page's
// help never offers to convert it again, and repair changes nothing.
TEST(ReencodedFiles, AreToldWithTheWayBackAndLeftByRepair)
{
    const std::string H = "\r\n";
    const std::map<std::string, std::string> dos = {
        {"budget.ark", H + budget_record("K\x81" "che", {{"12.50", "Gew\x81rz", "M\x84rz"}}) + "\r\n"},
        {"portfol.ark", H + portfolio_record({{0, "M\x9A" "LLER"}, {2, "Gr\x81n AG"}}) + "\r\n"},
    };
    ScratchDir sound, work;
    write_all(sound, dos);
    CheckedFindings healthy = check_findings({sound.prefix()}, sound.path.string(), work.file("console"));
    EXPECT_EQ(healthy.run.status, 0) << healthy.run.console;

    struct Conversion {
        const char* command;  // run on each file "$f", writing "$f.new"
        const char* form;     // what repair says the file is in
        const char* back;     // the way back, from "$f" to standard output
        bool budget_told;     // whether the budget file is told as re-encoded, not only by its header
    };
    const Conversion conversions[] = {
        {"iconv -f CP437 -t UTF-8 \"$f\" > \"$f.new\"", "converted to UTF-8", "iconv -f UTF-8 -t CP437 \"$f\"", true},
        {"{ printf '\\357\\273\\277'; iconv -f CP437 -t UTF-8 \"$f\"; } > \"$f.new\"", "converted to UTF-8",
         "tail -c +4 \"$f\" | iconv -f UTF-8 -t CP437", false},
        {"iconv -f CP437 -t UTF-16 \"$f\" > \"$f.new\"", "in UTF-16", "iconv -f UTF-16 -t CP437 \"$f\"", true},
        {"iconv -f CP437 -t UTF-16LE \"$f\" > \"$f.new\"", "in UTF-16LE", "iconv -f UTF-16LE -t CP437 \"$f\"", true},
        {"iconv -f CP437 -t UTF-16BE \"$f\" > \"$f.new\"", "in UTF-16BE", "iconv -f UTF-16BE -t CP437 \"$f\"", true},
    };
    for (const Conversion& c : conversions) {
        SCOPED_TRACE(c.command);
        ScratchDir converted;
        write_all(converted, dos);
        shell(converted, std::string("for f in *.ark; do ") + c.command + " && mv \"$f.new\" \"$f\"; done");
        CheckedFindings checked = check_findings({converted.prefix()}, converted.path.string(), work.file("console"));
        EXPECT_NE(checked.run.status, 0) << checked.run.console;
        std::string texts = finding_texts(checked);
        EXPECT_EQ(texts.find("-t UTF-8"), std::string::npos) << texts;
        for (const char* name : {"budget.ark", "portfol.ark"}) {
            bool told = false;
            for (const nlohmann::json& finding : objects_of(checked, "finding"))
                told = told || (finding["code"] == "re-encoded" && finding["file"] == converted.file(name));
            EXPECT_TRUE(told || (!c.budget_told && name == std::string("budget.ark"))) << name << "\n"
                                                                                       << checked.run.console;
        }
        ProgramRun repair = run_program(ARK_INSPECT, {"repair", converted.prefix(), work.file("copy")},
                                        work.file("console"));
        EXPECT_EQ(repair.status, 2) << repair.console;
        EXPECT_TRUE(says(repair, c.form)) << repair.console;
        EXPECT_FALSE(fs::exists(work.file("copy"))) << repair.console;
        // The way back.
        shell(converted, std::string("for f in *.ark; do ") + c.back + " > \"$f.back\" && mv \"$f.back\" \"$f\"; done");
        for (const auto& [name, bytes] : dos)
            EXPECT_EQ(hex_dump(read_file(converted.file(name))), hex_dump(bytes)) << name;
    }
}

// A UTF-8 pair beside a high byte that begins no UTF-8 character is no
// conversion: check does not call the texts converted nor offer iconv the
// way back, and repair copies the file as it stands.
TEST(ReencodedFiles, AStrayHighByteBesideAUtf8PairIsNoConversion)
{
    for (const char* stray : {"\x82", "\x80"}) {
        SCOPED_TRACE(hex_dump(stray));
        ScratchDir dir, work;
        const std::string bytes =
            "\r\n" + budget_record("Caf\xC3\xA9", {{"1", "c", std::string("x") + stray}}) + "\r\n";
        dir.write("budget.ark", bytes);
        ProgramRun check = run_program(ARK_INSPECT, {"check", "budget_summary", dir.prefix(), work.file("out"), "0"},
                                       work.file("console"));
        EXPECT_EQ(check.status, 0) << check.console;
        EXPECT_FALSE(says(check, "[re-encoded]")) << check.console;
        EXPECT_FALSE(says(check, "iconv -f UTF-8")) << check.console;
        ProgramRun repair = run_program(ARK_INSPECT, {"repair", dir.prefix(), work.file("copy")}, work.file("console"));
        EXPECT_TRUE(says(repair, "budget.ark: copied to")) << repair.console;
        ASSERT_TRUE(fs::exists(work.file("copy/budget.ark"))) << repair.console;
        EXPECT_EQ(hex_dump(read_file(work.file("copy/budget.ark"))), hex_dump(bytes));
    }
}

// A FAT disk written by DOS gives its names in upper case; check offers the
// commands that mend them, and once they are run the directory reads.
TEST(DamagedNames, UpperCaseNamesFromAFatImageAreListedWithTheirCommands)
{
    ScratchDir dir, work;
    write_all(dir, originals(false));
    through_dos_names(dir);
    ProgramRun check = run_program(ARK_INSPECT, {"check", "portfolio_list", dir.prefix(), work.file("out"), "1"},
                                   work.file("console"));
    EXPECT_EQ(check.status, 2);
    EXPECT_TRUE(says(check, "portfolio_list: warning: 4 data files of the directory have a name in the wrong letter "
                            "case [name-case]\n"))
        << check.console;
    std::string commands;
    std::istringstream lines(check.console);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("  help: mv "))
            commands += line.substr(8) + " && ";
    ASSERT_NE(commands, "") << check.console;
    shell(dir, commands + "true");
    ProgramRun after = run_program(ARK_INSPECT, {"check", dir.prefix()}, work.file("console"));
    EXPECT_EQ(after.status, 0) << after.console;
    for (const auto& [name, bytes] : originals(false))
        EXPECT_EQ(read_file(dir.file(name)), bytes) << name;
}

// Where the layout cannot tell whether a CR was there, repair leaves the
// byte and says so: an LF inside budget field 9. Field 9 is never read, so
// the reports stay those of the original.
TEST(Repair, LeavesWhatTheLayoutCannotTellAndSaysSo)
{
    ScratchDir original, damaged, work;
    std::map<std::string, std::string> files = originals(false);
    files["budget.ark"] = "\r\n" + budget_record("Note", {{"7", "c", "l"}}, "first\r\nsecond") + "\r\n";
    write_all(original, files);
    write_all(damaged, files);
    shell(damaged, "dos2unix -f -q budget.ark");
    std::string copy = work.file("copy");
    ProgramRun repair = run_program(ARK_INSPECT, {"repair", damaged.prefix(), copy}, work.file("console"));
    EXPECT_EQ(repair.status, 0) << repair.console;
    EXPECT_TRUE(says(repair, damaged.file("budget.ark") + ":2:19: left: an LF inside field 9, which may hold line "
                                                           "breaks of either kind [lf-line-ends]\n"))
        << repair.console;
    std::string mended = read_file(copy + "/budget.ark");
    EXPECT_EQ(mended, "\r\n" + budget_record("Note", {{"7", "c", "l"}}, "first\nsecond") + "\r\n");
    expect_same_reports(reports_of(copy + "/"), reports_of(original.prefix()));
}

// A copy that put a CR before every LF doubled the CR of each CR LF; where
// it doubled no more of them than it left single, a CR LF the file holds
// and an LF alone that the copy gave a CR look alike, and after an excluded
// budget record or at a portfolio record's end they read differently.
// Repair mends the doubled CRs, leaves each such CR LF and says where.
TEST(Repair, LeavesACrLfThatMayHaveBeenAnLfAloneBeforeTheCopy)
{
    const std::string item = budget_record("T", {{"1", "c", "l"}});
    const std::string other = budget_record("U", {{"2", "c", "m"}});
    const std::string alpha = portfolio_record({{0, "ALPHA"}}), beta = portfolio_record({{0, "BETA"}});
    struct Case {
        std::string file, bytes;
        const char* left;
    };
    const Case cases[] = {
        {"budget.ark", "\r\x01" + item + "\n" + other + "\r\n",
         "a CR LF after an excluded record, which may be an LF alone (which keeps the exclusion) that the copy gave "
         "a CR as it doubled the CR of a CR LF [doubled-cr]\n"},
        {"portfol.ark", "\r\n" + alpha + "\n" + beta + "\n",
         "a CR LF where a record ends, which may be an LF alone (which ends no record) that the copy gave a CR as it "
         "doubled the CR of a CR LF [doubled-cr]\n"},
    };
    for (const Case& c : cases) {
        ScratchDir damaged, work;
        damaged.write(c.file, c.bytes);
        shell(damaged, "export MTOOLS_SKIP_CHECK=1 && mkfs.fat -C fat.img 1440 >/dev/null && mcopy -t -i fat.img "
                           + c.file + " ::" + c.file + " && rm " + c.file + " && mcopy -i fat.img ::" + c.file
                           + " . && rm fat.img");
        std::string copy = read_file(damaged.file(c.file));
        ProgramRun repair = run_program(ARK_INSPECT, {"repair", damaged.prefix(), work.file("copy")},
                                        work.file("console"));
        // Every LF alone of the original is a CR LF of the copy, told by
        // line and column, but at the end, where both read alike.
        for (std::size_t lf = 1; (lf = c.bytes.find('\n', lf)) != std::string::npos; ++lf) {
            if (c.bytes[lf - 1] == '\r' || lf + 1 == c.bytes.size())
                continue;
            std::size_t cr = lf + static_cast<std::size_t>(std::count(c.bytes.begin(), c.bytes.begin() + lf, '\n'));
            std::string place = place_of(copy, cr);
            EXPECT_TRUE(says(repair, damaged.file(c.file) + ":" + place + ": left: " + c.left)) << place << repair.console;
        }
        // The doubled CRs mended, and the Ctrl-Z that mcopy -t ends its copy with taken off.
        std::string mended = copy.substr(0, copy.size() - (copy.back() == '\x1A'));
        for (std::size_t at; (at = mended.find("\r\r\n")) != std::string::npos;)
            mended.erase(at, 1);
        EXPECT_EQ(hex_dump(read_file(work.file("copy/" + c.file))), hex_dump(mended)) << c.file;
    }
}

// Where a copy lost the CRs of its line ends and every one it lost stands
// where the layout reads the bytes two ways, repair mends nothing and
// still says what it left: here each record ends after bytes that follow
// its fields.
TEST(Repair, SaysWhatItLeavesWhereItMendsNothing)
{
    const std::string bytes = "\r\x01" + budget_record("T", {{"1", "c", "l"}}) + "x\r\n"
                              + budget_record("U", {{"2", "c", "m"}}) + "y\r\n";
    ScratchDir damaged, work;
    damaged.write("budget.ark", bytes);
    shell(damaged, "dos2unix -f -q budget.ark");
    const std::string copy = read_file(damaged.file("budget.ark"));
    ProgramRun repair = run_program(ARK_INSPECT, {"repair", damaged.prefix(), work.file("copy")}, work.file("console"));
    for (std::size_t lf = 0; (lf = copy.find('\n', lf)) != std::string::npos; ++lf)
        EXPECT_TRUE(says(repair, damaged.file("budget.ark") + ":" + place_of(copy, lf)
                                     + ": left: an LF after bytes that follow a record's fields, which may end the "
                                       "record or be one of those bytes [lf-line-ends]\n"))
            << place_of(copy, lf) << "\n" << repair.console;
    EXPECT_EQ(read_file(work.file("copy/budget.ark")), copy);
}

TEST(Repair, RefusesADestinationThatHoldsFilesAndSourcesWithoutDataFiles)
{
    ScratchDir source, work;
    write_all(source, originals(false));
    fs::create_directory(work.file("copy"));
    work.write("copy/kept.txt", "");
    ProgramRun full = run_program(ARK_INSPECT, {"repair", source.prefix(), work.file("copy")}, work.file("console"));
    EXPECT_EQ(full.status, 2);
    EXPECT_TRUE(says(full, "the destination must be a new or empty directory")) << full.console;
    EXPECT_EQ(std::distance(fs::directory_iterator(work.file("copy")), fs::directory_iterator()), 1);
    ProgramRun in_place = run_program(ARK_INSPECT, {"repair", source.prefix(), source.path.string()}, work.file("console"));
    EXPECT_EQ(in_place.status, 2) << in_place.console;
    ProgramRun empty = run_program(ARK_INSPECT, {"repair", work.prefix() + "none/", work.file("new")}, work.file("console"));
    EXPECT_EQ(empty.status, 2);
    EXPECT_TRUE(says(empty, "no data file to copy")) << empty.console;
}

// The source prefix is read as the programs read it, a name part and all;
// a directory without its separator would be read beside, and is refused.
TEST(Repair, ReadsTheSourcePrefixAsTheProgramsDo)
{
    ScratchDir source, work;
    for (const auto& [name, bytes] : originals(false))
        source.write("old_" + name, bytes);
    ProgramRun repair = run_program(ARK_INSPECT, {"repair", source.prefix() + "old_", work.file("copy")},
                                    work.file("console"));
    EXPECT_EQ(repair.status, 0) << repair.console;
    for (const auto& [name, bytes] : originals(false))
        EXPECT_EQ(read_file(work.file("copy/" + name)), bytes) << name;
    ProgramRun bare = run_program(ARK_INSPECT, {"repair", source.path.string(), work.file("other")}, work.file("console"));
    EXPECT_EQ(bare.status, 2);
    EXPECT_TRUE(says(bare, "names a directory: end it with a separator")) << bare.console;
    EXPECT_FALSE(fs::exists(work.file("other")));
    // A name part that is also a directory's name is still a name part.
    fs::create_directory(source.file("old_"));
    ProgramRun both = run_program(ARK_INSPECT, {"repair", source.file("old_"), work.file("third")}, work.file("console"));
    EXPECT_EQ(both.status, 0) << both.console;
    EXPECT_EQ(read_file(work.file("third/budget.ark")), originals(false).at("budget.ark"));
}

// Two names for one data file leave the choice to the person; the others
// are copied.
TEST(Repair, TwoNamesForOneFileAreLeft)
{
    ScratchDir source, work;
    write_all(source, originals(false));
    fs::rename(source.file("bud2.ark"), source.file("BUD2.ARK"));
    source.write("Bud2.Ark", "");
    ProgramRun repair = run_program(ARK_INSPECT, {"repair", source.prefix(), work.file("copy")}, work.file("console"));
    EXPECT_TRUE(says(repair, "one of 2 names for bud2.ark, which one to copy is not told [name-case]")) << repair.console;
    EXPECT_FALSE(fs::exists(work.file("copy/bud2.ark")));
    EXPECT_TRUE(fs::exists(work.file("copy/budget.ark")));
}

}  // namespace
