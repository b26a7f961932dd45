/*
 * Checks an entry key list against a plain model and then the reference expansion that uses it.
 * Appending a name returns how often that name, compared without case, has occurred so far, and
 * Find turns a key "name,n" into the position of that entry. The restricted mode is driven in a
 * fixed order: BeginAsking with the key count, AskFor in one or more parts, then EndAsking, which
 * hands back one request id per key. After that, each pass runs Clear and AppendAll, and CodeOf
 * answers by request id. The last tests record block entries into a MergeRun and expand "@key@"
 * references against them.
 */
#include "EntryKeyList.h"
#include "MergeRun.h"
#include "RecordingServices.h"
#include "TestFiles.h"
#include "kestrin32/Cp1252.h"

#include <gtest/gtest.h>

#include <random>

using namespace kestrin;
using testing_support::RecordingServices;

namespace {

// Both sides go through FoldCase, so "Alpha,1" and "ALPHA,1" count as the same key here, just as
// they do in the list under test.
bool SameWithoutCase(const std::string& a, const std::string& b) {
    std::string fa, fb;
    FoldCase(a, fa);
    FoldCase(b, fb);
    return fa == fb;
}

// The plain table: a list of keys searched from the front.
class LinearKeyModel {
  public:
    // The occurrence number is the first n from 1 up for which "name,n" matches no stored key. For
    // example, "Alpha" and then "alpha" get 1 and then 2.
    std::size_t Append(const std::string& name) {
        std::size_t n = 1;
        while (Find(name + "," + std::to_string(n)))
            ++n;
        keys_.push_back(name + "," + std::to_string(n));
        return n;
    }
    // Stored keys always carry n written by to_string, so forms such as "a,01", "a,0" or "a,+1"
    // never match in the model, and the list must agree.
    std::optional<std::size_t> Find(const std::string& key) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (SameWithoutCase(keys_[i], key))
                return i;
        return std::nullopt;
    }

  private:
    std::vector<std::string> keys_;
};

std::string RandomName(std::mt19937& random) {
    // Few letters, mixed case and Windows-1252 pairs, so names collide often.
    static const std::string letters = "aAbB\xE4\xC4\x8A\x9A\xFF\x9F\xD7\xF7 1";
    std::string name;
    // A length of 0 is possible, so the empty name and keys such as ",1" are tested too.
    const auto length = std::uniform_int_distribution<int>(0, 3)(random);
    for (int i = 0; i < length; ++i)
        name += letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(random)];
    return name;
}

// Besides plain counts, the list holds forms that the model never matches: a leading zero, zero,
// an empty count, signs, a trailing space and a number too large for any integer type.
std::string RandomKey(std::mt19937& random) {
    static const char* const occurrences[] = {
        "1", "2", "3", "10", "01", "0", "", "-1", "+1", "1 ", "99999999999999999999999"};
    std::string key = RandomName(random);
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
    case 0:
        return key; // no comma
    case 1:
        // Random names never contain a comma, so a key with a second comma names no entry.
        return key + ",x,1";
    default:
        // The range 0 to 10 covers the 11 entries of occurrences.
        return key + "," + occurrences[std::uniform_int_distribution<int>(0, 10)(random)];
    }
}

} // namespace

// Append and Find are mixed at random, half each by the parity of random(). The occurrence numbers
// and positions must equal the model's, and after Clear the list is empty.
TEST(EntryKeyListTest, AgreesWithTheLinearScanOnRandomData) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        EntryKeyList table;
        LinearKeyModel model;
        for (int step = 0; step < 400; ++step) {
            if (random() % 2 == 0) {
                const std::string name = RandomName(random);
                ASSERT_EQ(table.Append(name), model.Append(name)) << "seed " << seed;
            } else {
                const std::string key = RandomKey(random);
                ASSERT_EQ(table.Find(key), model.Find(key)) << "seed " << seed << " key " << key;
            }
        }
        table.Clear();
        EXPECT_EQ(table.Count(), 0u);
        EXPECT_FALSE(table.Find("a,1"));
    }
}

