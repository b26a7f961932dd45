/*
 * Checks the help window reached from the main window and the HTML-to-RTF conversion behind its
 * text. The window test covers when F1 and the help button bring up the topic and how Escape hides
 * it. The HtmlToRtf tests need no window and cover headings, lists, preformatted text, characters
 * beyond ASCII, character references and end tags with no start tag.
 */
#include "HtmlToRtf.h"
#include "TestWindow.h"

namespace {

class HelpTest : public WindowTestBase {
  protected:
    void SetUp() override {
        WindowTestBase::SetUp();
        Start();
    }
    // True only while the help window exists and is visible, so a help window that was created and
    // then hidden counts as not shown.
    bool HelpShown() {
        return window->Help().Handle() != nullptr && IsWindowVisible(window->Help().Handle());
    }
};

} // namespace

TEST_F(HelpTest, F1AsksForTheTopicOnlyAfterTheHelpButtonWasClicked) {
    SetFocus(Control("Button3"));
    Key(VK_F1);
    // Before the help button's first click, F1 shows nothing even with the focus on that button.
    EXPECT_FALSE(HelpShown());
    SendMessageW(Control("Button3"), BM_CLICK, 0, 0);
    ASSERT_TRUE(HelpShown());
    const std::wstring text = window->Help().Text();
    // rfind with start position 0 can only match at the front, so this checks that the text begins
    // with the topic heading; the missing '<' below shows the tags were converted, not passed
    // through.
    EXPECT_EQ(text.rfind(L"Kestrin32: neue Einträge in eine Symbolbibliothek einfügen", 0), 0u);
    EXPECT_NE(text.find(L"  DIALOG,104,Gamma,103,102,x"), std::wstring::npos);
    EXPECT_EQ(text.find(L"<"), std::wstring::npos);
    // Escape closes it.
    SetFocus(window->Help().Viewer());
    MSG escape{window->Help().Viewer(), WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    window->Pump(escape);
    EXPECT_FALSE(HelpShown());
    SetFocus(Control("FileListBox1"));
    Key(VK_F1);
    // After the first click, F1 shows the topic again, but only with the focus on Button3, not on
    // the file list.
    EXPECT_FALSE(HelpShown());
    SetFocus(Control("Button3"));
    Key(VK_F1);
    EXPECT_TRUE(HelpShown());
}

TEST(HtmlToRtfTest, HeadingsCodeListsAndCharactersBeyondAscii) {
    const std::string rtf =
        HtmlToRtf("<html><head><title>Nicht</title><style>x{}</style></head>"
                  "<h1>Überschrift</h1><p>a &amp; b&nbsp;c {d}</p>"
                  "<ul><li><b>fett</b></li></ul><pre>  Zeile 1\n  Zeile 2</pre>");
    EXPECT_EQ(rtf.find("Nicht"), std::string::npos);
    EXPECT_EQ(rtf.find("x{}"), std::string::npos);
    EXPECT_NE(rtf.find("\\b\\fs28 \\u220?berschrift"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("a & b\\~c \\{d\\}"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\bullet\\tab \\b fett\\b0"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\f1\\fs18   Zeile 1\\par   Zeile 2"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find_first_of("\x80\xff"), std::string::npos);
}

TEST(HtmlToRtfTest, BrokenReferencesStayTextStrayEndTagsHideNothing) {
    const struct {
        const char* html;
        const char* part;
    } cases[] = {
        {"a&#x;b", "a&#x;b"},
        {"a&#xZZ;b", "a&#xZZ;b"},
        {"a&#abc;b", "a&#abc;b"},
        {"a&#12x;b", "a&#12x;b"},
        {"a&#x110000;b", "a&#x110000;b"},
        {"a&#65;&#x42;b", "aABb"},
        {"a&#x1F600;b", "a\\u-10179?\\u-8704?b"},
        {"</title>sichtbar", "sichtbar"},
        {"</script><p>sichtbar</p>", "sichtbar"},
        {"</head><title>weg</title>sichtbar", "sichtbar"},
    };
    // Each case must keep its part in the output. The 'weg' check matters only for the last case,
    // where a stray </head> must not stop a later <title> from hiding its text. U+1F600 comes out
    // as the UTF-16 pair D83D DE00 in signed 16-bit form: 0xD83D − 65536 = −10179 and 0xDE00 −
    // 65536 = −8704.
    for (const auto& c : cases) {
        const std::string rtf = HtmlToRtf(c.html);
        EXPECT_NE(rtf.find(c.part), std::string::npos) << c.html << " -> " << rtf;
        EXPECT_EQ(rtf.find("weg"), std::string::npos) << c.html << " -> " << rtf;
    }
}
