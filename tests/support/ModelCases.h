/*
 * Builds random test cases: a library text of zero to 25 lines, an add text of zero to 4 lines,
 * and a type from -1 to 2. RandomLine and RandomAddLine draw each line from small fixed lists,
 * Join ends each line with a randomly chosen line ending and sometimes appends a trailing tail,
 * and RandomCase ties them together. Every draw comes from the caller's generator, so one seed
 * always yields the same case.
 */
#pragma once

// Small random runs of the shapes the format knows, with few names, so that
// blocks, markers, keys and references meet often: the same cases for the
// engine (ModelTest.cpp) and for each build of the batch front (CliTest.cpp).

#include <random>
#include <string>
#include <vector>

namespace testing_support {

// One line of a library.
inline std::string RandomLine(std::mt19937& random) {
    static const char* const names[] = {"a",    "A",    "b", "\xE4",  "\xC4",
                                        "\x9F", "\xFF", "",  "20000", "a b"};
    static const char* const codes[] = {"1", "7", " 12", "$1F", "0", "-3", "x", "2147483646", ""};
    static const char* const types[] = {"1", "2", " 1", "01", "$1", "x", "1 ", "", "-1"};
    // Draws a uniform index over the whole array; std::size gives the element count at compile
    // time, so a list can grow without other changes.
    auto pick = [&](const auto& list) {
        return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)];
    };
    // Ten equally likely outcomes: 0 and 1 give a SYMBOLTYP line (20%), 2 and 4 fixed lines (10%
    // each), 3 a DIALOG line with a fixed 20000 field, and 5 to 9 (50%) a DIALOG line with a code
    // and a name.
    switch (std::uniform_int_distribution<int>(0, 9)(random)) {
    case 0:
    case 1:
        return std::string("  SYMBOLTYP,") + pick(types);
    case 2:
        return "NAME";
    case 3:
        return std::string("  DIALOG,") + pick(codes) + ",20000,";
    case 4:
        return "other text";
    default:
        return std::string("  DIALOG,") + pick(codes) + "," + pick(names) + ",rest";
    }
}

inline std::string RandomAddLine(std::mt19937& random) {
    static const char* const parts[] = {"N,",     "@a,1@", "@A,2@",    "@\xC4,1@", "@b,1@",
                                        "@@",     "x",     ",",        "@a,",      "@,1@",
                                        "@a,01@", "",      "@\x9F,1@", "@\xFF,2@", "@\xE4,2@"};
    std::string line;
    // Zero to five fragments are joined with no separator, so a count of 0 gives an empty line and
    // fragments can combine into new shapes, e.g. "@a," then "@@" gives "@a,@@".
    const int count = std::uniform_int_distribution<int>(0, 5)(random);
    for (int i = 0; i < count; ++i)
        line += parts[std::uniform_int_distribution<std::size_t>(0, std::size(parts) - 1)(random)];
    return line;
}

inline std::string Join(const std::vector<std::string>& lines, std::mt19937& random) {
    // CRLF is listed three times, so it is picked 3 times in 5; bare CR and LF-CR are picked once
    // in 5 each.
    static const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n\r"};
    std::string text;
    for (const auto& line : lines)
        text += line + ends[std::uniform_int_distribution<int>(0, 4)(random)];
    // About one text in eight gets a 0x1A byte and further text after the last line ending.
    if (random() % 8 == 0)
        text += "\x1A"
                "after";
    return text;
}

struct ModelCase {
    std::string library, add;
    int type; // -1 and 0: none chosen
};

inline ModelCase RandomCase(std::mt19937& random) {
    std::vector<std::string> library, add;
    for (int i = std::uniform_int_distribution<int>(0, 25)(random); i > 0; --i)
        library.push_back(RandomLine(random));
    for (int i = std::uniform_int_distribution<int>(0, 4)(random); i > 0; --i)
        add.push_back(RandomAddLine(random));
    // Uniform over -1, 0, 1 and 2, so half the cases choose no type.
    const int type = std::uniform_int_distribution<int>(-1, 2)(random);
    // Separate statements fix the order in which the generator is consumed (library before add),
    // which keeps a seed reproducible.
    std::string libraryBytes = Join(library, random);
    std::string addBytes = Join(add, random);
    return {std::move(libraryBytes), std::move(addBytes), type};
}

} // namespace testing_support
