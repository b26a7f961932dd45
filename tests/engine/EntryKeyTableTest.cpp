#include "EntryKeyTable.h"
#include "RecordingServices.h"
#include "TestFiles.h"
#include "kestrin32/Cp1252.h"
#include "kestrin32/MergeEngine.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace kestrin;
using testing_support::RecordingServices;

namespace {

bool SameWithoutCase(const std::string& a, const std::string& b) {
    std::string fa, fb;
    FoldCase(a, fa);
    FoldCase(b, fb);
    return fa == fb;
}

// The plain table: keys and codes in two lists, searched from the front.
class LinearKeyModel {
  public:
    void Append(const std::string& name, const std::string& code) {
        std::size_t n = 1;
        while (Find(name + "," + std::to_string(n)))
            ++n;
        keys_.push_back(name + "," + std::to_string(n));
        codes_.push_back(code);
    }
    std::optional<std::string> Find(const std::string& key) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (SameWithoutCase(keys_[i], key))
                return codes_[i];
        return std::nullopt;
    }

  private:
    std::vector<std::string> keys_, codes_;
};

// A table told a run's keys, in one part or several.
void Expect(EntryKeyTable& table, const std::vector<std::string>& keys, std::size_t parts = 1) {
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    table.StartRun(views.size());
    for (std::size_t part = 0; part < parts; ++part)
        table.Expect(std::span(views).subspan(views.size() * part / parts,
                                              views.size() * (part + 1) / parts -
                                                  views.size() * part / parts));
}

// What the table answers for each key.
std::vector<std::optional<std::string>> Answers(EntryKeyTable& table, std::size_t keys) {
    std::vector<std::optional<std::string>> found;
    for (std::size_t k = 0; k < keys; ++k) {
        const auto code = table.CodeOf(k);
        found.push_back(code ? std::optional<std::string>(*code) : std::nullopt);
    }
    return found;
}

std::string RandomName(std::mt19937& random) {
    // Few letters, mixed case and Windows-1252 pairs, so names collide often.
    static const std::string letters = "aAbB\xE4\xC4\x8A\x9A\xFF\x9F\xD7\xF7 1";
    // Some share the first 15 bytes a slot holds, so that the bytes after
    // them decide.
    std::string name =
        std::uniform_int_distribution<int>(0, 7)(random) == 0 ? "Fuenfzehn Bytes" : "";
    const auto length = std::uniform_int_distribution<int>(0, 3)(random);
    for (int i = 0; i < length; ++i)
        name += letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random)];
    return name;
}

std::string RandomKey(std::mt19937& random) {
    static const char* const occurrences[] = {
        "1",  "2", "3", "10", "64", "65", "70",
        "01", "0", "",  "-1", "+1", "1 ", "99999999999999999999999"};
    std::string key = RandomName(random);
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
    case 0:
        return key; // no comma
    case 1:
        return key + ",x,1";
    default:
        return key + "," +
               occurrences[std::uniform_int_distribution<std::size_t>(0, std::size(occurrences) -
                                                                             1)(random)];
    }
}

} // namespace

// Told the keys it will be asked for, the table keeps only their entries:
// every answer must be the code that a scan from the front finds, over
// several passes, however the keys were given, and in the middle of a pass
// too.
TEST(EntryKeyTableTest, AgreesWithTheLinearScanOnRandomData) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        std::vector<std::string> keys;
        for (int k = 0; k < 60; ++k)
            keys.push_back(RandomKey(random));
        keys.push_back(keys.front()); // asked for twice
        EntryKeyTable table;
        Expect(table, keys, 1 + seed % 3);
        for (int pass = 0; pass < 3; ++pass) {
            LinearKeyModel model;
            table.StartPass();
            for (int step = 0; step < 300; ++step) {
                const std::string name = RandomName(random);
                // Codes that fit their place, empty ones and ones that do not.
                const std::string code = step % 11 == 0  ? std::string()
                                         : step % 7 == 0 ? std::string(15 + step % 3, 'c') +
                                                               std::to_string(pass * 1000 + step)
                                                         : std::to_string(pass * 1000 + step);
                model.Append(name, code);
                table.Record(name, code);
                if (step != 37 && step != 299)
                    continue;
                for (std::size_t k = 0; k < keys.size(); ++k) {
                    const auto want = model.Find(keys[k]);
                    const auto answer = table.CodeOf(k);
                    ASSERT_EQ(answer.has_value(), want.has_value())
                        << "seed " << seed << " pass " << pass << " step " << step << " key "
                        << keys[k];
                    if (want) {
                        EXPECT_EQ(*answer, *want) << "seed " << seed << " key " << keys[k];
                    }
                }
            }
        }
    }
}

