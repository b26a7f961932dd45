/*
 * Checks the help lookup without a window. ExtractTopic returns everything before the first <!--
 * topic N --> marker followed by the topic's text up to the next marker or the end, or an empty
 * string when no marker has the number. FindHelpFile picks the first folder that holds the help
 * file, and two tests check the message texts. The Beside, CentredTopLeft and KeepInside tests
 * place frames on a 1280 × 800 screen.
 */
#include "kestrin32/window/HelpTopic.h"
#include "kestrin32/window/Geometry.h"

#include <gtest/gtest.h>

namespace kw = kestrin::window;

TEST(HelpTopicTest, ATopicComesWithTheHeadAndEndsAtTheNextMarker) {
    const std::string html = "<html><head><title>T</title></head><body>\n"
                             "<!-- topic 9 -->neun\n<!--topic 10-->zehn\n<!-- topic 11 -->elf";
    // The marker itself is dropped. Topic 10 ends just before the next marker, with its newline,
    // and topic 11 runs to the end.
    EXPECT_EQ(kw::ExtractTopic(html, 10), "<html><head><title>T</title></head><body>\nzehn\n");
    EXPECT_EQ(kw::ExtractTopic(html, 11), "<html><head><title>T</title></head><body>\nelf");
    EXPECT_EQ(kw::ExtractTopic(html, 1), "");
    EXPECT_EQ(kw::ExtractTopic("no markers", 10), "");
}

TEST(HelpTopicTest, TheFirstFolderThatHoldsTheFileWins) {
    const auto exists = [](const std::string& path) {
        return path == "C:\\cwd\\K.HLP" || path == "C:\\prog\\K.HLP";
    };
    // The folders are tried in the given order, each joined to the name with the separator.
    // C:\prog wins because it comes first, though C:\cwd holds the file too. An empty folder finds
    // nothing and the search goes on.
    EXPECT_EQ(kw::FindHelpFile({"C:\\prog", "C:\\cwd"}, "K.HLP", '\\', exists), "C:\\prog\\K.HLP");
    EXPECT_EQ(kw::FindHelpFile({"", "C:\\none", "C:\\cwd"}, "K.HLP", '\\', exists),
              "C:\\cwd\\K.HLP");
    EXPECT_EQ(kw::FindHelpFile({"C:\\none"}, "K.HLP", '\\', exists), "");
    EXPECT_EQ(kw::HelpFileMissing("K.HLP"), "Die Hilfedatei „K.HLP“ wurde nicht gefunden.");
    EXPECT_EQ(kw::TopicMissing("K.HLP", 10), "Die Hilfedatei „K.HLP“ enthält kein Thema 10.");
}

TEST(GeometryTest, TheHelpWindowStandsBesideTheMainWindow) {
    const kw::Rect screen{0, 0, 1280, 800};
    const kw::Rect main{485, 109, 426, 384};
    struct Case {
        kw::Rect main;
        kw::Size frame;
        kw::Rect place;
    };
    // Right: the main window ends at 526, and 526 + 520 fits in 1280. Left: 1126 + 520 is too far,
    // so it goes to 700 − 520 = 180. Below: neither side holds 1000, so it goes under at 10 + 200
    // = 210, moved to 1280 − 1000 = 280. With the default window, 369 px are free on the right and
    // 485 on the left, so the left is used at 485 wide. A 300 px side is accepted, but 290 on both
    // sides is not, so it overlaps at 1280 − 520 = 760.
    const Case cases[] = {
        // Right where it fits.
        {{100, 109, 426, 384}, {520, 480}, {526, 109, 520, 480}},
        // Left when the right is too narrow.
        {{700, 109, 426, 384}, {520, 480}, {180, 109, 520, 480}},
        // Below, kept inside the screen.
        {{400, 10, 426, 200}, {1000, 480}, {280, 210, 1000, 480}},
        // Nowhere whole: narrower on the wider side.
        {main, {520, 480}, {0, 109, 485, 480}},
        // Exactly readable on the left.
        {{300, 100, 700, 700}, {520, 480}, {0, 100, 300, 480}},
        // Nor that: over it, as far right as the screen allows.
        {{290, 100, 700, 700}, {520, 480}, {760, 100, 520, 480}},
    };
    // The last check cuts a 2000 × 2000 frame to the left side's 485 and the screen's 800, and
    // moves it up to 0 so it fits.
    for (const Case& c : cases)
        EXPECT_EQ(kw::Beside(c.main, c.frame, screen), c.place) << c.main.left;
    // Never larger than the screen.
    EXPECT_EQ(kw::Beside(main, {2000, 2000}, screen), (kw::Rect{0, 0, 485, 800}));
}

TEST(GeometryTest, CentringAndKeepingInside) {
    // (1280 − 220) / 2 = 530 and (800 − 100) / 2 = 350.
    EXPECT_EQ(kw::CentredTopLeft({220, 100}, {0, 0, 1280, 800}), (kw::Point{530, 350}));
    // A frame past the right and bottom edges moves back to 1280 − 200 = 1080 and 800 − 200 = 600.
    // A frame wider than the screen keeps its size and puts its left edge at 0.
    EXPECT_EQ(kw::KeepInside({1200, 700, 200, 200}, {0, 0, 1280, 800}),
              (kw::Rect{1080, 600, 200, 200}));
    EXPECT_EQ(kw::KeepInside({-5, -5, 2000, 10}, {0, 0, 1280, 800}), (kw::Rect{0, 0, 2000, 10}));
}

TEST(HelpTopicTest, TopicsRunFromTheirMarkerToTheNext) {
    const std::string html =
        "<head>H</head><!-- topic 10 -->zehn<!--topic 2-->zwei<!-- topic 100 -->";
    // Markers may follow each other directly. The number is read whole, so 10 does not match the
    // marker for 100, and 1 matches neither. Topic 100 has no text, so only the head comes back.
    EXPECT_EQ(kw::ExtractTopic(html, 10), "<head>H</head>zehn");
    EXPECT_EQ(kw::ExtractTopic(html, 2), "<head>H</head>zwei");
    EXPECT_EQ(kw::ExtractTopic(html, 100), "<head>H</head>");
    EXPECT_EQ(kw::ExtractTopic(html, 1), "");
    EXPECT_EQ(kw::ExtractTopic("no markers", 10), "");
}

// What counts as a marker: blanks of any kind where the form has them, at
// least one between the word and the number; anything else is text.
TEST(HelpTopicTest, OnlyWellFormedMarkersCount) {
    const struct {
        const char* marker;
        bool counts;
    } rows[] = {
        {"<!-- topic 10 -->", true},     {"<!--topic\t\n10-->", true},
        {"<!--  topic  010  -->", true}, {"<!-- topic10 -->", false},
        {"<!-- topic 10 ->", false},     {"<!-- Topic 10 -->", false},
        {"<!-- topic x10 -->", false},   {"<!-- topic 99999999999999999999 -->", false},
    };
    for (const auto& row : rows) {
        // Each marker stands before zehn, with a topic 1 marker after it so the topic has an end.
        // A marker that does not count leaves no topic 10, so the result is empty. 010 counts as
        // 10, while a number too large does not count.
        const std::string html =
            std::string("<head>H</head>") + row.marker + "zehn<!-- topic 1 -->";
        EXPECT_EQ(kw::ExtractTopic(html, 10), row.counts ? "<head>H</head>zehn" : "") << row.marker;
    }
}
