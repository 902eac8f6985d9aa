// The screen model: where printed text lands, line ends and scrolling,
// number texts, colours, control bytes and calls out of range.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture.h"

namespace gourdfray::testing {
namespace {

using PrintTest = ConsoleTest;

// The count must not be negative: it converts to an unsigned size. The parentheses matter too,
// since braces would pick the initializer-list constructor.
std::string bytes(int count, char letter = 'x') { return std::string(count, letter); }

// One call in a case's sequence: withLineEnd picks printLine over printText.
struct Print {
    bool withLineEnd;
    std::string text;
};

// The cursor starts at row, column and the prints run in order from there. An endColumn of 81
// means a pending wrap: column 80 is filled, but the cursor stays on its row until something more
// is printed.
struct PrintCase {
    const char* name;
    int row, column;
    // Must hold at least one print, because the loop takes back() to tell the last one.
    std::vector<Print> prints;
    int textRow, textColumn;  // where the last print's first byte landed
    int endRow, endColumn;    // the cursor afterwards
};

// A text that starts past column 1 and would not fit moves whole to the next row. 16 bytes at
// column 70 would end at 85, so they move; at column 65 they end at exactly 80 and stay. 100 bytes
// from column 2 move to row 6, fill it and put 20 on row 7, which leaves the cursor at 7,21.
TEST_F(PrintTest, WherePrintedTextLands) {
    const PrintCase cases[] = {
        {"80-byte line fills one row", 5, 1, {{true, bytes(80)}}, 5, 1, 6, 1},
        {"80 bytes leave the wrap pending", 5, 1, {{false, bytes(80)}}, 5, 1, 5, 81},
        {"then one letter goes to the next row", 5, 1, {{false, bytes(80)}, {false, "Z"}}, 6, 1, 6, 2},
        {"then an empty text stays pending", 5, 1, {{false, bytes(80)}, {false, ""}}, 5, 1, 5, 81},
        {"16 bytes at column 70 move down", 5, 70, {{false, bytes(16)}}, 6, 1, 6, 17},
        {"16 bytes at column 65 just fit", 5, 65, {{false, bytes(16)}}, 5, 65, 5, 81},
        {"then a letter at the pending wrap", 5, 65, {{false, bytes(16)}, {false, "Z"}}, 6, 1, 6, 2},
        {"a text from column 1 is never moved", 5, 1, {{false, bytes(100)}}, 5, 1, 6, 21},
        {"a long text from column 2 moves first", 5, 2, {{false, bytes(100)}}, 6, 1, 7, 21},
        {"an empty line from the middle", 5, 10, {{true, ""}}, 5, 10, 6, 1},
        {"a line end at the pending wrap replaces it", 5, 71, {{true, bytes(10)}}, 5, 71, 6, 1},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetConsole();
        locate(c.row, c.column);
        for (const Print& p : c.prints) {
            // Compares addresses, not contents, so an earlier print with the same text is not
            // taken for the last. This needs the loop variable to be a reference.
            if (&p == &c.prints.back()) {
                // Mark the last print so we can find where it starts.
                std::string marked = p.text;
                // Replacing a byte keeps the length, so the fit rule decides as it would for the
                // unmarked text. An empty text has no byte to replace.
                if (!marked.empty()) marked[0] = '#';
                p.withLineEnd ? printLine(marked) : printText(marked);
            } else {
                p.withLineEnd ? printLine(p.text) : printText(p.text);
            }
        }
        // An empty last print leaves no mark, so its textRow and textColumn go unchecked.
        if (!c.prints.back().text.empty()) {
            EXPECT_EQ(textAt(c.textRow, c.textColumn, 1), "#");
        }
        EXPECT_EQ(console().cursorRow, c.endRow);
        EXPECT_EQ(console().cursorColumn, c.endColumn);
        EXPECT_EQ(console().scrolls, 0u);
    }
}

// Each line fills its row and leaves the wrap pending, and its line end replaces that wrap. So 22
// lines take 22 rows, not 44, and the cursor ends on 1 + 22 = 23.
TEST_F(PrintTest, TwentyTwoFrameLinesFromRow1EndOnRow23WithoutScrolling) {
    for (int line = 0; line < 22; ++line) printLine(bytes(80, static_cast<char>('a' + line)));
    EXPECT_EQ(console().cursorRow, 23);
    EXPECT_EQ(console().cursorColumn, 1);
    EXPECT_EQ(rowText(1), bytes(80, 'a'));
    EXPECT_EQ(rowText(22), bytes(80, 'v'));
    EXPECT_EQ(display.scrollsSeen, 0);
}

// A frame may show the screen before a scroll only where it stands between
// two whole prints: a scroll that a print makes after some of its bytes have
// landed is part of that print, which is seen whole.
TEST_F(PrintTest, ScrollsAreShownOnlyBetweenWholePrints) {
    struct Case {
        const char* what;
        // Where the cursor stands on row 24. The value 81 asks for a pending wrap, which locate
        // cannot set.
        int column;
        void (*print)();
        // True where the scroll comes before any byte of the print has landed, so the display is
        // offered the screen as it was.
        bool shown;
    };
    // clang-format off
    const Case cases[] = {
        {"a line on row 24, then its line end", 1,  [] { printLine("Bob"); },          false},
        {"a text that wraps as it goes",        1,  [] { printText(bytes(90)); },      false},
        {"a text moved to a new row first",     78, [] { printText("SUGARLIPS! "); },  true},
        {"a line end of its own",               5,  [] { lineEnd(); },                 true},
        {"a wrap left pending, then a text",    81, [] { printText("x"); },            true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetConsole();
        display.scrollsShown.clear();
        for (int row = 1; row <= windowLastRow; ++row) {
            locate(row, 1);
            // A different letter in each row makes a scrolled screen differ from the one before
            // it.
            printText(bytes(3, static_cast<char>('A' + row - 1)));
        }
        locate(24, c.column == 81 ? 80 : c.column);
        // One byte at column 80 fills the row and leaves the wrap pending.
        if (c.column == 81) printText("!");
        const ConsoleState before = snapshotConsole();
        // Cleared again after the setup, so that only scrolls made by the print under test are
        // counted.
        display.scrollsShown.clear();
        c.print();
        EXPECT_EQ(console().scrolls, 1u);
        // Fatal, because the check below indexes the first element.
        ASSERT_EQ(display.scrollsShown.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_TRUE(display.scrollsShown[0].cells == before.cells) << "the screen before the print";
        }
    }
}

struct LineEndCase {
    int row;
    bool scrolls;
};

// Row 25 lies below the scrolling window. A line end on row 24 or 25 scrolls the rows above it and
// leaves the cursor on row 24, while row 25 itself never moves.
TEST_F(PrintTest, LineEndsOnRows23To25AndScrolling) {
    const LineEndCase cases[] = {{23, false}, {24, true}, {25, true}};
    for (const LineEndCase& c : cases) {
        SCOPED_TRACE(c.row);
        resetConsole();
        display.scrollsSeen = 0;
        for (int row = 1; row <= screenRows; ++row) {
            locate(row, 1);
            printText(bytes(3, static_cast<char>('A' + row - 1)));
        }
        // Set after the rows are filled, so the attribute of the new blank row shows that a scroll
        // fills with the current colour: 1 * 16 + 14 = 0x1E.
        setColour(14, 1);
        locate(c.row, 1);
        printLine("Bob");

        EXPECT_EQ(console().cursorRow, 24);
        EXPECT_EQ(console().cursorColumn, 1);
        EXPECT_EQ(console().scrolls, c.scrolls ? 1u : 0u);
        if (!c.scrolls) {
            EXPECT_EQ(textAt(23, 1, 4), "Bob ");
            EXPECT_EQ(textAt(24, 1, 3), "XXX");
            continue;
        }
        EXPECT_EQ(textAt(1, 1, 3), "BBB");  // row 1 is gone
        EXPECT_EQ(textAt(22, 1, 3), "WWW");
        EXPECT_EQ(rowText(24), bytes(80, ' '));
        EXPECT_EQ(attributeAt(24, 1), 0x1E);
        EXPECT_EQ(attributeAt(24, 80), 0x1E);
        // Printed on row 24, the text rides up to row 23 with the scroll. Printed on row 25, it
        // stays there, and row 23 gets the X's from row 24.
        if (c.row == 24) {
            EXPECT_EQ(textAt(23, 1, 4), "Bob ");
            EXPECT_EQ(textAt(25, 1, 4), "YYY ");
        } else {
            EXPECT_EQ(textAt(23, 1, 3), "XXX");
            EXPECT_EQ(textAt(25, 1, 4), "Bob ");
        }
    }
}

TEST_F(PrintTest, TextPrintedOnRow25WrapsIntoTheWindow) {
    locate(25, 75);
    // Columns 75 to 80 hold the six bytes exactly, so the wrap is left pending and the next print
    // makes the scroll.
    printText(bytes(6, 'y'));
    printText("zz");
    EXPECT_EQ(textAt(25, 75, 6), bytes(6, 'y'));
    EXPECT_EQ(textAt(24, 1, 3), "zz ");
    EXPECT_EQ(console().cursorRow, 24);
    EXPECT_EQ(console().scrolls, 1u);
}

// A number prints with a blank or a minus sign in front and a blank behind. The value -32768 is
// included because its magnitude does not fit in 16 bits.
TEST_F(PrintTest, NumberTexts) {
    const std::pair<std::int16_t, const char*> cases[] = {
        {15, " 15 "}, {0, " 0 "}, {-7, "-7 "}, {-32768, "-32768 "}, {32767, " 32767 "},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(numberText(n), text);

    printText("Bob");
    printText(" has");
    printNumber(15);
    EXPECT_EQ(textAt(1, 1, 12), "Bob has 15  ");
    EXPECT_EQ(console().cursorColumn, 12);

    // The fit rule takes the trailing blank into account.
    locate(3, 77);
    printNumber(15);
    EXPECT_EQ(textAt(3, 77, 4), " 15 ");
    // From column 78 the digits would still end on column 80; only the trailing blank would cross
    // the edge, yet the whole text moves.
    locate(4, 78);
    printNumber(15);
    EXPECT_EQ(textAt(5, 1, 4), " 15 ");
}

TEST_F(PrintTest, ColoursMakeTheAttribute) {
    setColour(0, 1);
    // With one argument the background stays as it was, here 1.
    setColour(14);
    printText("y");
    EXPECT_EQ(attributeAt(1, 1), 0x1E);  // yellow on blue
    // Colours from 16 up set the blink bit: 20 is 16 + 4, which gives 0x80 + 4 = 0x84.
    setColour(20, 0);
    printText("r");
    EXPECT_EQ(attributeAt(1, 2), 0x84);  // blinking red
    setColour(31, 9);
    printText("w");
    EXPECT_EQ(attributeAt(1, 3), 0x9F);  // a background of 9 shows as 1
    // The background is stored as given; only the attribute cuts it to three bits.
    EXPECT_EQ(console().background, 9);

    setColour(0, 1);
    clearScreen();
    for (int row : {1, 24, 25})
        for (int column : {1, 80}) {
            EXPECT_EQ(attributeAt(row, column), 0x10);
            EXPECT_EQ(textAt(row, column, 1), " ");
        }
    EXPECT_EQ(console().cursorRow, 1);
    EXPECT_EQ(console().cursorColumn, 1);
}

struct ControlCase {
    const char* name;
    std::string text;
    int endRow, endColumn;
    std::string rowFive;  // the first ten cells of row 5 afterwards
};

TEST_F(PrintTest, ControlBytesActInsteadOfShowing) {
    // Literals are split after some hex escapes because the escape would otherwise swallow a
    // following letter such as b or c. The glyph case passes explicit lengths because its text
    // holds a zero byte.
    const ControlCase cases[] = {
        {"bell", "ab\x07" "c", 5, 6, "..abc....."},
        {"tab to column 9", "a\tb", 5, 10, "..a     b."},
        {"line feed", "ab\ncd", 6, 3, "..ab......"},
        {"carriage return", "ab\rcd", 6, 3, "..ab......"},
        {"home", "a\x0B" "b", 1, 2, "..a......."},
        {"right, left", "a\x1C\x1C" "b\x1D\x1D" "c", 5, 6, "..a.cb...."},
        {"up, down", "a\x1E" "b\x1F\x1F" "c", 6, 6, "..a......."},
        {"other low bytes are glyphs", std::string("\x02\x00\x08\x1B\x7F", 5), 5, 8,
         std::string("..\x02\x00\x08\x1B\x7F...", 10)},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetConsole();
        display.bells = 0;
        locate(5, 1);
        // Dots show which cells an action leaves alone: a tab overwrites the cells it crosses with
        // blanks, while the cursor moves write nothing.
        printText("..........");
        locate(5, 3);
        printText(c.text);
        EXPECT_EQ(textAt(5, 1, 10), c.rowFive);
        EXPECT_EQ(console().cursorRow, c.endRow);
        EXPECT_EQ(console().cursorColumn, c.endColumn);
        EXPECT_EQ(display.bells, c.text.find('\x07') != std::string::npos ? 1 : 0);
    }

    locate(25, 5);
    printText("\x1F");  // down stays below the window
    EXPECT_EQ(console().cursorRow, 25);

    locate(5, 5);
    printText("\x0C");  // clear
    EXPECT_EQ(rowText(5), bytes(80, ' '));
    EXPECT_EQ(console().cursorRow, 1);
}

TEST_F(PrintTest, CallsOutOfRangeAreProgrammingErrors) {
    struct BadCall {
        void (*call)();
        const char* message;
    };
    const BadCall calls[] = {
        {[] { locate(0, 1); }, "locate: row 0"},
        {[] { locate(26, 1); }, "locate: row 26"},
        {[] { locate(1, 0); }, "locate: column 0"},
        {[] { locate(1, 81); }, "locate: column 81"},
        {[] { setColour(-1); }, "setColour: foreground -1"},
        {[] { setColour(32); }, "setColour: foreground 32"},
        {[] { setColour(7, 16); }, "setColour: background 16"},
        {[] { setColour(32, 0); }, "setColour: foreground 32"},
    };
    // The console is not reset between the calls, so the checks after the loop cover what all of
    // them together left behind.
    for (const BadCall& c : calls) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const ProgrammingError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // Nothing was half done.
    EXPECT_EQ(console().foreground, 7);
    EXPECT_EQ(console().background, 0);
    EXPECT_EQ(console().cursorRow, 1);
}

// A presenter copies the model from its own thread while the game prints and
// edits a line; every copy must show whole prints only. (Run it under
// ThreadSanitizer too: it sees any change made outside the lock.)
TEST_F(PrintTest, SnapshotsNeverShowHalfAPrint) {
    installHost({&keys, &time, nullptr, &sound});
    std::atomic<bool> editing = false;
    std::atomic<bool> started = false;
    std::atomic<bool> done = false;
    // Needs no atomic: only the presenter writes it, and the test reads it after join.
    int badRows = 0;
    // Printing fills whole rows with one glyph; the line editor leaves a row
    // of q's followed by blanks.
    const auto wholeRow = [](const ConsoleState& s, int row, bool qsThenBlanks) {
        const std::string text = textAt(s, row, 1, 80);
        if (!qsThenBlanks) return text == bytes(80, text[0]);
        const std::size_t blanks = text.find_first_not_of('q');
        return blanks == std::string::npos || text.find_first_not_of(' ', blanks) == std::string::npos;
    };
    // Nothing before the join may return early, as a fatal assertion would: destroying a thread
    // that is still joinable ends the program.
    std::thread presenter([&] {
        while (!done) {
            // Which phase the copy is of is known only when the phase did not
            // change while it was taken (the screen cleared, then the editing
            // begun, in between the two reads).
            const bool editingBefore = editing;
            const ConsoleState copy = snapshotConsole();
            const bool qsThenBlanks = editing;
            if (qsThenBlanks == editingBefore)
                for (int row = 1; row <= windowLastRow; ++row)
                    if (!wholeRow(copy, row, qsThenBlanks)) ++badRows;
            started = true;
        }
    });
    while (!started) std::this_thread::yield();
    for (int line = 0; line < 20'000; ++line) {
        setColour(roundToInt(randomUnit() * 10 + 5));
        const std::string letters = bytes(80, static_cast<char>('a' + line % 26));
        if (line % 10 == 0) {
            locate(24, 1);
            printLine(letters);  // and the window scrolls
        } else {
            // Rows 1 to 24 in turn. A full row leaves the wrap pending and the next locate drops
            // it, so these prints never scroll.
            locate(1 + line % 24, 1);
            printText(letters);
        }
    }
    clearScreen();
    // Must follow the clear: rows of other letters judged by the editing rule would count as bad.
    editing = true;
    locate(25, 1);
    type(std::string(200, 'q'));
    press(KeyName::Home);
    press(KeyName::Ins);
    type(std::string(50, 'q') + "\n");
    promptLine("");
    // Ends the presenter's loop; without it the join would wait forever.
    done = true;
    presenter.join();
    EXPECT_EQ(badRows, 0);
}

}  // namespace
}  // namespace gourdfray::testing
