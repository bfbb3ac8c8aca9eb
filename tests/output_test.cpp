// The run's own printf (output.h), on the tests' platform, which keeps
// what is printed: what each conversion prints, the systems' words in
// braces, and values taken from an array.

#include "output.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "fakeplatform.h"

namespace {

class Output : public testing::Test {
 protected:
  void SetUp() override { fake::reset(); }
  void TearDown() override { fake::reset(); }
};

TEST_F(Output, PrintsEachConversionAsPrintfWould) {
  show("%d %d %ld %ld|%04X %04X %04X|%%|%s|", 0, -17, 123456789L, LONG_MIN, 0x41u, 0xfffeu,
       0x1f600u, "name");
  EXPECT_EQ(fake::output,
            "0 -17 123456789 " + std::to_string(LONG_MIN) + "|0041 FFFE 1F600|%|name|");
}

TEST_F(Output, PrintsAStringAndAFormatWholeWhateverTheirLength) {
  const std::string longname(300, 'x');
  show("Could not find %s.\n", longname.c_str());
  EXPECT_EQ(fake::output, "Could not find " + longname + ".\n");
  fake::output.clear();
  const std::string longformat(150, 'y');
  print(longformat.c_str());
  EXPECT_EQ(fake::output, longformat) << "a format longer than a piece";
}

TEST_F(Output, PutsInTheWordsOfTheSystemsOptions) {
  const char format[] = "{tarvix|TARVIX} %d: {rm|DEL} %s, {add -c %ld|add /C:%ld}.";
  show(format, 1, "TARVIX.JNL", 850L);
  EXPECT_EQ(fake::output, "tarvix 1: rm TARVIX.JNL, add -c 850.");
  fake::output.clear();
  fake::slashoptions = true;
  show(format, 1, "TARVIX.JNL", 850L);
  EXPECT_EQ(fake::output, "TARVIX 1: DEL TARVIX.JNL, add /C:850.");
  // Only the word printed takes its arguments.
  const char unixonly[] = "Restore {it, or cut it to %ld bytes: truncate -s %ld %s|AMIICONS.TBL}.";
  fake::output.clear();
  show(unixonly, 8L, 8L, "amiicons.tbl");
  EXPECT_EQ(fake::output, "Restore AMIICONS.TBL.");
  fake::slashoptions = false;
  fake::output.clear();
  show(unixonly, 8L, 8L, "amiicons.tbl");
  EXPECT_EQ(fake::output, "Restore it, or cut it to 8 bytes: truncate -s 8 amiicons.tbl.");
  // Outside braces a bar and a closing brace are text.
  fake::output.clear();
  show("TARVIX -l | MORE }");
  EXPECT_EQ(fake::output, "TARVIX -l | MORE }");
}

TEST_F(Output, TakesValuesInTurnOrByTheirPlace) {
  const formatvalue values[] = {{5, nullptr}, {3, nullptr}, {0, "AMIICONS.TBL"}, {0x2013, nullptr}};
  printvalues("%ld then %d, %s, U+%04X", values);
  EXPECT_EQ(fake::output, "5 then 3, AMIICONS.TBL, U+2013");
  fake::output.clear();
  printvalues("%2$ld lines from line %1$ld; %3$s {-c|/C:}%4$d", values);
  EXPECT_EQ(fake::output, "3 lines from line 5; AMIICONS.TBL -c8211");
}

TEST_F(Output, PutsInTheWordsForOneOrForMore) {
  const formatvalue values[] = {{2, "2 and 5"}, {850, nullptr}};
  const char format[] = "line[|s] %s [is|are] not UTF-8;[ |\n]add {-c |/C:}%2$ld ]|";
  printvalues(format, values);
  EXPECT_EQ(fake::output, "line 2 and 5 is not UTF-8; add -c 850 ]|");
  fake::output.clear();
  printvalues(format, values, true);
  EXPECT_EQ(fake::output, "lines 2 and 5 are not UTF-8;\nadd -c 850 ]|");
  // Beside the systems' words, which stay the system's.
  fake::slashoptions = true;
  fake::output.clear();
  printvalues(format, values, true);
  EXPECT_EQ(fake::output, "lines 2 and 5 are not UTF-8;\nadd /C:850 ]|");
  // Every other print takes the words for one.
  fake::output.clear();
  show("[an icon|icons] [%d|%d more]", 1, 2);
  EXPECT_EQ(fake::output, "an icon 1");
}

}  // namespace