TEST(EntryKeyTableTest, CountsOccurrencesPerNameWithoutCase) {
    EntryKeyTable table;
    const std::vector<std::string> keys{"ALPHA,2", "alpha,1", ",2",     "Alpha,3", "Alpha,02",
                                        "",        "Beta",    "Beta,0", "beta,1",  "Beta,1,1"};
    Expect(table, keys);
    table.StartPass();
    const std::vector<std::pair<std::string_view, std::string_view>> entries{
        {"Alpha", "1"}, {"Beta", "2"}, {"alpha", "3"}, {"", "4"}, {"", "5"}};
    for (const auto& [name, code] : entries)
        table.Record(name, code);
    EXPECT_EQ(Answers(table, keys.size()),
              (std::vector<std::optional<std::string>>{"3", "1", "5", std::nullopt, std::nullopt,
                                                       std::nullopt, std::nullopt, std::nullopt,
                                                       "2", std::nullopt}));
}

// Where the table packs a name and its occurrences, a key still names the
// entry a scan from the front finds: occurrences past 64, names past the 15
// bytes a slot holds, case pairs of Windows-1252 on either side of that, every length a
// name's first bytes are read in, keys that name nothing. Each case runs two
// passes over the same entries.
TEST(EntryKeyTableTest, AnswersAtTheEdgesOfItsLayout) {
    struct Case {
        const char* what;
        std::vector<std::string> entries; // names; each entry's code is its position from 1
        std::vector<std::string> keys;
        std::vector<std::optional<std::string>> answers;
    };
    const auto times = [](std::size_t count, const std::string& name) {
        return std::vector<std::string>(count, name);
    };
    std::vector<std::string> lengths, lengthKeys;
    std::vector<std::optional<std::string>> lengthAnswers;
    for (std::size_t n = 0; n <= 20; ++n) {
        lengths.push_back(std::string(n, 'x'));
        lengthKeys.push_back(std::string(n, 'X') + ",1");
        lengthAnswers.push_back(std::to_string(n + 1));
    }
    const std::vector<Case> cases{
        {"occurrences past 64",
         times(200, "a"),
         {"a,64", "a,65", "A,200", "a,201", "a,100", "a,100", "a,1"},
         {"64", "65", "200", std::nullopt, "100", "100", "1"}},
        {"only occurrences past 64", times(70, "b"), {"b,70", "B,66"}, {"70", "66"}},
        {"names past the bytes a slot holds",
         {"abcdefghijklmnopq", "abcdefghijklmnopr", "ABCDEFGHIJKLMNOPQ", "abcdefghijklmnop"},
         {"abcdefghijklmnopq,2", "abcdefghijklmnopr,1", "abcdefghijklmnop,1",
          "abcdefghijklmnopqx,1", "abcdefghijklmnop,2"},
         {"3", "2", "4", std::nullopt, std::nullopt}},
        {"names past 255 bytes, one longer than the other",
         {std::string(300, 'x'), std::string(301, 'x')},
         {std::string(301, 'X') + ",1", std::string(300, 'x') + ",1", std::string(302, 'x') + ",1"},
         {"2", "1", std::nullopt}},
        {"Windows-1252 case pairs",
         {"\xC4rger",
          "\x8A"
          "a",
          "0123456789abcdef\xC4\x9F", "\xDF", "\x9F", "abcdefghi\xC4"},
         {"\xE4RGER,1",
          "\x9A"
          "A,1",
          "0123456789ABCDEF\xE4\xFF,1", "\xDF,1", "\xFF,1", "ABCDEFGHI\xE4,1", "\xC4RGER,2"},
         {"1", "2", "3", "4", "5", "6", std::nullopt}},
        {"every length of a name's first bytes", lengths, lengthKeys, lengthAnswers},
        {"keys that name nothing",
         {"a", "a"},
         {"a,", "a,0", "a,01", "a,+1", "a, 1", "a,1 ", "a", ",", "", "a,4294967294",
          "a,99999999999999999999", "a,2"},
         {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
          std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, "2"}},
    };
    for (const Case& c : cases) {
        EntryKeyTable table;
        Expect(table, c.keys);
        for (int pass = 1; pass <= 2; ++pass) {
            table.StartPass();
            for (std::size_t i = 0; i < c.entries.size(); ++i)
                table.Record(c.entries[i], std::to_string(i + 1));
            EXPECT_EQ(Answers(table, c.keys.size()), c.answers) << c.what << ", pass " << pass;
        }
    }
}

