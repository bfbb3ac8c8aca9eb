// The run's own printf (output.h), on the tests' platform: what each
// conversion prints, and the systems' words in braces.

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
  char text[200];
  formatinto(text, sizeof text, "%d %d %ld %ld|%04X %04X %04X|%%|%s|", 0, -17, 123456789L,
             LONG_MIN, 0x41u, 0xfffeu, 0x1f600u, "name");
  EXPECT_EQ(std::string(text),
            "0 -17 123456789 " + std::to_string(LONG_MIN) + "|0041 FFFE 1F600|%|name|");
}

TEST_F(Output, PrintsAStringWholeAndCutsOnlyAtTheBuffersEnd) {
  const std::string longname(300, 'x');
  show("Could not find %s.\n", longname.c_str());
  EXPECT_EQ(fake::output, "Could not find " + longname + ".\n");
  char text[20];
  formatinto(text, sizeof text, "%s and %d more", longname.c_str(), 5);
  EXPECT_EQ(std::string(text), std::string(19, 'x'));
  fake::output.clear();
  const std::string longformat(150, 'y');
  show(longformat.c_str());
  EXPECT_EQ(fake::output, longformat) << "a format longer than a piece";
}

TEST_F(Output, PutsInTheWordsOfTheSystemsOptions) {
  const char format[] = "{tarvix|TARVIX} %d: {rm|DEL} %s, {add -c %ld|add /C:%ld}.";
  char text[100];
  formatinto(text, sizeof text, format, 1, "TARVIX.JNL", 850L);
  EXPECT_EQ(std::string(text), "tarvix 1: rm TARVIX.JNL, add -c 850.");
  fake::slashoptions = true;
  formatinto(text, sizeof text, format, 1, "TARVIX.JNL", 850L);
  EXPECT_EQ(std::string(text), "TARVIX 1: DEL TARVIX.JNL, add /C:850.");
  // Only the word printed takes its arguments.
  const char unixonly[] = "Restore {it, or cut it to %ld bytes: truncate -s %ld %s|AMIICONS.TBL}.";
  formatinto(text, sizeof text, unixonly, 8L, 8L, "amiicons.tbl");
  EXPECT_EQ(std::string(text), "Restore AMIICONS.TBL.");
  fake::slashoptions = false;
  formatinto(text, sizeof text, unixonly, 8L, 8L, "amiicons.tbl");
  EXPECT_EQ(std::string(text), "Restore it, or cut it to 8 bytes: truncate -s 8 amiicons.tbl.");
  // Outside braces a bar and a closing brace are text.
  formatinto(text, sizeof text, "TARVIX -l | MORE }");
  EXPECT_EQ(std::string(text), "TARVIX -l | MORE }");
}

}  // namespace
