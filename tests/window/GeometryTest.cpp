#include "kestrin32/window/Geometry.h"

#include <gtest/gtest.h>

#include <tuple>

namespace kw = kestrin::window;

TEST(GeometryTest, AFrameIsKeptInsideTheScreen) {
    const kw::Rect screen{0, 0, 800, 600};
    const std::pair<kw::Rect, kw::Point> cases[] = {
        {{485, 109, 426, 384}, {374, 109}}, // reaches x = 911
        {{485, 300, 426, 384}, {374, 216}}, // and y = 684
        {{100, 100, 426, 384}, {100, 100}}, // fits: stays
        {{-20, -5, 426, 384}, {0, 0}},      // off the top left
        {{0, 0, 1000, 700}, {0, 0}},        // larger than the screen: its corner shows
    };
    for (const auto& [frame, expected] : cases) {
        const kw::Rect kept = kw::KeepInside(frame, screen);
        EXPECT_EQ((kw::Point{kept.left, kept.top}), expected) << frame.left << ", " << frame.top;
    }
    const kw::Rect kept = kw::KeepInside({485, 109, 426, 384}, {0, 0, 1280, 800});
    EXPECT_EQ((kw::Point{kept.left, kept.top}), (kw::Point{485, 109}));
    EXPECT_EQ(kw::CentredTopLeft({333, 93}, {0, 0, 1280, 800}), (kw::Point{473, 353}));
}

TEST(GeometryTest, TheHelpWindowBesideTheMainWindowOnScreensOfEachSize) {
    const kw::Rect main{485, 109, 426, 384};
    const kw::Size help{522, 505};
    const std::tuple<kw::Rect, kw::Rect, kw::Rect> cases[] = {
        // screen, main window, where the help window goes
        {{0, 0, 1920, 1080}, main, {911, 109, 522, 505}}, // right
        {{0, 0, 1280, 800}, main, {0, 109, 485, 505}},    // narrower, on the wider side
        {{0, 0, 1280, 800}, {700, 109, 426, 384}, {178, 109, 522, 505}}, // left
        {{0, 0, 800, 480}, {0, 0, 426, 384}, {426, 0, 374, 480}},        // small: no higher than it
    };
    for (const auto& [screen, mainWindow, expected] : cases)
        EXPECT_EQ(kw::Beside(mainWindow, help, screen), expected) << screen.width;
}
