#include "terminal/output_processing.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(StripAnsi, RemovesEscapeSequencesFromOneRead)
{
    struct Case {
        std::string in;
        std::string out;
    };
    std::vector<Case> cases {
        {"\x1b[31mred\x1b[0m", "red"},
        {"a\x1b]0;title\x07"
         "b",
            "ab"},
        {"a\x1b]0;title\x1b\\b", "ab"},
        {"a\x1b"
         "7b",
            "ab"},                    // ESC and the byte after it vanish...
        {"a\x1b(Bb", "aBb"},          // ...and only that byte: a charset's third byte stays
        {"a\x1b[?25l\x1b[2Jb", "ab"}, // private CSI parameters
        {"a\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\", "alink"},
        {"plain \xe2\x9c\x93 text", "plain \xe2\x9c\x93 text"},
        {"a\x1b]title\x1b"
         "xstill\x07"
         "b",
            "ab"}, // ESC inside OSC not followed by \ stays in OSC
    };
    for (auto const& c : cases)
        EXPECT_EQ(strip_ansi(c.in), c.out) << c.in;
}

TEST(StripAnsi, CarriesASequenceCutOffAtTheEndOfARead)
{
    AnsiStripper stripper;
    EXPECT_EQ(stripper.strip("before\x1b[3"), "before");
    EXPECT_EQ(stripper.carried(), 3u);
    EXPECT_EQ(stripper.strip("1mafter"), "after");
    EXPECT_EQ(stripper.strip("x\x1b"), "x");
    EXPECT_EQ(stripper.strip("]0;t"), "");
    EXPECT_EQ(stripper.strip("itle\x07y"), "y");
    EXPECT_EQ(stripper.carried(), 0u);
}

TEST(StripAnsi, AnyCutBetweenTwoReadsGivesTheTextOfOneRead)
{
    struct Case {
        std::string text;
        std::string stripped;
    };
    std::vector<Case> cases {
        {"plain text without escapes, long enough to be copied in runs",
            "plain text without escapes, long enough to be copied in runs"},
        {"\x1b[1;32mgreen\x1b[0m and \x1b]0;a title\x07"
         "after \x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\ end",
            "green and after link end"}, // a title ended by BEL, a link's address ended by ST
        {"a\x1b"
         "7b\x1b(Bc\x1b[?25l\x1b[2J\xe2\x9c\x93 done\x1b",
            "abBc\xe2\x9c\x93 done"},
        {"\x1b]title\x1b"
         "xstill\x07"
         "b\x1b\x1b[31mr",
            "b[31mr"},
    };
    for (auto const& [text, stripped] : cases) {
        auto whole = strip_ansi(text);
        EXPECT_EQ(whole, stripped) << text;
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            AnsiStripper stripper;
            auto first = stripper.strip(text.substr(0, cut));
            EXPECT_EQ(first + stripper.strip(text.substr(cut)), whole) << text << " cut at " << cut;
        }
    }
}

TEST(StripAnsi, DropsAnUnfinishedSequenceLongerThanTheCap)
{
    AnsiStripper stripper;
    EXPECT_EQ(stripper.strip("a\x1b]52;c;" + std::string(3000, 'Q')), "a");
    EXPECT_GT(stripper.carried(), 0u);
    // Past 4 KiB the sequence is given up; the text after it is seen again.
    EXPECT_EQ(stripper.strip(std::string(3000, 'Q')), "");
    EXPECT_EQ(stripper.carried(), 0u);
    EXPECT_EQ(stripper.strip("Yes, I trust this folder"), "Yes, I trust this folder");
}

TEST(Utf8Assembler, HoldsOnlyTheIncompleteTail)
{
    struct Case {
        std::vector<std::string> reads;
        std::vector<std::string> chunks;
    };
    std::string smile = "\xF0\x9F\x98\x80";
    std::vector<Case> cases {
        {{"ab", "cd"}, {"ab", "cd"}},
        {{"x" + smile.substr(0, 2), smile.substr(2) + "y"}, {"x", smile + "y"}},
        {{smile.substr(0, 1), smile.substr(1, 1), smile.substr(2)}, {"", "", smile}},
        {{"\xE2\x9C", "\x93"}, {"", "\xE2\x9C\x93"}},
        {{"bad\xFF", "z"}, {"bad\xFF", "z"}}, // not a lead byte: passed on
        {{"bad\x80\x80\x80", "z"}, {"bad\x80\x80\x80", "z"}},
    };
    for (auto const& c : cases) {
        Utf8Assembler assembler;
        std::vector<std::string> chunks;
        for (auto const& read : c.reads)
            chunks.push_back(assembler.take(read));
        EXPECT_EQ(chunks, c.chunks);
        EXPECT_EQ(assembler.flush(), "");
    }
    Utf8Assembler cut_off;
    EXPECT_EQ(cut_off.take("end\xE2\x9C"), "end");
    EXPECT_EQ(cut_off.flush(), "\xE2\x9C") << "the end of output hands back what was held";
}

TEST(TrustPromptDetector, AnswersOnceAlsoWhenThePhraseIsSplit)
{
    TrustPromptDetector detector;
    EXPECT_FALSE(detector.feed("Do you trust this folder?\n > 1. Yes, I tru"));
    EXPECT_TRUE(detector.feed("st this folder\n   2. No"));
    EXPECT_FALSE(detector.feed("Yes, I trust this folder"));
    EXPECT_TRUE(detector.answered());
}

TEST(TrustPromptDetector, FindsThePhraseInAndAcrossLongTexts)
{
    std::string filler(3000, '.');
    struct Case {
        std::vector<std::string> texts;
        std::vector<bool> answers;
    };
    std::vector<Case> cases {
        {{filler + "Yes, I trust this folder" + filler}, {true}},
        {{"Yes, I tr", "ust this folder" + filler}, {false, true}},
        {{filler + "Yes, I trust", " this folder"}, {false, true}},
        {{filler + "Yes, I trust", filler + " this folder"}, {false, false}},
        {{filler + "Yes, I trust", " this folder" + filler, "Yes, I trust this folder"}, {false, true, false}},
    };
    for (auto const& c : cases) {
        TrustPromptDetector detector;
        std::vector<bool> answers;
        for (auto const& text : c.texts)
            answers.push_back(detector.feed(text));
        EXPECT_EQ(answers, c.answers) << c.texts.front().substr(0, 40);
    }
}

TEST(TrustPromptDetector, FindsThePhraseAfterTheWindowWasCut)
{
    TrustPromptDetector detector;
    EXPECT_FALSE(detector.feed(std::string(600, '.') + "Yes, I"));
    EXPECT_TRUE(detector.feed(" trust this folder"));
    TrustPromptDetector wide;
    // Cutting at a character boundary keeps the window valid UTF-8.
    std::string checks;
    for (int i = 0; i < 200; ++i)
        checks += "\xe2\x9c\x93";
    EXPECT_FALSE(wide.feed(checks));
    EXPECT_FALSE(wide.feed("yes, i trust this folder"));
}

}
}