// A library of many markers: each pass knows only its own entries' codes,
// however many passes came before.
TEST(EntryKeyTableTest, ForgetsTheCodesOfEarlierPasses) {
    EntryKeyTable table;
    Expect(table, {"a,1", "b,1"});
    table.StartPass();
    table.Record("a", "1");
    table.Record("b", "a code too long for its place");
    // Enough entries after it that b's is looked at, but no question that
    // would have its code written.
    for (int i = 0; i < 40; ++i)
        table.Record("c", "0");
    for (int pass = 1; pass <= 600; ++pass) {
        table.StartPass();
        const std::string code = std::to_string(pass);
        table.Record("a", code);
        ASSERT_EQ(table.CodeOf(0), code) << "pass " << pass;
        ASSERT_FALSE(table.CodeOf(1)) << "pass " << pass;
    }
}

// A table told no key (an add file without references) still counts the
// entries of a pass and finds nothing.
TEST(EntryKeyTableTest, ToldNoKeyFindsNothing) {
    EntryKeyTable table;
    EXPECT_FALSE(table.CodeOf(0));
    Expect(table, {});
    table.StartPass();
    table.Record("a", "1");
    EXPECT_FALSE(table.CodeOf(0));
}

// References as a run expands them: the block's entries before its marker,
// one add line, the new entry line and the messages in their order.
TEST(ExpandReferencesTest, ResolvesKeysAndReportsTheRest) {
    struct Case {
        const char* name;
        std::vector<std::string> entries; // of the block, before its marker at 900
        std::string addLine;
        std::string expected; // what follows "  DIALOG,900,"
        std::vector<std::string> messages;
    };
    const std::vector<std::string> example{"  DIALOG,101,Alpha,p", "  DIALOG,102,Beta,q",
                                           "  DIALOG,103,alpha,r"};
    const std::vector<Case> cases{
        {"the worked example",
         example,
         "Gamma,@ALPHA,2@,@Beta,1@,@Delta,1@",
         "Gamma,103,102,ERROR",
         {"Fehler : Codenummer Delta,1 nicht vorhanden!"}},
        {"adjacent references and an empty key",
         example,
         "@x,1@@@@alpha,1@",
         "ERRORERROR101",
         {"Fehler : Codenummer x,1 nicht vorhanden!", "Fehler : Codenummer  nicht vorhanden!"}},
        {"no reference", example, "Gamma,1,2,x y", "Gamma,1,2,x y", {}},
        {"an unclosed reference takes the rest of the line",
         {"  DIALOG,7,Alpha,p"},
         "x,@Alpha,1",
         "x,7",
         {}},
        {"an unclosed unknown one is named as written",
         {"  DIALOG,7,Alpha,p"},
         "x,@Alpha,1@,@Bet\xE4",
         "x,7,ERROR",
         {"Fehler : Codenummer Betä nicht vorhanden!"}},
        {"a lone @ at the end", example, "x@", "xERROR", {"Fehler : Codenummer  nicht vorhanden!"}},
        {"codes verbatim",
         {"  DIALOG, 0012 ,Alpha,p", "  DIALOG,,Beta,q"},
         "@alpha,1@|@BETA,1@|",
         " 0012 ||",
         {}},
        {"an entry of another block is not known",
         {"  DIALOG,7,Alpha,p", "NAME", "  SYMBOLTYP,2", "  DIALOG,8,Beta,q", "  SYMBOLTYP,1"},
         "@beta,1@,@alpha,1@",
         "ERROR,7",
         {"Fehler : Codenummer beta,1 nicht vorhanden!"}},
    };
    for (const auto& c : cases) {
        testing_support::ScratchDirectory dir;
        testing_support::CurrentDirectory cwd(dir.Path());
        std::string library = "  SYMBOLTYP,1\r\n";
        for (const auto& entry : c.entries)
            library += entry + "\r\n";
        std::string expected = library + "  DIALOG,900," + c.expected + "\r\n";
        library += "  DIALOG,900,20000,\r\n";
        testing_support::WriteFile(dir / "lib", library);
        testing_support::WriteFile(dir / "add", c.addLine);
        RecordingServices services;
        MergeEngine(services).Run(dir / "lib", dir / "add", 1);
        EXPECT_EQ(testing_support::ReadFile(dir / "lib"), expected) << c.name;
        EXPECT_EQ(services.messages, c.messages) << c.name;
    }
}
