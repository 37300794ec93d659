// Holds our ABI declarations to the x86_64 reference table: every struct's
// size and alignment and every field's offset, size and alignment, as both the
// C and the C++ compiler lay them out. The table is read at run time so that a
// struct or field it names but the registry lacks fails the test instead of
// being skipped.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "clap_abi/layout_registry.h"

namespace {

struct TableRow {
  std::string type;
  std::string field;  // "-" for the struct itself
  size_t offset = 0;
  size_t size = 0;
  size_t alignment = 0;
  int line = 0;
};

size_t parse_count(const std::string& text) {
  return text == "-" ? 0 : static_cast<size_t>(std::stoul(text));
}

std::vector<TableRow> read_table() {
  std::ifstream in(CLAP_ABI_LAYOUT_TSV);
  EXPECT_TRUE(in) << "cannot open " << CLAP_ABI_LAYOUT_TSV;
  std::vector<TableRow> rows;
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "struct\tfield\toffset\tsize\talignment");
  for (int number = 2; std::getline(in, line); ++number) {
    if (line.empty()) continue;
    std::istringstream cells(line);
    TableRow row;
    std::string offset, size, alignment;
    std::getline(cells, row.type, '\t');
    std::getline(cells, row.field, '\t');
    std::getline(cells, offset, '\t');
    std::getline(cells, size, '\t');
    std::getline(cells, alignment, '\t');
    row.offset = parse_count(offset);
    row.size = parse_count(size);
    row.alignment = parse_count(alignment);
    row.line = number;
    rows.push_back(row);
  }
  return rows;
}

struct Registry {
  const char* compiler;
  const AbiLayoutEntry* (*get)(size_t*);
};

class ClapAbiLayout : public testing::TestWithParam<Registry> {};

TEST_P(ClapAbiLayout, EveryTableEntryMatchesTheCompiledLayout) {
  size_t count = 0;
  const AbiLayoutEntry* entries = GetParam().get(&count);
  std::map<std::pair<std::string, std::string>, const AbiLayoutEntry*> compiled;
  for (size_t i = 0; i < count; ++i) compiled[{entries[i].type, entries[i].field}] = &entries[i];

  const std::vector<TableRow> table = read_table();
  ASSERT_GT(table.size(), 50u) << "the reference table looks truncated";

  std::set<std::pair<std::string, std::string>> seen;
  for (const TableRow& row : table) {
    SCOPED_TRACE("table line " + std::to_string(row.line) + ": " + row.type + "." + row.field);
    const auto key = std::make_pair(row.type, row.field);
    EXPECT_TRUE(seen.insert(key).second) << "listed twice in the table";
    const auto found = compiled.find(key);
    if (found == compiled.end()) {
      ADD_FAILURE() << "not checked: missing from layout_list.h";
      continue;
    }
    const AbiLayoutEntry& e = *found->second;
    if (row.field != "-") {
      EXPECT_EQ(e.offset, row.offset) << "offset";
    }
    EXPECT_EQ(e.size, row.size) << "size";
    EXPECT_EQ(e.alignment, row.alignment) << "alignment";
  }

  // The other direction: a registry entry without a row would be a check
  // against nothing (a field the reference does not have).
  for (const auto& [key, entry] : compiled)
    EXPECT_TRUE(seen.count(key)) << key.first << "." << key.second << " is not in the table";
}

INSTANTIATE_TEST_SUITE_P(Compilers, ClapAbiLayout,
                         testing::Values(Registry{"c", abi_layout_c},
                                         Registry{"cxx", abi_layout_cxx}),
                         [](const testing::TestParamInfo<Registry>& info) {
                           return std::string(info.param.compiler);
                         });

}  // namespace