// Told the keys it will be asked for, the table keeps only their entries:
// every answer must be the code of the entry the full table names, over
// several passes.
TEST(EntryKeyListTest, KeepingOnlyTheKeysAskedForGivesTheSameEntries) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 random(seed);
        std::vector<std::string> keys;
        for (int k = 0; k < 60; ++k)
            keys.push_back(RandomKey(random));
        keys.push_back(keys.front()); // asked for twice
        // The views point into keys, so keys must outlive them.
        const std::vector<std::string_view> views(keys.begin(), keys.end());
        EntryKeyList restricted;
        BigArray<std::uint32_t> requests;
        // The total count comes first; the keys then arrive in two AskFor calls. EndAsking fills
        // requests with one id per key in key order, the repeated first key included.
        restricted.BeginAsking(views.size());
        restricted.AskFor(std::span(views).first(views.size() / 2)); // in two parts
        restricted.AskFor(std::span(views).subspan(views.size() / 2));
        restricted.EndAsking(requests);
        ASSERT_EQ(requests.size(), keys.size());
        std::vector<std::uint32_t> requestsByKey;
        // Asking again for the same keys must give the same ids that EndAsking gave.
        restricted.RequestsOf(views, requestsByKey);
        for (std::size_t k = 0; k < keys.size(); ++k)
            EXPECT_EQ(requestsByKey[k], requests[k]) << "seed " << seed << " key " << keys[k];
        for (int pass = 0; pass < 3; ++pass) {
            EntryKeyList full;
            // Clear starts a new pass but keeps the restriction. The full list is built afresh for
            // every pass as the reference.
            restricted.Clear();
            std::vector<std::string> storage, codeStorage;
            for (int step = 0; step < 300; ++step) {
                storage.push_back(RandomName(random));
                // Codes that fit their slot, empty ones and ones that do not.
                codeStorage.push_back(step % 11 == 0  ? std::string()
                                      : step % 7 == 0 ? std::string(15 + step % 3, 'c') +
                                                            std::to_string(pass * 1000 + step)
                                                      : std::to_string(pass * 1000 + step));
            }
            // The views point into storage and codeStorage, which must stay alive while AppendAll
            // reads them.
            const std::vector<std::string_view> names(storage.begin(), storage.end());
            const std::vector<std::string_view> codes(codeStorage.begin(), codeStorage.end());
            std::vector<bool> kept;
            // The whole pass goes in at once, and kept[i] tells whether entry i was stored, so the
            // count of the restricted list must equal the number of true flags.
            restricted.AppendAll(names, codes, kept);
            std::size_t keptCount = 0;
            for (std::size_t i = 0; i < names.size(); ++i) {
                full.Append(names[i]);
                keptCount += kept[i] ? 1 : 0;
            }
            EXPECT_EQ(restricted.Count(), keptCount);
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const auto want = full.Find(keys[k]);
                const auto code = restricted.CodeOf(requests[k]);
                ASSERT_EQ(code.has_value(), want.has_value())
                    << "seed " << seed << " pass " << pass << " key " << keys[k];
                if (want) {
                    // The entry a key names must have been kept, and its code must come back
                    // exactly, empty and long codes included.
                    EXPECT_TRUE(kept[*want]);
                    EXPECT_EQ(*code, codes[*want]) << "seed " << seed << " key " << keys[k];
                }
            }
        }
        // A key not asked for is never found; lifting the restriction clears.
        std::vector<std::uint32_t> never;
        // A key that was never announced gets kNoRequest.
        restricted.RequestsOf(std::vector<std::string_view>{"\x01never,1"}, never);
        EXPECT_EQ(never[0], EntryKeyList::kNoRequest);
        // Lifting the restriction also leaves the list empty, as the next checks show.
        restricted.AskForAll();
        EXPECT_FALSE(restricted.Restricted());
        EXPECT_EQ(restricted.Count(), 0u);
    }
}

// A library of many markers: each pass knows only its own entries' codes,
// however many passes came before.
TEST(EntryKeyListTest, ForgetsTheCodesOfEarlierPasses) {
    EntryKeyList table;
    BigArray<std::uint32_t> requests;
    const std::vector<std::string_view> keys{"a,1", "b,1"};
    table.BeginAsking(keys.size());
    table.AskFor(keys);
    table.EndAsking(requests);
    std::vector<bool> kept;
    // Only the first pass has b. Every later pass records just a, so b's request must stay empty
    // through 600 Clears, while a's code must be the current pass's.
    table.AppendAll({"a", "b"}, {"1", "a code too long for its slot"}, kept);
    for (int pass = 1; pass <= 600; ++pass) {
        table.Clear();
        const std::string code = std::to_string(pass);
        table.AppendAll({"a"}, {code}, kept);
        ASSERT_EQ(table.CodeOf(requests[0]), code) << "pass " << pass;
        ASSERT_FALSE(table.CodeOf(requests[1])) << "pass " << pass;
    }
}

