#include "ModelCases.h"
#include "ModelComparison.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <random>

using testing_support::CompareWithModel;
using testing_support::Join;
using testing_support::RandomAddLine;
using testing_support::RandomCase;

// The engine does on random libraries exactly what the plain model does.
TEST(ModelTest, EngineAgreesWithTheReferenceOnRandomRuns) {
    // Memory-backed, as every run flushes to disk.
    testing_support::ScratchDirectory dir(testing_support::MemoryBackedBase());
    testing_support::CurrentDirectory cwd(dir.Path());
    std::mt19937 random(2026);
    // Under Wine, where each run's files cost far more (some 15 ms a run),
    // 500 runs.
    const int runs = testing_support::PosixSystem() ? 5000 : 500;
    for (int run = 0; run < runs; ++run) {
        const auto [libraryBytes, addBytes, type] = RandomCase(random);
        ASSERT_EQ(CompareWithModel(libraryBytes, addBytes, type), "")
            << "type " << type << "\nlibrary:\n"
            << libraryBytes << "\nadd:\n"
            << addBytes;
    }
}

// Large add files are asked for in parts and expanded in groups, and a library
// past a megabyte is written by the second thread: the same answers there.
// Only well-formed numbers, so that no conversion error ends a run early.
TEST(ModelTest, EngineAgreesWithTheReferenceOnLargeRuns) {
    testing_support::ScratchDirectory dir(testing_support::MemoryBackedBase());
    testing_support::CurrentDirectory cwd(dir.Path());
    std::mt19937 random(2027);
    const auto line = [&] {
        static const char* const names[] = {"a", "A", "b", "\xE4", "\xC4", "\x9F", "", "a b"};
        const auto pick = [&](int n) {
            return std::uniform_int_distribution<int>(0, n - 1)(random);
        };
        switch (pick(40)) {
        case 0:
            return std::string("  SYMBOLTYP,") + std::to_string(1 + pick(2));
        case 1:
            return std::string("NAME");
        case 2:
            return "  DIALOG," + std::to_string(1 + pick(9)) + ",20000,";
        case 3:
            return std::string("other text");
        default:
            return "  DIALOG," + std::to_string(pick(100000)) + "," + names[pick(8)] + ",rest";
        }
    };
    struct Size {
        int library, add, runs;
    };
    for (const Size size : {Size{3000, 1500, 10}, Size{60000, 700, 2}}) {
        for (int run = 0; run < size.runs; ++run) {
            std::vector<std::string> library, add;
            for (int i = 0; i < size.library; ++i)
                library.push_back(line());
            for (int i = 0; i < size.add; ++i)
                add.push_back(RandomAddLine(random));
            const int type = std::uniform_int_distribution<int>(1, 2)(random);
            std::string libraryBytes;
            for (const auto& l : library)
                libraryBytes += l + "\r\n";
            ASSERT_EQ(CompareWithModel(libraryBytes, Join(add, random), type), "")
                << "library of " << size.library << " lines, run " << run;
        }
    }
}
