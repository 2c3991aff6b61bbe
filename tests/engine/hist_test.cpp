/*
** hist_test.cpp
** History lists: positions, capacity and genres, the file format, loading
** and saving without losing the previous file.
*/
#include <gtest/gtest.h>


#include <string>
#include <vector>

#include "hist.h"
#include "kit.h"
#include "reports.h"
#include "sgmlcheck.h"

namespace {

// Runs the history list through adding, removing, capacity, genre filtering and the cursor, then
// through saving to and loading from an SGML-like text file. Each test starts with a fresh list
// named "visited", which the fixture destroys afterwards. In-memory tests compare the titles in
// list order, since that one sequence shows where an event landed and which one was dropped. File
// tests either compare the exact bytes written, or load a file and compare the events that come
// back.
class HistTest : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    list = HISnew("visited");
  }
  void TearDown() override { HISdestroy(list); }
  // Only position, title and genre vary here. The null is the vbook, and the trailing numbers are
  // root 1, element 10 and time 100. Tests that look at the other fields call HISadd themselves.
  int add(int position, const char *title, int genre = 1) {
    return HISadd(list, position, title, genre, nullptr, "manual", 2, "main", 1, 10, 100);
  }
  // Positions count from 1 up to and including HIScount. Use this only when every event has a
  // title, because a std::string cannot be built from the null that HIStitle may return.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (int p = 1; p <= HIScount(list); p++) out.push_back(HIStitle(list, p));
    return out;
  }
  HistList *list = nullptr;
};

using Titles = std::vector<std::string>;

TEST_F(HistTest, PositionsInsertLikeTheItemList) {
  EXPECT_EQ(add(1, "a"), HIS_OK);  // 1 works on an empty list
  EXPECT_EQ(add(0, "c"), HIS_OK);  // 0 appends
  EXPECT_EQ(add(2, "b"), HIS_OK);  // takes position 2
  // The list is a, b, c at this point, so -1 names c and the new event goes in ahead of it. For
  // HISremove below, the same -1 means the last event itself.
  EXPECT_EQ(add(-1, "b2"), HIS_OK);  // before the last
  EXPECT_EQ(titles(), (Titles{"a", "b", "b2", "c"}));
  // Four events are held, so 5 and -5 are each one step outside the range. A refused add must
  // leave the list as it was, which the later title check confirms.
  EXPECT_EQ(add(5, "x"), HIS_BAD_POSITION);  // beyond the count
  EXPECT_EQ(add(-5, "x"), HIS_BAD_POSITION);
  EXPECT_EQ(HISremove(list, 0), HIS_BAD_POSITION);
  EXPECT_EQ(HISremove(list, 5), HIS_BAD_POSITION);
  EXPECT_EQ(HISremove(list, -1), HIS_OK);
  EXPECT_EQ(titles(), (Titles{"a", "b", "b2"}));
  EXPECT_EQ(HIStitle(list, 9), nullptr);
  EXPECT_EQ(HIStime(list, 9), -1);
  EXPECT_EQ(HISsetTitle(list, 9, "x"), HIS_BAD_POSITION);
}

TEST_F(HistTest, CapacityDropsFromTheHead) {
  // One more than the default capacity of 64. The titles are the insertion numbers, so the
  // surviving head shows exactly which event was dropped.
  for (int i = 1; i <= 65; i++) ASSERT_EQ(add(0, std::to_string(i).c_str()), HIS_OK);
  EXPECT_EQ(HIScount(list), 64);
  EXPECT_STREQ(HIStitle(list, 1), "2");  // the first one added is gone
  EXPECT_STREQ(HIStitle(list, -1), "65");
  // Added at the front of a full list, the new event is the head that goes.
  EXPECT_EQ(add(1, "front"), HIS_OK);
  EXPECT_EQ(HIScount(list), 64);
  EXPECT_STREQ(HIStitle(list, 1), "2");
  // Lowering the capacity trims at once, without waiting for the next add, and keeps the newest
  // end of the list.
  HISsetCapacity(list, 3);
  EXPECT_EQ(titles(), (Titles{"63", "64", "65"}));
}

TEST_F(HistTest, GenreMaskRefusesUnlistedGenres) {
  // Bit g of the mask admits genre g, so 2 (binary 10) admits genre 1 and refuses genre 0. Genres
  // with no bit in the mask, such as -1 and 99, must be refused too.
  HISsetGenreMask(list, 2);  // genre 1 only
  EXPECT_EQ(add(0, "zero", 0), HIS_GENRE_REFUSED);
  EXPECT_EQ(add(0, "one", 1), HIS_OK);
  EXPECT_EQ(add(0, "negative", -1), HIS_GENRE_REFUSED);
  EXPECT_EQ(add(0, "huge", 99), HIS_GENRE_REFUSED);
  EXPECT_EQ(titles(), (Titles{"one"}));
}