// Traced: Alpha gets 1, Beta 1, alpha 2, "" 1 and "" 2, at positions 0 to 4. So "ALPHA,2" gives 2
// and ",2" gives 4. "Alpha,02" and the bare "" name nothing.
TEST(EntryKeyListTest, CountsOccurrencesPerNameWithoutCase) {
    EntryKeyList table;
    EXPECT_EQ(table.Append("Alpha"), 1u);
    EXPECT_EQ(table.Append("Beta"), 1u);
    EXPECT_EQ(table.Append("alpha"), 2u);
    EXPECT_EQ(table.Append(""), 1u);
    EXPECT_EQ(table.Append(""), 2u);
    EXPECT_EQ(table.Find("ALPHA,2"), 2u);
    EXPECT_EQ(table.Find("alpha,1"), 0u);
    EXPECT_EQ(table.Find(",2"), 4u);
    EXPECT_FALSE(table.Find("Alpha,3"));
    EXPECT_FALSE(table.Find("Alpha,02"));
    EXPECT_FALSE(table.Find(""));
}

// RecordEntry gives the engine the entry lines of its current block; ExpandReferences resolves
// against those lines and reports problems through services.messages.
class ExpandReferencesTest : public ::testing::Test {
  protected:
    RecordingServices services;
    MergeRun engine{services};
    void Record(std::initializer_list<const char*> lines) {
        for (const char* line : lines)
            engine.RecordEntry(line);
    }
};

// "ALPHA,2" is the third entry, so it becomes 103; "Beta,1" becomes 102; Delta is unknown, so it
// becomes ERROR and adds one message. In the second line, "@@" is an empty key, which yields ERROR
// and a message with an empty name.
TEST_F(ExpandReferencesTest, ResolvesKeysAndReportsTheRestInOrder) {
    Record({"  DIALOG,101,Alpha,p", "  DIALOG,102,Beta,q", "  DIALOG,103,alpha,r"});
    EXPECT_EQ(engine.ExpandReferences("Gamma,@ALPHA,2@,@Beta,1@,@Delta,1@"), "Gamma,103,102,ERROR");
    EXPECT_EQ(services.messages,
              std::vector<std::string>{"Fehler : Codenummer Delta,1 nicht vorhanden!"});

    services.messages.clear();
    EXPECT_EQ(engine.ExpandReferences("@x,1@@@@alpha,1@"), "ERRORERROR101");
    EXPECT_EQ(services.messages,
              (std::vector<std::string>{"Fehler : Codenummer x,1 nicht vorhanden!",
                                        "Fehler : Codenummer  nicht vorhanden!"}));
}

TEST_F(ExpandReferencesTest, TextWithoutReferencesIsUnchanged) {
    Record({"  DIALOG,7,Alpha,p"});
    EXPECT_EQ(engine.ExpandReferences("Gamma,1,2,x y"), "Gamma,1,2,x y");
    EXPECT_EQ(engine.ExpandReferences(""), "");
    EXPECT_TRUE(services.messages.empty());
}

// An @ with no closing @ takes the rest of the line as its key, and the message names that key as
// it was written.
TEST_F(ExpandReferencesTest, UnclosedReferenceTakesTheRestOfTheLine) {
    Record({"  DIALOG,7,Alpha,p"});
    EXPECT_EQ(engine.ExpandReferences("x,@Alpha,1"), "x,7");
    EXPECT_EQ(engine.ExpandReferences("x,@Alpha,1@,@Bet\xE4"), "x,7,ERROR");
    EXPECT_EQ(services.messages,
              std::vector<std::string>{"Fehler : Codenummer Betä nicht vorhanden!"});
}

// The code field is copied with its spaces and leading zeros, and an empty code adds nothing.
TEST_F(ExpandReferencesTest, CodesAreSubstitutedVerbatim) {
    Record({"  DIALOG, 0012 ,Alpha,p", "  DIALOG,,Beta,q"});
    EXPECT_EQ(engine.ExpandReferences("@alpha,1@|@BETA,1@|"), " 0012 ||");
}
