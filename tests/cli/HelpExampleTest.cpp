#include "ChildProcess.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using testing_support::ReadFile;
using testing_support::ScratchDirectory;
using testing_support::WriteFile;

namespace {

// The lines of one <pre> block of the help, as the viewer shows them, each
// ended by CR LF as the help tells the user to write them.
std::string ExampleLines(const std::string& html, const std::string& id) {
    const std::string open = "<pre id=\"" + id + "\">";
    const std::size_t from = html.find(open);
    if (from == std::string::npos)
        throw std::runtime_error("the help has no block " + id);
    const std::size_t begin = from + open.size();
    const std::size_t end = html.find("</pre>", begin);
    std::string text = html.substr(begin, end - begin);
    const std::pair<std::string, std::string> entities[] = {
        {"&nbsp;", " "}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities) {
        std::size_t at = 0;
        while ((at = text.find(entity, at)) != std::string::npos) {
            text.replace(at, entity.size(), character);
            at += character.size();
        }
    }
    std::string lines;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t next = std::min(text.find('\n', at), text.size());
        lines += text.substr(at, next - at) + "\r\n";
        at = next + 1;
    }
    return lines;
}

// The same example in the manual page: the lines of the display after the
// comment that names it, with the page's escapes for blanks and minus signs.
std::string ManualLines(const std::string& page, const std::string& id) {
    const std::string open = ".\\\" " + id + "\n.EX\n";
    const std::size_t from = page.find(open);
    if (from == std::string::npos)
        throw std::runtime_error("the manual page has no display " + id);
    const std::size_t begin = from + open.size();
    const std::string text = page.substr(begin, page.find(".EE\n", begin) - begin);
    std::string lines;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size() &&
            (text[at + 1] == ' ' || text[at + 1] == '-'))
            lines += text[++at];
        else if (text[at] == '\n')
            lines += "\r\n";
        else
            lines += text[at];
    }
    return lines;
}

} // namespace

// What the help shows as the example's result is what a run makes of the
// example's lines; the example shipped beside the program and the one in the
// manual page are the help's.
TEST(HelpExampleTest, TheHelpsExampleGivesTheResultItShows) {
    const std::string html = ReadFile(KESTRIN32_HELP);
    const std::string library = ExampleLines(html, "beispiel-bibliothek");
    const std::string add = ExampleLines(html, "beispiel-zusatzdatei");
    // The type the help names: "Mit Symboltyp N wird".
    const std::string before = "Mit Symboltyp ";
    const std::size_t at = html.find(before);
    ASSERT_NE(at, std::string::npos);
    const std::size_t digits = at + before.size();
    const std::string type =
        html.substr(digits, html.find_first_not_of("0123456789", digits) - digits);
    ASSERT_FALSE(type.empty());
    ASSERT_EQ(html.compare(digits + type.size(), 5, " wird"), 0);

    ScratchDirectory dir;
    WriteFile(dir / "Beispiel.lib", library);
    WriteFile(dir / "Beispiel.add", add);
    const auto result = testing_support::RunProgram(
        KESTRIN32_MERGE, {"--type", type, "Beispiel.lib", "Beispiel.add"}, dir.Path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile(dir / "Beispiel.lib"), ExampleLines(html, "beispiel-ergebnis"));

    EXPECT_EQ(ReadFile(KESTRIN32_EXAMPLES "/Beispiel.lib"), library);
    EXPECT_EQ(ReadFile(KESTRIN32_EXAMPLES "/Beispiel.add"), add);
    const std::string page = ReadFile(KESTRIN32_MANUAL_PAGE);
    EXPECT_EQ(ManualLines(page, "beispiel-bibliothek"), library);
    EXPECT_EQ(ManualLines(page, "beispiel-zusatzdatei"), add);
    EXPECT_EQ(ManualLines(page, "beispiel-ergebnis"), ExampleLines(html, "beispiel-ergebnis"));
}
