// Windows paths in their extended-length form: made from the full path,
// normalised as the system would, and left alone where the form does not
// apply. Plain text work, tested on every system.
#include <gtest/gtest.h>

#include "extended_path.h"
#include "run_program.h"

namespace {

// One row of the table. The current directory is handed in instead of being asked of the system,
// which lets Windows paths be tested anywhere.
struct PathCase {
    const char* name;
    std::string path;
    std::string current;  // the current directory that applies to the path
    std::string extended;
};

// Must stay in the namespace of PathCase for GoogleTest to find it; it prints the row's name in
// place of the struct's bytes.
void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.name;
}

// Ten segments of 9 characters and twenty of 10 make 290, beyond the 260 of Windows' MAX_PATH. It
// must stand above the table, whose rows are built from it in order of definition.
const std::string deep = [] {
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "\\folder " + std::to_string(i);
    return text;  // over 300 characters
}();

// The rows fall into two groups: paths that gain the prefix after being made full and normalised,
// and paths that must come back byte for byte, such as extended ones, device names and the empty
// path. In "C:\a\.\b\..\c" the period drops out and ".." cancels b, leaving "C:\a\c". Server and
// share count as the root of a UNC path, so in "\\srv\sh\a\..\..\x" the first ".." removes a and
// the second finds nothing to remove. For a drive-relative path, the current directory given is
// the one of the drive it names.
const PathCase cases[] = {
    {"short absolute", "C:\\data\\budget.ark", "C:\\work", "\\\\?\\C:\\data\\budget.ark"},
    {"long absolute", "C:" + deep + "\\budget.ark", "C:\\work", "\\\\?\\C:" + deep + "\\budget.ark"},
    {"relative", "data\\budget.ark", "C:\\work", "\\\\?\\C:\\work\\data\\budget.ark"},
    {"long relative", "data" + deep + "\\x", "D:\\work", "\\\\?\\D:\\work\\data" + deep + "\\x"},
    {"rooted on the current drive", "\\data\\x", "E:\\work\\sub", "\\\\?\\E:\\data\\x"},
    {"drive-relative", "D:data\\x", "D:\\elsewhere", "\\\\?\\D:\\elsewhere\\data\\x"},
    {"a drive alone", "D:", "D:\\elsewhere", "\\\\?\\D:\\elsewhere\\"},
    {"drive root", "C:\\", "D:\\work", "\\\\?\\C:\\"},
    {"UNC", "\\\\server\\share\\dir\\f", "C:\\work", "\\\\?\\UNC\\server\\share\\dir\\f"},
    {"forward slashes", "C:/data/sub/f", "C:\\work", "\\\\?\\C:\\data\\sub\\f"},
    {"UNC with forward slashes", "//server/share/f", "C:\\work", "\\\\?\\UNC\\server\\share\\f"},
    {"dot and dot-dot", "C:\\a\\.\\b\\..\\c", "C:\\work", "\\\\?\\C:\\a\\c"},
    {"dot-dot never above the root", "C:\\..\\..\\x", "C:\\work", "\\\\?\\C:\\x"},
    {"dot-dot in a UNC path", "\\\\srv\\sh\\a\\..\\..\\x", "C:\\work", "\\\\?\\UNC\\srv\\sh\\x"},
    {"relative dot-dot", "..\\x", "C:\\work\\sub", "\\\\?\\C:\\work\\x"},
    {"trailing separator stays", "C:\\data\\", "C:\\work", "\\\\?\\C:\\data\\"},
    {"relative prefix with separator", "data\\", "C:\\work", "\\\\?\\C:\\work\\data\\"},
    {"the current directory", ".", "C:\\work", "\\\\?\\C:\\work"},
    {"runs of separators", "C:\\a\\\\\\b", "C:\\work", "\\\\?\\C:\\a\\b"},
    {"trailing periods and spaces of the last segment", "C:\\a\\file. .", "C:\\work", "\\\\?\\C:\\a\\file"},
    {"a segment's single trailing period", "C:\\dir.\\f", "C:\\work", "\\\\?\\C:\\dir\\f"},
    {"three periods are a name", "C:\\...\\f", "C:\\work", "\\\\?\\C:\\...\\f"},
    {"current directory in the extended form", "f", "\\\\?\\C:\\work", "\\\\?\\C:\\work\\f"},
    {"rooted against a UNC current directory", "\\x", "\\\\?\\UNC\\srv\\sh\\d", "\\\\?\\UNC\\srv\\sh\\x"},
    {"relative to a UNC current directory", "f", "\\\\srv\\sh\\d", "\\\\?\\UNC\\srv\\sh\\d\\f"},
    {"already extended", "\\\\?\\C:\\x\\..\\y", "C:\\work", "\\\\?\\C:\\x\\..\\y"},
    {"already extended UNC", "\\\\?\\UNC\\srv\\sh\\f", "C:\\work", "\\\\?\\UNC\\srv\\sh\\f"},
    {"device namespace", "\\\\.\\pipe\\x", "C:\\work", "\\\\.\\pipe\\x"},
    {"device namespace with forward slashes", "//./COM1", "C:\\work", "//./COM1"},
    {"NUL", "NUL", "C:\\work", "NUL"},
    {"nul in lower case", "nul", "C:\\work", "nul"},
    {"CON", "CON", "C:\\work", "CON"},
    {"a numbered port", "COM3", "C:\\work", "COM3"},
    {"a device name with an extension in a folder", "C:\\dir\\NUL.txt", "C:\\work", "C:\\dir\\NUL.txt"},
    {"a name that only begins like a device", "C:\\dir\\console", "C:\\work", "\\\\?\\C:\\dir\\console"},
    {"a device name with spaces before its extension", "C:\\dir\\NUL  .txt", "C:\\work", "C:\\dir\\NUL  .txt"},
    {"a printer port", "lpt1", "C:\\work", "lpt1"},
    {"ports are numbered from 1", "COM0.txt", "C:\\work", "\\\\?\\C:\\work\\COM0.txt"},
    {"empty", "", "C:\\work", ""},
};

// Adds nothing to the fixture; it exists to carry the table row to the test.
class ExtendedPathCases : public testing::TestWithParam<PathCase> {};

TEST_P(ExtendedPathCases, GiveTheExtendedForm)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(extended_length_path(c.path, c.current), c.extended);
}

// Each row runs as a test of its own, so one failing row does not hide the others.
INSTANTIATE_TEST_SUITE_P(Table, ExtendedPathCases, testing::ValuesIn(cases), case_name<PathCase>);

// A drive letter and colon with no separator after them depend on that drive's own current
// directory, so the function has to say which drive is meant.
TEST(ExtendedPath, OnlyDriveRelativePathsNameTheirDrive)
{
    EXPECT_EQ(relative_drive("D:data"), 'D');
    // The letter comes back in the case it was written in, and a drive with nothing after it
    // counts as relative too.
    EXPECT_EQ(relative_drive("d:"), 'd');
    // Either kind of separator after the colon starts the path at the drive's root, so no current
    // directory is needed.
    EXPECT_EQ(relative_drive("D:\\data"), std::nullopt);
    EXPECT_EQ(relative_drive("D:/data"), std::nullopt);
    EXPECT_EQ(relative_drive("data"), std::nullopt);
    EXPECT_EQ(relative_drive("\\\\srv\\sh"), std::nullopt);
}

}  // namespace
