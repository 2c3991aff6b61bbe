/*
** sgml_test.cpp
** Menu description files and the character references of written files.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit.h"
#include "reports.h"
#include "err.h"
#include "sgml.h"

namespace {

// These tests write small menu description files into a sandbox directory, read them into a script
// with SGMread, rewind it and walk its records with SGMnext, checking the array of value words
// each step fills in. Every MenuFiles test gets a fresh script from SetUp, and the walks in a test
// share its one cursor, so a walk from the start needs SGMrewind first. The rest of the code needs
// no script: it encodes text as character references for attributes or content, then decodes it
// again to check limits and malformed input.
class MenuFiles : public kit::SandboxTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, since the tests write their files through its directory. A
    // failed assertion in SetUp keeps the test body from running with a null script.
    kit::SandboxTest::SetUp();
    script = SGMnew();
    ASSERT_NE(script, nullptr);
  }
  void TearDown() override { SGMdestroy(script); }
  // Fit only for value words that hold text. A mnemonic or genre word is a plain number, and
  // reading it as a pointer would go to a wild address. A null word becomes "(null)", because a
  // std::string cannot be built from a null pointer.
  std::string str(intptr_t v) { return v ? reinterpret_cast<const char *>(v) : "(null)"; }
  SgmlScript *script = nullptr;
};

TEST_F(MenuFiles, RecordsCarryTheirValueWordsInOrder) {
  std::string path = tmp.write("edit.rc",
                               "<!-- the editor's menus -->\n"
                               "<MENU label=\"File\" mnemonic=\"File\" command=\"file\">\n"
                               "<item parent=file label='Open...' command=open accel=\"Ctrl+O\" "
                               "bitmap=open.xbm mnemonic=O>\n"
                               "<ITEM parent=file genre=SEPARATOR>\n"
                               "<Item parent=file label=Wrap genre=nonexclusive mnemonic=\"\">\n"
                               "<ITEM parent=file label=Odd genre=sideways>\n"
                               "<OPTION name=helpMenu value=\"Help\">\n");
  ASSERT_EQ(SGMread(script, path.c_str()), 0);
  SGMrewind(script);
  int kind;
  // One array serves the whole walk: each SGMnext overwrites it, so a record's values have to be
  // checked before the next step.
  intptr_t v[SGM_VALUES];
  // The kinds are or-ed into a mask, and records of other kinds are passed over. kind tells which
  // of the wanted ones was found.
  ASSERT_EQ(SGMnext(script, SGM_MENU | SGM_ITEM, &kind, v), 1);
  EXPECT_EQ(kind, SGM_MENU);
  EXPECT_EQ(str(v[SGM_COMMAND]), "file");
  EXPECT_EQ(str(v[SGM_LABEL]), "File");
  EXPECT_EQ(v[SGM_PARENT], 0);  // empty values are null
  EXPECT_EQ(v[SGM_MNEMONIC], 'F');  // a whole word gives its first letter
  EXPECT_EQ(v[SGM_GENRE], SGM_GENRE_ITEM);

  ASSERT_EQ(SGMnext(script, SGM_MENU | SGM_ITEM, &kind, v), 1);
  EXPECT_EQ(kind, SGM_ITEM);
  EXPECT_EQ(str(v[SGM_COMMAND]), "open");
  EXPECT_EQ(str(v[SGM_PARENT]), "file");
  EXPECT_EQ(str(v[SGM_LABEL]), "Open...");
  EXPECT_EQ(str(v[SGM_BITMAP]), "open.xbm");
  EXPECT_EQ(str(v[SGM_ACCEL]), "Ctrl+O");
  EXPECT_EQ(v[SGM_MNEMONIC], 'O');

  ASSERT_EQ(SGMnext(script, SGM_MENU | SGM_ITEM, &kind, v), 1);
  EXPECT_EQ(v[SGM_GENRE], SGM_GENRE_SEPARATOR);
  ASSERT_EQ(SGMnext(script, SGM_MENU | SGM_ITEM, &kind, v), 1);
  EXPECT_EQ(v[SGM_GENRE], SGM_GENRE_NONEXCLUSIVE);
  EXPECT_EQ(v[SGM_MNEMONIC], 0);
  ASSERT_EQ(SGMnext(script, SGM_MENU | SGM_ITEM, &kind, v), 1);
  EXPECT_EQ(v[SGM_GENRE], SGM_GENRE_ITEM);  // an unknown genre is an ordinary entry
  // The OPTION record is still ahead, but the mask leaves it out, so the walk ends with 0 here.
  EXPECT_EQ(SGMnext(script, SGM_MENU | SGM_ITEM, &kind, v), 0);

  // The first walk used the cursor up. From the start again, the option mask steps over the five
  // menu and item records.
  SGMrewind(script);
  ASSERT_EQ(SGMnext(script, SGM_OPTION, &kind, v), 1);
  EXPECT_EQ(kind, SGM_OPTION);
  EXPECT_EQ(str(v[SGM_OPTION_NAME]), "helpMenu");
  EXPECT_EQ(str(v[SGM_OPTION_VALUE]), "Help");
  EXPECT_EQ(SGMnext(script, SGM_OPTION, &kind, v), 0);
}

TEST_F(MenuFiles, GenreWordsIgnoreCase) {
  // The order matters: a word's index is the number its genre is expected to have, from 0 for item
  // to 5 for nonexclusive.
  const char *words[] = {"item", "separator", "radio", "default", "exclusive", "nonexclusive"};
  std::string text;
  for (const char *w : words) {
    std::string upper(w);
    // toupper is undefined for negative values, which a plain char may hold, hence the detour
    // through unsigned char.
    for (char &c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    text += std::string("<ITEM genre=") + w + "><ITEM genre=\"" + upper + "\">\n";
  }
  ASSERT_EQ(SGMread(script, tmp.write("g.rc", text).c_str()), 0);
  SGMrewind(script);
  intptr_t v[SGM_VALUES];
  for (int g = 0; g < 6; g++)
    for (int twice = 0; twice < 2; twice++) {
      // A walk that asks for one kind may pass null for the kind. Each word was written twice, in
      // lower and then upper case, so g = 2 covers the fifth and sixth records, radio and RADIO.
      ASSERT_EQ(SGMnext(script, SGM_ITEM, nullptr, v), 1);
      EXPECT_EQ(v[SGM_GENRE], g) << words[g];
    }
}

TEST_F(MenuFiles, TwoFilesKeepFileOrder) {
  ASSERT_EQ(SGMread(script, tmp.write("a.rc", "<ITEM label=a1><ITEM label=a2>").c_str()), 0);
  ASSERT_EQ(SGMread(script, tmp.write("b.rc", "<ITEM label=b1>").c_str()), 0);
  SGMrewind(script);
  std::vector<std::string> labels;
  intptr_t v[SGM_VALUES];
  while (SGMnext(script, SGM_ITEM, nullptr, v)) labels.push_back(str(v[SGM_LABEL]));
  EXPECT_EQ(labels, (std::vector<std::string>{"a1", "a2", "b1"}));
}

// The menu builder may walk a description before reading the next file into
// it: the new records still go after every record already read.
TEST_F(MenuFiles, AFileReadAfterAWalkGoesAtTheEnd) {
  intptr_t v[SGM_VALUES];
  // Rewinds by itself and leaves the cursor past the last record, a position the read of c.rc
  // further down depends on.
  auto labels = [&] {
    SGMrewind(script);
    std::vector<std::string> out;
    while (SGMnext(script, SGM_ITEM, nullptr, v)) out.push_back(str(v[SGM_LABEL]));
    return out;
  };
  ASSERT_EQ(
      SGMread(script, tmp.write("a.rc", "<ITEM label=a1><ITEM label=a2><ITEM label=a3>").c_str()),
      0);
  SGMrewind(script);
  // The cursor now stands at a1. If the next read inserted at the cursor instead of the end, b1
  // would turn up before a2.
  ASSERT_EQ(SGMnext(script, SGM_ITEM, nullptr, v), 1);  // the cursor stands inside
  ASSERT_EQ(SGMread(script, tmp.write("b.rc", "<ITEM label=b1>").c_str()), 0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"a1", "a2", "a3", "b1"}));
  // labels() walked to the end: the cursor stands past the last record.
  ASSERT_EQ(SGMread(script, tmp.write("c.rc", "<ITEM label=c1>").c_str()), 0);
  EXPECT_EQ(labels(), (std::vector<std::string>{"a1", "a2", "a3", "b1", "c1"}));
}

// Every value is read up to 63 characters.
TEST_F(MenuFiles, ValuesAreCutAt63Characters) {
  // The lengths straddle the limit: 63 fits whole, 64 loses one character and 100 loses 37.
  const std::string label(63, 'L'), command(64, 'c'), value(100, 'v');
  ASSERT_EQ(SGMread(script, tmp.write("long.rc", "<ITEM label=\"" + label + "\" command=\"" +
                                                     command + "\">\n<OPTION name=n value=\"" +
                                                     value + "\">\n")
                                .c_str()),
            0);
  SGMrewind(script);
  intptr_t v[SGM_VALUES];
  ASSERT_EQ(SGMnext(script, SGM_ITEM, nullptr, v), 1);
  EXPECT_EQ(str(v[SGM_LABEL]), label);
  EXPECT_EQ(str(v[SGM_COMMAND]), command.substr(0, 63));
  ASSERT_EQ(SGMnext(script, SGM_OPTION, nullptr, v), 1);
  EXPECT_EQ(str(v[SGM_OPTION_VALUE]), value.substr(0, 63));
}

TEST_F(MenuFiles, OtherElementsAreReportedWithTheirLineAndSkipped) {
  std::string errors = kit::sourceDataDir() + "/config/C/errors.txt";
  ASSERT_EQ(ERRsetErrorFile(errors.c_str()), 0);
  // Has to be in place before the read, so that it catches the report made during it.
  kit::ReportLog log;
  std::string path = tmp.write("bad.rc", "<ITEM label=one>\n\n<ITEMS label=two>\n<ITEM label=three>\n");
  ASSERT_EQ(SGMread(script, path.c_str()), 0);
  ASSERT_EQ(log.numbers(), std::vector<int>{4170});
  EXPECT_NE(log.reports[0].text.find(path + ", line 3"), std::string::npos) << log.reports[0].text;
  SGMrewind(script);
  std::vector<std::string> labels;
  intptr_t v[SGM_VALUES];
  while (SGMnext(script, SGM_ITEM, nullptr, v)) labels.push_back(str(v[SGM_LABEL]));
  EXPECT_EQ(labels, (std::vector<std::string>{"one", "three"}));
}

TEST_F(MenuFiles, AnUnreadableFileFails) {
  EXPECT_EQ(SGMread(script, tmp.file("missing.rc").c_str()), -1);
  // The file is readable this time, so the -1 comes from the null script.
  EXPECT_EQ(SGMread(nullptr, tmp.write("x.rc", "<ITEM>").c_str()), -1);
}

// A quote of 0 selects the encoding for element content; otherwise it is the character that will
// enclose the attribute value.
struct RefCase {
  const char *value;
  char quote;
  const char *written;
};

class References : public ::testing::TestWithParam<RefCase> {};

TEST_P(References, EncodeOnlyWhatWouldBreakAndDecodeBack) {
  const RefCase &c = GetParam();
  std::string written = c.quote ? SGFencodeAttr(c.value, c.quote) : SGFencodeContent(c.value);
  EXPECT_EQ(written, c.written);
  char back[256];
  SGFdecodeReferences(written.c_str(), back, sizeof back);
  // Only attribute cases are compared after decoding; for content the written form alone is
  // checked.
  if (c.quote) {
    EXPECT_STREQ(back, c.value);
  }
}

// An ampersand is encoded only where it could start a reference: in "AT&T & co" the first one
// precedes a letter and changes, the second precedes a blank and stays. A quote is encoded only
// when it is the enclosing one, and in content "<" is encoded while ">" stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, References,
    ::testing::Values(RefCase{"plain text", '"', "plain text"},
                      RefCase{"a \"b\" c", '"', "a &#34;b&#34; c"},
                      RefCase{"it's", '"', "it's"}, RefCase{"it's", '\'', "it&#39;s"},
                      RefCase{"AT&T & co", '"', "AT&#38;T & co"},
                      RefCase{"&#34; literally", '"', "&#38;#34; literally"},
                      RefCase{"a < b & c", 0, "a &#60; b & c"},
                      RefCase{"<b>&amp;</b>", 0, "&#60;b>&#38;amp;&#60;/b>"}));

TEST(ReferencesDecode, LeavesOtherTextAndBoundsTheOutput) {
  char out[8];
  // None of the four is a valid reference: 0 and 999 are out of range, x is no number, and the
  // last lacks its semicolon. One of the 8 bytes goes to the terminating null.
  SGFdecodeReferences("&#0; &#999; &x; &#65", out, sizeof out);
  EXPECT_STREQ(out, "&#0; &#");  // cut to 7 characters, nothing decoded
  char big[64];
  SGFdecodeReferences("&#65;&#66;&#67", big, sizeof big);
  EXPECT_STREQ(big, "AB&#67");
  // Only 1 to 255 name a byte; a number too large for one stays as written.
  SGFdecodeReferences("&#256;|&#00066;|&#99999999999999999999999;", big, sizeof big);
  // Leading zeros do no harm: 00066 is 66, the letter B. The row of nines is more than 64 bits can
  // hold, so a sum that wrapped round could pass for a valid byte if the decoder did not guard
  // against it.
  EXPECT_STREQ(big, "&#256;|B|&#99999999999999999999999;");
}

}  // namespace
