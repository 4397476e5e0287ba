// Reading ark_inspect check's JSON Lines for the tests.
#include "check_findings.h"

#include <sstream>

using nlohmann::json;

// The separator after the directory is written "/" whichever the system
// used, so that one expectation holds on every system.
static std::string with_directory_as_p(std::string text, const std::string& directory)
{
    // Each pass replaces one occurrence and searches again from the start, so the loop ends once
    // the text no longer holds the directory. The directory must therefore not be empty, nor a
    // text that "P" itself contains.
    for (std::size_t at; (at = text.find(directory)) != std::string::npos;) {
        std::size_t end = at + directory.size();
        bool backslash = end < text.size() && text[end] == '\\';
        // A backslash after the directory is taken out with it and comes back as "/", while a "/"
        // stays where it is: both "C:\t\budget.ark" with directory "C:\t" and "/t/budget.ark" with
        // "/t" become "P/budget.ark".
        text.replace(at, directory.size() + (backslash ? 1 : 0), backslash ? "P/" : "P");
    }
    return text;
}

static std::string place_of(const json& finding, const std::string& directory)
{
    std::string where = finding["file"].is_null() ? finding["program"].get<std::string>()
                                                  : with_directory_as_p(finding["file"], directory);
    if (!finding["line"].is_null())
        where += ":" + std::to_string(finding["line"].get<int>()) + ":" + std::to_string(finding["column"].get<int>());
    return where + ": " + finding["severity"].get<std::string>() + " [" + finding["code"].get<std::string>() + "]";
}

CheckedFindings check_findings(const std::vector<std::string>& words, const std::string& directory,
                               const std::string& console)
{
    std::vector<std::string> all{"check", "--format", "json"};
    all.insert(all.end(), words.begin(), words.end());
    CheckedFindings checked{run_program(ARK_INSPECT, all, console)};
    std::istringstream lines(checked.run.console);
    for (std::string line; std::getline(lines, line);) {
        // The parser throws on a line that is not JSON, so anything else printed to the console
        // fails the test that called this.
        json object = json::parse(line);
        if (object["type"] == "finding")
            checked.findings.push_back(place_of(object, directory));
        // Moved only after place_of has read the object, since the move empties it.
        checked.objects.push_back(std::move(object));
    }
    return checked;
}

std::string finding_texts(const CheckedFindings& checked)
{
    std::string all;
    for (const json& object : objects_of(checked, "finding")) {
        all += object["summary"].get<std::string>() + "\n";
        // Both keys must be present in a finding, if only as empty arrays, because the const
        // lookup does not tolerate a missing key.
        for (const char* part : {"notes", "help"})
            for (const json& text : object[part])
                all += text.get<std::string>() + "\n";
    }
    return all;
}

std::vector<std::string> file_counts(const CheckedFindings& checked, const std::string& directory)
{
    std::vector<std::string> counts;
    for (const json& object : objects_of(checked, "file")) {
        std::string line = with_directory_as_p(object["file"], directory) + ":";
        // The JSON library keeps an object's keys sorted, so the counts come in alphabetical
        // order, not in the order the program wrote them. The line ends with ":" only before its
        // first count, which picks the separator: items 3 and records 2 give "P/budget.ark: items
        // 3, records 2".
        for (const auto& [key, value] : object.items())
            if (value.is_number())
                line += (line.ends_with(':') ? " " : ", ") + key + " " + std::to_string(value.get<long long>());
        counts.push_back(line);
    }
    return counts;
}

std::vector<json> objects_of(const CheckedFindings& checked, const std::string& type)
{
    std::vector<json> found;
    for (const json& object : checked.objects)
        if (object["type"] == type)
            found.push_back(object);
    return found;
}
