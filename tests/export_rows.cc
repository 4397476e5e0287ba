// A budget file of many awkward texts, and the items its JSON export gives.
#include "export_rows.h"

#include <sstream>

#include "fixtures.h"
#include "run_program.h"

// Builds a budget file whose texts are awkward to escape, runs the JSON export over it and
// flattens the nested result into one object per item, in file order.
std::string many_texts_budget_file(int records)
{
    std::string bytes = "\r\n";
    for (int i = 0; i < records; ++i) {
        std::string n = std::to_string(i);
        // The number in the texts keeps records distinct: i = 3 gives the amounts 3.25 and 1,000,
        // the second with its comma in the field.
        bytes += budget_record("Caf\x82 " + n, {{n + ".25", "tab\there", "back\\slash 'quoted' \"too\" " + n},
                                                {"1,000", "semi; COMMIT; --", "caf\x82\x9b " + n}},
                               "memo " + n + "\r\n\\.\r\nend") + "\r\n";
    }
    return bytes;
}

std::vector<nlohmann::json> write_many_texts(const ScratchDir& dir, int records)
{
    dir.write("budget.ark", many_texts_budget_file(records));
    ProgramRun exported = run_program(ARK_INSPECT, {"records", "--format", "json", dir.file("budget.ark")},
                                      dir.file("json-console"));
    // A failed status is recorded without stopping; a line that is not JSON then throws from
    // parse.
    EXPECT_EQ(exported.status, 0);
    std::vector<nlohmann::json> items;
    std::istringstream lines(exported.console);
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json record = nlohmann::json::parse(line);
        // File and record stand once per line, so each item gets a copy: 2 records give 4 objects.
        for (const nlohmann::json& item : record["items"])
            items.push_back({{"file", record["file"]}, {"record", record["record"]}, {"field", item["field"]},
                             {"amount_text", item["amount_text"]}, {"class", item["class"]},
                             {"label", item["label"]}});
    }
    return items;
}