TEST_F(HistTest, FieldsAndCursor) {
  // Distinct numbers in every slot reveal swapped fields: revision 7, root 11, element 12, time
  // 13.
  HISadd(list, 0, "t1", 3, "vb", "bk", 7, "view1", 11, 12, 13);
  HISadd(list, 0, "t2", 4, nullptr, "bk2", 8, nullptr, 21, 22, 23);
  ASSERT_EQ(HISsetComment(list, 1, "remember this"), HIS_OK);
  int rev;
  long root;
  EXPECT_STREQ(HISbook(list, 1, &rev), "bk");
  EXPECT_EQ(rev, 7);
  EXPECT_STREQ(HISview(list, 1, &root), "view1");
  EXPECT_EQ(root, 11);
  EXPECT_STREQ(HISvbook(list, 1), "vb");
  EXPECT_EQ(HISvbook(list, 2), nullptr);
  EXPECT_STREQ(HIScomment(list, 1), "remember this");
  EXPECT_EQ(HISgenre(list, 2), 4);
  EXPECT_EQ(HISelement(list, 2), 22);
  // The cursor is placed so that the next HISnext returns event 2 itself, not the one after it. As
  // that is the last event, the second call returns 0.
  HISseek(list, 2);
  const char *title, *book;
  long element, time;
  // Callers may pass null for each output they do not need.
  ASSERT_EQ(HISnext(list, &title, nullptr, nullptr, &book, nullptr, nullptr, nullptr, &element,
                    &time),
            1);
  EXPECT_STREQ(title, "t2");
  EXPECT_EQ(time, 23);
  EXPECT_EQ(HISnext(list, &title, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr),
            0);
}

TEST_F(HistTest, SavedFileIsByteExact) {
  HISadd(list, 0, "Chapter 1", 1, "set", "manual", 2, "main", 1, 10, 100);
  // The null title, vbook and view and the unset comment must all be written as empty values, so
  // that every event in the file has the same shape.
  HISadd(list, 0, nullptr, 0, nullptr, "guide", 0, nullptr, 0, 5, 200);
  HISsetComment(list, 1, "first visit");
  std::string path = tmp.file("hist.sgm");
  ASSERT_EQ(HISsave(list, path.c_str()), 0);
  EXPECT_EQ(kit::readFile(path),
            "<EVENTLIST name=\"visited\">\n"
            "\t<EVENT genre=1 time=100>\n"
            "\t\t<TITLE>Chapter 1</>\n"
            "\t\t<COMMENT>first visit</>\n"
            "\t\t<LOCATION vbook=\"set\" book=\"manual\" rev=2 view=\"main\" root=1 element=10>\n"
            "\t</EVENT>\n"
            "\t<EVENT genre=0 time=200>\n"
            "\t\t<TITLE></>\n"
            "\t\t<COMMENT></>\n"
            "\t\t<LOCATION vbook=\"\" book=\"guide\" rev=0 view=\"\" root=0 element=5>\n"
            "\t</EVENT>\n"
            "</EVENTLIST>\n");
  EXPECT_EQ(sgmlcheck::historyErrors(tmp, path), "");
}

TEST_F(HistTest, LoadReadsBackEverySavedField) {
  HISadd(list, 0, "Chapter 1", 1, "set", "manual", 2, "main", 1, 10, 100);
  // Markup characters in the title and a quote inside a quoted attribute would break the file if
  // written raw. Text that already looks like a reference, such as &amp; here or &#60; in the
  // comment, must come back literally and not decoded.
  HISadd(list, 0, "<b> & <i> tags &amp; \"quotes\"", 2, "v\"b", "book", 3, "view", 4, 5, 6);
  HISsetComment(list, 2, "a < b && c > d; x&#60;y");
  // Negative revision and element numbers and a zero time must survive the round trip as well.
  HISadd(list, 0, "no comment", 0, nullptr, "b3", -1, "v", 0, -7, 0);
  std::string path = tmp.file("hist.sgm");
  ASSERT_EQ(HISsave(list, path.c_str()), 0);
  EXPECT_EQ(sgmlcheck::historyErrors(tmp, path), "");
  // Created without a name, so the "visited" found after loading can only have come from the file.
  HistList *back = HISnew(nullptr);
  ASSERT_EQ(HISload(back, path.c_str()), 0);
  EXPECT_STREQ(HISname(back), "visited");
  ASSERT_EQ(HIScount(back), 3);
  // Null and empty count as equal here, because the file writes both as an empty value and cannot
  // tell them apart.
  auto str = [](const char *s) { return std::string(s ? s : ""); };
  for (int p = 1; p <= 3; p++) {
    SCOPED_TRACE(p);
    int r1, r2;
    long root1, root2;
    EXPECT_EQ(str(HIStitle(back, p)), str(HIStitle(list, p)));
    EXPECT_EQ(str(HIScomment(back, p)), str(HIScomment(list, p)));
    EXPECT_EQ(HISgenre(back, p), HISgenre(list, p));
    EXPECT_EQ(str(HISbook(back, p, &r1)), str(HISbook(list, p, &r2)));
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(str(HISvbook(back, p)), str(HISvbook(list, p)));
    EXPECT_EQ(str(HISview(back, p, &root1)), str(HISview(list, p, &root2)));
    EXPECT_EQ(root1, root2);
    EXPECT_EQ(HISelement(back, p), HISelement(list, p));
    EXPECT_EQ(HIStime(back, p), HIStime(list, p));
  }
  HISdestroy(back);
}

