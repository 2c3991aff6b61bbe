/*
** annot_test.cpp
** Annotation lists: links, iteration order, the file format, loading and
** saving without ever losing the previous file.
*/
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "annot.h"
#include "kit.h"
#include "reports.h"
#include "sgmlcheck.h"

namespace {

// Each test fills one list through make, saves or loads files in the sandbox directory, and
// compares what comes back with literal text or with a snapshot of the links. The list keeps its
// own cursor, which rewind and seek set and the next calls advance, so the order of those calls
// matters between helper and test. Files travel in both directions: save output is compared byte
// by byte, checked as SGML and read back, while handwritten files exercise the loader's refusals
// and reports. The last tests make a save fail or die and then look at what is left on disk.
class AnnotTest : public kit::SandboxTest {
 protected:
  // Frees the one list the fixture knows about. A test that creates a second list, such as back,
  // has to destroy that one itself.
  void TearDown() override { ANNdestroy(list); }
  // Call this once in a test: a second call would overwrite the pointer while the first list is
  // still allocated. The owner is set here because links added with a null owner take it, and the
  // access mask treats them as the list's own.
  AnnotList *make(const char *book = "manual", int rev = 0) {
    list = ANNnew("notes", book, rev);
    ANNsetOwner(list, "ann");
    return list;
  }
  // The fixed name means that a second save in the same test replaces the first file. A failed
  // save is recorded by EXPECT, so the text is still read and returned for the caller's own
  // checks.
  std::string save(int mask = ANN_MASK_ALL) {
    std::string path = tmp.file("index.cat");
    EXPECT_EQ(ANNsaveFile(list, path.c_str(), mask), 0);
    return kit::readFile(path);
  }
  AnnotList *list = nullptr;
};

// A copy of one link in owned strings, so a snapshot stays valid after the list is changed or
// destroyed.
struct Link {
  long element;
  std::string title, owner;
  int access;
  long time;
  std::string type, targetType, targetValue;
  // The defaulted comparison covers all fields, so a round trip that loses a time or an owner
  // fails as surely as one that loses a title.
  bool operator==(const Link &) const = default;
};

// Uses the list's own cursor and leaves it at the end. A caller that wants to walk afterwards must
// rewind first.
std::vector<Link> allLinks(AnnotList *l) {
  std::vector<Link> out;
  ANNrewind(l);
  long e;
  const char *title, *owner, *type, *tt, *tv;
  int access;
  long time;
  while (ANNnextAny(l, &e, &title, &owner, &access, &time, &type, &tt, &tv))
    out.push_back({e, title, owner, access, time, type, tt, tv});
  return out;
}

TEST_F(AnnotTest, LinksOfAnElementComeNewestFirstAndRemoveByPosition) {
  make();
  ANNaddLink(list, 10, "older", nullptr, 1, 100, "bookmark", "", "");
  ANNaddLink(list, 10, "newer", "bob", 2, 200, "note", "url", "http://x");
  const char *title, *owner;
  int access, count;
  const char *type;
  // Positions count from 1 at the newest link. Null may be passed for values the caller does not
  // want, and the result is 0 when there is no link at that position.
  ASSERT_EQ(ANNgetLink(list, 10, 1, &title, &owner, &access, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_STREQ(title, "newer");
  EXPECT_STREQ(owner, "bob");
  ASSERT_EQ(ANNgetLink(list, 10, 2, &title, &owner, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_STREQ(title, "older");
  EXPECT_STREQ(owner, "ann");  // null owner: the list's
  EXPECT_EQ(ANNgetLink(list, 10, 3, &title, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The expected type and access are those of the newest link, while the count covers both links
  // of the element.
  ASSERT_EQ(ANNlinkSummary(list, 10, &type, &count, &access), 1);
  EXPECT_STREQ(type, "note");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(access, 2);

  // Removal answers 0 on success and 1 when there is nothing at that position, the reverse of the
  // 1 that ANNgetLink gives for a link found.
  EXPECT_EQ(ANNremoveLink(list, 10, 2), 0);  // the older one
  ASSERT_EQ(ANNgetLink(list, 10, 1, &title, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_STREQ(title, "newer");
  // One link is left on element 10, so position 2 no longer exists. Element 11 had no links at
  // all.
  EXPECT_EQ(ANNremoveLink(list, 10, 2), 1);
  EXPECT_EQ(ANNremoveLink(list, 11, 1), 1);
  EXPECT_EQ(ANNremoveLink(list, 10, 1), 0);
  EXPECT_EQ(ANNhasLinks(list, 10), 0);
  EXPECT_EQ(ANNlinkSummary(list, 10, &type, &count, &access), 0);

  // A removed link comes back zeroed: nothing of its old values shows.
  ANNaddLink(list, 7, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
  // The null strings passed to ANNaddLink read back as empty strings, which lets callers use them
  // without a null check.
  ASSERT_EQ(ANNgetLink(list, 7, 1, &title, nullptr, &access, nullptr, &type, nullptr, nullptr), 1);
  EXPECT_STREQ(title, "");
  EXPECT_STREQ(type, "");
  EXPECT_EQ(access, 0);
}

TEST_F(AnnotTest, SeekElementWalksOnlyThatElement) {
  make();
  // 264 AND 248 is 8 and so is 10 AND 248, which puts both elements in chain 1. A walk that
  // followed the chain to its end would also return "far".
  ANNaddLink(list, 264, "far", nullptr, 1, 1, "t", "", "");  // same chain as 10
  ANNaddLink(list, 10, "a", nullptr, 1, 1, "t", "", "");
  ANNaddLink(list, 10, "b", nullptr, 1, 1, "t", "", "");
  ASSERT_EQ(ANNseekElement(list, 10), 1);
  std::vector<std::string> titles;
  const char *title;
  while (ANNnextLink(list, &title, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    titles.push_back(title);
  EXPECT_EQ(titles, (std::vector<std::string>{"b", "a"}));
  // A failed seek must leave nothing to walk. If the cursor kept its earlier place or moved to a
  // neighbour, the next call could hand out a link of another element.
  EXPECT_EQ(ANNseekElement(list, 11), 0);
  EXPECT_EQ(ANNnextLink(list, &title, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// The order of the file is the table's: chains by (element AND 248) >> 3,
// elements ascending within a chain, newest link first.
TEST_F(AnnotTest, SavedFileIsByteExactInTableOrder) {
  // The links are added out of order on purpose. Elements 9, 10 and 264 share chain 1, 17 falls in
  // chain 2, and 300 in chain 5, since 300 AND 248 is 40 and 40 >> 3 is 5. Hence 264 is written
  // before 17 although it is larger.
  make("manual", 3);
  ANNaddLink(list, 300, "Three hundred", nullptr, 1, 30, "bookmark", "", "");
  ANNaddLink(list, 10, "Ten, older", nullptr, 1, 11, "note", "", "");
  ANNaddLink(list, 10, "Ten, newer", nullptr, 2, 12, "hyperlink", "eid", "42");
  ANNaddLink(list, 264, "Far in chain one", nullptr, 1, 26, "bookmark", "", "");
  ANNaddLink(list, 9, "Nine", nullptr, 1, 9, "bookmark", "", "");
  ANNaddLink(list, 17, "Seventeen", nullptr, 1, 17, "bookmark", "", "");
  // Target values stand in single quotes and the other attributes in double quotes, so the
  // escaping differs between them. A LINK carries no owner; the one in the ANNOTLIST header stands
  // for the whole file.
  const std::string expected =
      "<ANNOTLIST name=\"notes\" owner=\"ann\" book=\"manual\" rev=\"3\">\n"
      "<LINK type=\"bookmark\" access=\"1\" time=\"9\" title=\"Nine\" comment=\"\">\n"
      "\t<SOURCE value=\"9\" type=\"eid\" handler=\"zop\">\n"
      "\t<TARGET value='' type='' handler=\"zop\">\n"
      "</LINK>\n"
      "<LINK type=\"hyperlink\" access=\"2\" time=\"12\" title=\"Ten, newer\" comment=\"\">\n"
      "\t<SOURCE value=\"10\" type=\"eid\" handler=\"zop\">\n"
      "\t<TARGET value='42' type='eid' handler=\"zop\">\n"
      "</LINK>\n"
      "<LINK type=\"note\" access=\"1\" time=\"11\" title=\"Ten, older\" comment=\"\">\n"
      "\t<SOURCE value=\"10\" type=\"eid\" handler=\"zop\">\n"
      "\t<TARGET value='' type='' handler=\"zop\">\n"
      "</LINK>\n"
      "<LINK type=\"bookmark\" access=\"1\" time=\"26\" title=\"Far in chain one\" comment=\"\">\n"
      "\t<SOURCE value=\"264\" type=\"eid\" handler=\"zop\">\n"
      "\t<TARGET value='' type='' handler=\"zop\">\n"
      "</LINK>\n"
      "<LINK type=\"bookmark\" access=\"1\" time=\"17\" title=\"Seventeen\" comment=\"\">\n"
      "\t<SOURCE value=\"17\" type=\"eid\" handler=\"zop\">\n"
      "\t<TARGET value='' type='' handler=\"zop\">\n"
      "</LINK>\n"
      "<LINK type=\"bookmark\" access=\"1\" time=\"30\" title=\"Three hundred\" comment=\"\">\n"
      "\t<SOURCE value=\"300\" type=\"eid\" handler=\"zop\">\n"
      "\t<TARGET value='' type='' handler=\"zop\">\n"
      "</LINK>\n"
      "</ANNOTLIST>\n";
  EXPECT_EQ(save(), expected);
  // What the file says is valid SGML for an independent parser.
  EXPECT_EQ(sgmlcheck::annotationErrors(tmp, tmp.file("index.cat")), "");
}

// Access n is admitted by the bit 1 << n, so 8 | 2 lets through access 3 and access 1. The value 4
// is the bit that admits everything.
struct MaskCase {
  int mask;
  std::vector<std::string> titles;  // in file order
};

class AnnotMask : public AnnotTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(AnnotMask, AdmitsOwnLinksByAccessBitAndOthersOnlyWithTheAllBit) {
  make();
  // All six elements lie in chain 0 and are added in ascending order, so the file order equals the
  // order here.
  ANNaddLink(list, 1, "own0", nullptr, 0, 0, "t", "", "");
  ANNaddLink(list, 2, "own1", nullptr, 1, 0, "t", "", "");
  ANNaddLink(list, 3, "own3", nullptr, 3, 0, "t", "", "");
  // Access 1 would match mask 2, but the owner is not "ann", so this link must stay out unless the
  // all bit is set.
  ANNaddLink(list, 4, "other1", "zed", 1, 0, "t", "", "");
  // Neither -3 nor 4000 has a bit in the mask, and shifting by such an amount is undefined in C++.
  // The saver has to rule them out before it shifts.
  ANNaddLink(list, 5, "ownNegative", nullptr, -3, 0, "t", "", "");
  ANNaddLink(list, 6, "ownHuge", nullptr, 4000, 0, "t", "", "");
  std::string text = save(GetParam().mask);
  std::vector<std::string> titles;
  // Moves past the seven characters of the attribute name, equals sign and quote, then takes the
  // text up to the closing quote. This works because the titles here contain no quotes.
  for (size_t at = 0; (at = text.find("title=\"", at)) != std::string::npos;) {
    at += 7;
    titles.push_back(text.substr(at, text.find('"', at) - at));
  }
  EXPECT_EQ(titles, GetParam().titles);
}

// With mask 0 nothing is admitted, yet the save still succeeds and writes a list without links.
INSTANTIATE_TEST_SUITE_P(
    Masks, AnnotMask,
    ::testing::Values(MaskCase{2, {"own1"}}, MaskCase{1, {"own0"}},
                      MaskCase{8 | 2, {"own1", "own3"}}, MaskCase{0, {}},
                      MaskCase{4, {"own0", "own1", "own3", "other1", "ownNegative", "ownHuge"}}));

TEST_F(AnnotTest, SaveRangeAndOffsetShiftSources) {
  make();
  for (long e : {5L, 6L, 7L, 8L}) ANNaddLink(list, e, "x", nullptr, 1, 0, "t", "", "");
  std::string path = tmp.file("part.cat");
  // The range 6 to 7 includes both ends and is applied to the stored element numbers, before the
  // offset of 100 is added. Elements 6 and 7 therefore come out as 106 and 107. The book and
  // revision given here replace the list's own in the header.
  ASSERT_EQ(ANNsave(list, path.c_str(), ANN_MASK_ALL, "other", 9, 6, 7, 100), 0);
  std::string text = kit::readFile(path);
  EXPECT_NE(text.find("book=\"other\" rev=\"9\""), std::string::npos);
  EXPECT_EQ(text.find("value=\"105\""), std::string::npos);
  EXPECT_NE(text.find("value=\"106\""), std::string::npos);
  EXPECT_NE(text.find("value=\"107\""), std::string::npos);
  EXPECT_EQ(text.find("value=\"108\""), std::string::npos);
}

TEST_F(AnnotTest, LoadReadsBackWhatSaveWrote) {
  make();
  ANNaddLink(list, 12, "A title", nullptr, 1, 1234567890L, "note", "url", "http://h/p?q=1");
  ANNaddLink(list, 12, "Second", nullptr, 2, 5, "bookmark", "", "");
  ANNaddLink(list, 4000, "Deep", nullptr, 1, 6, "hyperlink", "eid", "77");
  std::vector<Link> before = allLinks(list);
  save();
  AnnotList *back = ANNnew("", "manual", 0);
  ASSERT_EQ(ANNloadFile(back, tmp.file("index.cat").c_str()), ANN_LOADED);
  // The file has "Second" before "A title". A loader that put each link it read in front of the
  // others would swap them, and this comparison would fail.
  EXPECT_EQ(allLinks(back), before);
  EXPECT_STREQ(ANNname(back), "notes");  // taken from the file: it had none
  // Saved again, the file is the same: loading keeps the links' order.
  std::string again = tmp.file("again.cat");
  // The header contains the list's owner, so both lists need the same one before their files can
  // be equal.
  ANNsetOwner(back, "ann");
  ASSERT_EQ(ANNsaveFile(back, again.c_str(), ANN_MASK_ALL), 0);
  EXPECT_EQ(kit::readFile(again), kit::readFile(tmp.file("index.cat")));
  ANNdestroy(back);
}

// Titles and values may hold any character: those that would end their
// literal or open a reference are written as character references.
TEST_F(AnnotTest, QuotesAndAmpersandsRoundTrip) {
  make();
  // An ampersand is escaped only where SGML would see a reference, before a letter or a number
  // sign. The one followed by a space stays as it is, while the one in AT&T becomes &#38;.
  const char *title = "He said \"stop\" & 'go' &amp; &#34; AT&T";
  // Holding both kinds of quote, this value cannot be written by merely choosing the other
  // delimiter.
  const char *value = "it's 'quoted' \"too\"";
  ANNaddLink(list, 3, title, nullptr, 1, 1, "a\"type", "t'y", value);
  std::string text = save();
  EXPECT_NE(text.find("title=\"He said &#34;stop&#34; & 'go' &#38;amp; &#38;#34; AT&#38;T\""),
            std::string::npos)
      << text;
  EXPECT_EQ(sgmlcheck::annotationErrors(tmp, tmp.file("index.cat")), "");
  AnnotList *back = ANNnew("", "manual", 0);
  ASSERT_EQ(ANNloadFile(back, tmp.file("index.cat").c_str()), ANN_LOADED);
  EXPECT_EQ(allLinks(back), allLinks(list));
  ANNdestroy(back);
}

// One file header set against one list and one request. A file revision of 4 is refused when list
// and request both say 5, but accepted when the request is -1 or the list's revision is 0.
struct LoadCase {
  const char *name;
  const char *fileBook;
  int fileRev;
  int listRev;    // the list's own revision
  int wantedRev;  // what ANNload is asked for
  int result;
};

class AnnotLoad : public AnnotTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(AnnotLoad, ChecksBookAndRevision) {
  const LoadCase &c = GetParam();
  // The link has no TARGET and no comment attribute, so every accepted case also shows that a link
  // loads without them.
  std::string path = tmp.write(
      "f.cat", std::string("<ANNOTLIST name=\"n\" owner=\"o\" book=\"") + c.fileBook +
                   "\" rev=\"" + std::to_string(c.fileRev) +
                   "\">\n<LINK type=\"t\" access=\"1\" time=\"2\" title=\"x\">\n"
                   "\t<SOURCE value=\"5\">\n</LINK>\n</ANNOTLIST>\n");
  make("Manual", c.listRev);
  EXPECT_EQ(ANNload(list, path.c_str(), "Manual", c.wantedRev, 0), c.result);
  // A refused file must add nothing: the check of book and revision has to come before any link
  // enters the list.
  EXPECT_EQ(ANNhasLinks(list, 5), c.result == ANN_LOADED ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnnotLoad,
    ::testing::Values(LoadCase{"same", "Manual", 5, 5, 5, ANN_LOADED},
                      LoadCase{"caseOfBookIgnored", "mAnUaL", 5, 5, 5, ANN_LOADED},
                      LoadCase{"otherBook", "Guide", 5, 5, 5, ANN_OTHER_BOOK},
                      LoadCase{"otherRevision", "Manual", 4, 5, 5, ANN_OTHER_REVISION},
                      LoadCase{"anyRevisionAsked", "Manual", 4, 5, -1, ANN_LOADED},
                      LoadCase{"listRevisionZero", "Manual", 4, 0, 5, ANN_LOADED}),
    [](const ::testing::TestParamInfo<LoadCase> &c) { return std::string(c.param.name); });

TEST_F(AnnotTest, LoadReportsWhatItSkips) {
  kit::ReportLog log;
  // Of the three links, the first has no SOURCE and the second sits inside an unknown element, so
  // neither may be loaded. The third follows both and shows that reading resumes after them.
  std::string path = tmp.write("f.cat",
                               "<ANNOTLIST name=\"n\" owner=\"olga\" book=\"manual\" rev=\"-2\">\n"
                               "<LINK type=\"t\" access=\"1\" time=\"2\" title=\"no source\">\n"
                               "</LINK>\n"
                               "<EXTRA><LINK title=\"inside extra\"><SOURCE value=\"8\"></LINK></EXTRA>\n"
                               "<LINK type=\"t\" access=\"1\" time=\"2\" title=\"kept\">\n"
                               "\t<SOURCE value=\"9\">\n</LINK>\n</ANNOTLIST>\n");
  make("manual", 0);
  EXPECT_EQ(ANNload(list, path.c_str(), "manual", 0, 10), ANN_LOADED);
  std::vector<Link> links = allLinks(list);
  // Stops the test here on a wrong count, since the lines below index the first link.
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].element, 19);  // the offset is added
  EXPECT_EQ(links[0].title, "kept");
  EXPECT_EQ(links[0].owner, "olga");  // the owner of the list in the file
  EXPECT_TRUE(log.has(2430));
  EXPECT_TRUE(log.has(4433));
}

// A list that has a name keeps it; a negative revision of the list itself
// is reported as one of the file would be, and the file is still read.
TEST_F(AnnotTest, LoadKeepsANamedListsNameAndReportsItsNegativeRevision) {
  kit::ReportLog log;
  std::string path = tmp.write("f.cat",
                               "<ANNOTLIST name=\"theirs\" owner=\"o\" book=\"manual\" rev=\"0\">\n"
                               "<LINK type=\"t\" access=\"1\" time=\"2\" title=\"x\">\n"
                               "\t<SOURCE value=\"9\">\n</LINK>\n</ANNOTLIST>\n");
  // The file itself says revision 0, so the report cannot be due to the file's header.
  make("manual", -1);
  EXPECT_EQ(ANNload(list, path.c_str(), "manual", -1, 0), ANN_LOADED);
  EXPECT_STREQ(ANNname(list), "notes");
  EXPECT_EQ(ANNhasLinks(list, 9), 1);
  EXPECT_TRUE(log.has(2430));
}

// Saving in the middle of a walk over every link leaves the walk where it was.
TEST_F(AnnotTest, SaveDuringAWalkKeepsTheWalksPlace) {
  make();
  // Elements 8 to 320 in steps of 8 cover all 32 chains: 256 is alone in chain 0, and 8 and 264
  // share chain 1. In table order the walk is interrupted after 264, with most chains still ahead.
  for (long e = 1; e <= 40; e++) ANNaddLink(list, e * 8, "x", nullptr, 1, e, "t", "", "");
  std::vector<Link> all = allLinks(list);
  // The snapshot above left the cursor at the end.
  ANNrewind(list);
  std::vector<long> seen;
  long e;
  // The counter is tested first, so no fourth link is taken from the cursor and lost before the
  // save.
  for (int i = 0; i < 3 && ANNnextAny(list, &e, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr); i++)
    seen.push_back(e);
  save();
  while (ANNnextAny(list, &e, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    seen.push_back(e);
  // The sizes must agree before the loop indexes both vectors.
  ASSERT_EQ(seen.size(), all.size());
  for (size_t i = 0; i < all.size(); i++) EXPECT_EQ(seen[i], all[i].element) << i;
}

TEST_F(AnnotTest, EmptyAndMissingFiles) {
  kit::ReportLog log;
  make();
  // An empty file is a valid list without links, whereas a missing one is an error that is
  // reported.
  EXPECT_EQ(ANNloadFile(list, tmp.write("empty.cat", "").c_str()), ANN_LOADED);
  EXPECT_EQ(ANNloadFile(list, tmp.file("missing.cat").c_str()), ANN_UNREADABLE);
  EXPECT_TRUE(log.has(6430));
}

// A save that fails part way (here: the file-size limit stands in for a
// full disk) reports, answers 1 and leaves the previous file as it was.
TEST_F(AnnotTest, FailedSaveKeepsThePreviousFile) {
  make();
  // Two hundred links make far more than the 4096 bytes allowed below, so the limit is reached in
  // the middle of the writing.
  for (int i = 1; i <= 200; i++) ANNaddLink(list, i, "a link with a longish title", nullptr, 1, i, "t", "", "");
  std::string path = tmp.write("user/index.cat", "previous contents\n");
  kit::ReportLog log;
  int r;
  {
    // The limit object lives just for the save, and the result is carried out of the block so that
    // the checks come after its end.
    kit::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    r = ANNsaveFile(list, path.c_str(), ANN_MASK_ALL);
  }
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(log.has(2000));
  EXPECT_EQ(kit::readFile(path), "previous contents\n");
  // The file has a directory of its own so that this listing would show any temporary file the
  // failed save left behind.
  EXPECT_EQ(kit::listDir(tmp.file("user")), std::vector<std::string>{"index.cat"});
}

// A save killed before it finishes never leaves a half-written file.
TEST_F(AnnotTest, SaveKilledMidWayKeepsThePreviousFile) {
  make();
  for (int i = 1; i <= 200; i++) ANNaddLink(list, i, "another longish title", nullptr, 1, i, "t", "", "");
  std::string path = tmp.write("index.cat", "previous contents\n");
  // The save runs in a child process because the signal ends the process that receives it.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The size limit kills the writer with SIGXFSZ part way.
    struct rlimit small = {4096, RLIM_INFINITY};
    // Set in the child alone, so the parent can still write. Only the soft limit is lowered.
    setrlimit(RLIMIT_FSIZE, &small);
    ANNsaveFile(list, path.c_str(), ANN_MASK_ALL);
    // Reached only if the save was not killed, in which case the status check in the parent fails.
    // _exit skips the exit handlers the child inherited from the test program.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // WTERMSIG has a meaning only for a process ended by a signal, so this is asserted first.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(kit::readFile(path), "previous contents\n");
}

TEST_F(AnnotTest, SaveIntoAMissingDirectoryReports) {
  kit::ReportLog log;
  make();
  // The save does not create missing directories; it answers 1 with the same report as a write
  // that fails part way.
  EXPECT_EQ(ANNsaveFile(list, tmp.file("no/such/dir/index.cat").c_str(), ANN_MASK_ALL), 1);
  EXPECT_TRUE(log.has(2000));
}

}  // namespace
