// SPDX-License-Identifier: MIT
// bmphost's words for the result codes (tools/bmphost/messages.cpp) against
// the table of docs/host-protocol.md that shows them: one row for every
// code bmp.h names, with its number, its name and, word for word, what
// bmphost says.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "bmp.h"
#include "messages.h"
#include "support/temp_files.h"

namespace {

struct DocRow {
    std::string name;
    std::string words;
};

std::string trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(' ');
    // Without this, substr() would throw for a cell of spaces only.
    if (first == std::string::npos) return std::string();
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The rows of the table under "## The result codes", by code.
std::map<int32_t, DocRow> documentedCodes(std::string& why)
{
    const std::vector<uint8_t> bytes = readFile(std::string(BMP_SOURCE_DIR) + "/docs/host-protocol.md");
    const std::string page(bytes.begin(), bytes.end());
    std::map<int32_t, DocRow> rows;
    const size_t section = page.find("\n## The result codes\n");
    if (section == std::string::npos) {
        why = "docs/host-protocol.md has no section \"The result codes\"";
        return rows;
    }
    size_t at = page.find("\n| code | name | what `bmphost` says |\n", section);
    if (at == std::string::npos) {
        why = "the section has no table of code, name and what bmphost says";
        return rows;
    }
    // Here at is on the line end before the heading row, so the search starts one further on.
    at = page.find('\n', at + 1) + 1;  // the heading's line
    at = page.find('\n', at) + 1;      // the rule under it
    while (at < page.size() && page[at] == '|') {
        const size_t end = page.find('\n', at);
        const std::string line = page.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::vector<std::string> cells;
        // Starts after the opening bar, and each later bar closes a cell: "| -128 |
        // `ERR_CANCELLED` | the operation was cancelled |" gives three.
        size_t from = 1;
        for (size_t bar = line.find('|', from); bar != std::string::npos; bar = line.find('|', from)) {
            cells.push_back(trimmed(line.substr(from, bar - from)));
            from = bar + 1;
        }
        if (cells.size() != 3) {
            why = "a row that is not code, name and words: " + line;
            return rows;
        }
        std::string name = cells[1];
        if (name.size() > 2 && name.front() == '`' && name.back() == '`') name = name.substr(1, name.size() - 2);
        // A code listed twice keeps its last row; a first cell that does not begin with a number
        // makes stol() throw.
        rows[int32_t(std::stol(cells[0]))] = DocRow{name, cells[2]};
        // Without this the next start would wrap to 0, the top of the page.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return rows;
}

TEST(BmphostMessages, TheProtocolPageShowsWhatBmphostSaysOfEveryCode)
{
    std::string why;
    const std::map<int32_t, DocRow> rows = documentedCodes(why);
    ASSERT_FALSE(rows.empty()) << why;
    // Every code bmp.h names (they all lie in 0..-1000), and no other.
    size_t named = 0;
    for (int32_t code = 0; code >= -1000; --code) {
        const char* name = bmpResultName(code);
        if (!name) continue;
        ++named;
        SCOPED_TRACE(name);
        const auto row = rows.find(code);
        // Ends the test on a missing row, since the lines below read through the iterator.
        ASSERT_NE(row, rows.end()) << "the page's table has no row for " << code;
        EXPECT_EQ(row->second.name, name);
        // Checked by itself, because an empty cell would match empty words.
        EXPECT_FALSE(codeMeaning(code).empty()) << "bmphost has no words for it";
        EXPECT_EQ(row->second.words, codeMeaning(code));
        EXPECT_EQ(codeMessage(code), std::string(name) + " (" + std::to_string(code) + "): " + codeMeaning(code));
    }
    // Each named code has found its own row by now, so a larger count means extra ones.
    EXPECT_EQ(rows.size(), named) << "the table has rows for codes bmp.h does not name";
}

TEST(BmphostMessages, AValueOutsideTheTableIsShownAsItsNumber)
{
    // -2, -502 and -530 are gaps inside the range walked above; a name given to one of them in
    // bmp.h would fail here.
    for (const int32_t code : {1, -2, -502, -530, 32767}) {
        EXPECT_EQ(codeName(code), std::to_string(code));
        EXPECT_EQ(codeMeaning(code), "");
        EXPECT_EQ(codeMessage(code), std::to_string(code) + ": a result the module's table does not list");
    }
}

}  // namespace