TEST_F(HistTest, LoadReportsAndKeepsWhatItCan) {
  kit::ReportLog log;
  std::string path = tmp.write("h.sgm",
                               "<EVENTLIST name=\"n\">\n"
                               "<TITLE>stray</>\n"
                               "<EVENT genre=1 time=5><TITLE>one</><LOCATION book=\"b\" element=3>"
                               "<OTHER>skip <TITLE>me</></OTHER></EVENT>\n"
                               "<EVENT genre=2 time=6><TITLE>unfinished</>\n");
  // Damaged content is reported but does not fail the load. The stray title is ignored, the TITLE
  // nested in the unknown OTHER element does not replace "one", and the event still open at the
  // end of the file is dropped.
  ASSERT_EQ(HISload(list, path.c_str()), 0);
  EXPECT_EQ(titles(), (Titles{"one"}));
  EXPECT_EQ(HISelement(list, 1), 3);
  EXPECT_TRUE(log.has(4431));
  EXPECT_TRUE(log.has(4430));
  EXPECT_TRUE(log.has(4432));
}

// A file's titles and comments are read up to 511 characters, its place
// strings up to 63; what lies beyond is cut, the event itself is kept.
TEST_F(HistTest, LoadCutsLongTextsAtTheirLimits) {
  // The comment (512) and the view (64) are one character over their limits and catch an
  // off-by-one cut; the title and the book are far over.
  const std::string title(600, 't'), comment(512, 'c'), book(100, 'b'), view(64, 'v');
  std::string path = tmp.write("h.sgm", "<EVENTLIST name=\"n\">\n<EVENT genre=1 time=5><TITLE>" +
                                            title + "</><COMMENT>" + comment +
                                            "</><LOCATION book=\"" + book + "\" view=\"" + view +
                                            "\" element=7></EVENT>\n</EVENTLIST>\n");
  ASSERT_EQ(HISload(list, path.c_str()), 0);
  ASSERT_EQ(HIScount(list), 1);
  EXPECT_EQ(std::string(HIStitle(list, 1)), title.substr(0, 511));
  EXPECT_EQ(std::string(HIScomment(list, 1)), comment.substr(0, 511));
  int rev;
  EXPECT_EQ(std::string(HISbook(list, 1, &rev)), book.substr(0, 63));
  long root;
  EXPECT_EQ(std::string(HISview(list, 1, &root)), view.substr(0, 63));
  // The element attribute follows the overlong strings, so reading it correctly shows that the
  // excess was skipped and not taken for further input.
  EXPECT_EQ(HISelement(list, 1), 7);
}

TEST_F(HistTest, LoadAppliesTheCapacityAndRefusesMissingFiles) {
  kit::ReportLog log;
  std::string text = "<EVENTLIST name=\"n\">\n";
  for (int i = 1; i <= 5; i++)
    text += "<EVENT genre=9 time=1><TITLE>e" + std::to_string(i) + "</></EVENT>\n";
  std::string path = tmp.write("h.sgm", text + "</EVENTLIST>\n");
  HISsetCapacity(list, 3);
  // Mask 1 admits genre 0 only, yet the genre 9 events below still load. The capacity does apply,
  // leaving the last three of five.
  HISsetGenreMask(list, 1);  // loading does not test genres
  ASSERT_EQ(HISload(list, path.c_str()), 0);
  EXPECT_EQ(titles(), (Titles{"e3", "e4", "e5"}));
  EXPECT_EQ(HISload(list, tmp.file("missing.sgm").c_str()), 1);
  EXPECT_EQ(HISload(list, tmp.path().c_str()), 1);  // a directory is no file
  EXPECT_TRUE(log.has(2000));
}

TEST_F(HistTest, FailedSaveKeepsThePreviousFile) {
  // The titles alone come to 64 * 45 = 2880 bytes, which is more than the 2048 allowed below, so
  // the save must fail partway through writing.
  for (int i = 1; i <= 64; i++) add(0, "a title long enough to pass the limit quickly");
  std::string path = tmp.write("user/hist.sgm", "old history\n");
  kit::ReportLog log;
  int r;
  {
    // The limit lives only in this inner block, so it covers the save and not the checks after it.
    kit::FileSizeLimit limit(2048);
    ASSERT_TRUE(limit.ok());
    r = HISsave(list, path.c_str());
  }
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(log.has(2000));
  EXPECT_EQ(kit::readFile(path), "old history\n");
  // The failed save must not leave a partial or temporary file beside the old one.
  EXPECT_EQ(kit::listDir(tmp.file("user")), std::vector<std::string>{"hist.sgm"});
}

}  // namespace
