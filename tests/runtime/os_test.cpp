/*
** os_test.cpp
** Operating-system layer: allocation wrappers, the line reader, path
** expansion, directory creation and the file and directory helpers.
*/
#include "os.h"

#include <gtest/gtest.h>

#include "kit.h"

#include <cstring>
#include <grp.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>
#include <vector>

namespace {

//----- allocation wrappers

TEST(OsAlloc, InjectedFailureHitsExactlyTheNthAllocationOnce) {
  // Arms a countdown shared by OSmalloc() and OScalloc(): a and b use up two, c is the third and
  // fails, and d succeeds because the injection fires once.
  OSfailAllocation(3);
  void *a = OSmalloc(16);
  void *b = OScalloc(16);
  void *c = OSmalloc(16);  // the third
  void *d = OSmalloc(16);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  OSfree(a);
  OSfree(b);
  OSfree(d);
}

TEST(OsAlloc, ReallocFailureKeepsTheOldBlockAndZeroSwitchesInjectionOff) {
  char *p = static_cast<char *>(OSmalloc(4));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abc", 4);
  OSfailAllocation(1);
  // The result is not assigned to p, since a null would lose the one pointer to the block, which
  // is still allocated after a failed reallocation.
  EXPECT_EQ(OSrealloc(p, 1000), nullptr);
  EXPECT_STREQ(p, "abc");
  OSfailAllocation(2);
  // Zero cancels the armed count. Two allocations follow because the second is the one that would
  // have failed.
  OSfailAllocation(0);
  void *q = OSmalloc(8);
  void *r = OSmalloc(8);
  EXPECT_NE(q, nullptr);
  EXPECT_NE(r, nullptr);
  OSfree(q);
  OSfree(r);
  p = static_cast<char *>(OSrealloc(p, 1000));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  OSfree(p);
}

TEST(OsAlloc, NullReallocAllocatesNothingAndCallocZeroes) {
  OSfailAllocation(1);
  // Differs from the standard realloc(), which allocates when given a null pointer; code moved
  // over from realloc() cannot rely on that here.
  EXPECT_EQ(OSrealloc(nullptr, 10), nullptr);
  // The null realloc did not use up the armed failure.
  EXPECT_EQ(OSmalloc(1), nullptr);
  unsigned char *z = static_cast<unsigned char *>(OScalloc(64));
  ASSERT_NE(z, nullptr);
  // Each byte is checked because OScalloc() promises zeroed memory, unlike OSmalloc().
  for (int i = 0; i < 64; ++i) EXPECT_EQ(z[i], 0) << i;
  OSfree(z);
  OSfree(nullptr);
}

TEST(OsAlloc, MemmoveHandlesOverlapBothWays) {
  char up[] = "abcdefgh";
  // The target overlaps the end of the source, so a plain forward copy would overwrite "c" with
  // "a" before reading it. Five bytes land at offset 2, and the final "h" is untouched.
  OSmemmove(up + 2, up, 5);
  EXPECT_STREQ(up, "ababcdeh");
  char down[] = "abcdefgh";
  // The opposite overlap, where a backward copy would spoil the source. "cdefg" moves to the
  // front, and "fgh" remains from the old contents.
  OSmemmove(down, down + 2, 5);
  EXPECT_STREQ(down, "cdefgfgh");
  // Compares as unsigned bytes.
  const unsigned char hi[] = {0x80}, lo[] = {0x7f};
  // As signed bytes 0x80 would be -128 and sort below 0x7f; unsigned, it is 128 against 127.
  EXPECT_GT(OSmemcmp(hi, lo, 1), 0);
  char buf[4];
  OSmemset(buf, 'x', 3);
  buf[3] = 0;
  EXPECT_STREQ(buf, "xxx");
}

//----- line reader

// Each row: the stream's bytes, the buffer size, whether the stream is a
// pipe, and what successive calls give (text, or -1 at the end).
using Read = std::variant<std::string, int>;
struct LineCase {
  const char *name;
  std::string data;
  // Counts the terminator, so one call delivers at most n - 1 characters.
  int n;
  // Chooses a stream that cannot be repositioned; on one, a Ctrl-Z is read as an ordinary
  // character.
  bool pipe;
  // Text stands for a call that returns its length, an int for the return value itself. An empty
  // line is therefore 0 and distinct from the -1 at the end.
  std::vector<Read> reads;
};

// Gives the caller a stream to close, or null when the file or pipe cannot be set up. The two
// kinds exist because the reader treats a Ctrl-Z differently on each.
FILE *openStream(const kit::TempDir &tmp, const LineCase &c) {
  if (!c.pipe) {
    std::string path = tmp.write("lines.txt", c.data);
    return std::fopen(path.c_str(), "rb");
  }
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  // The contents fit in the pipe's buffer; the writer end is closed at once.
  if (write(fds[1], c.data.data(), c.data.size()) != static_cast<ssize_t>(c.data.size())) return nullptr;
  // With the writing end still open the reader would never see the end of the data, and the last
  // read of a pipe row would wait forever.
  close(fds[1]);
  return fdopen(fds[0], "rb");
}

// In "crlf_split_by_size" the buffer of 4 takes "abc", the next call finds just the line end and
// gives an empty line, and the third gives "d". In the file rows a Ctrl-Z ends the data when
// nothing but line ends or another Ctrl-Z follow it; with text after it, it stays an ordinary
// character.
TEST(OsReadLine, CasesTable) {
  const std::string a300(300, 'a'), a255(255, 'a');
  const std::vector<LineCase> cases = {
      {"cr_and_crlf", "a\rb\r\nc", 256, false, {"a", "b", "c", -1, -1}},
      {"lf_lines_no_final_end", "one\ntwo", 256, false, {"one", "two", -1}},
      {"empty_lines", "\n\r\n\r", 256, false, {"", "", "", -1}},
      {"cr_cr_lf", "\r\r\n", 256, false, {"", "", -1}},
      {"empty_file", "", 256, false, {-1, -1}},
      {"ctrl_z_logical_end", "x\n\x1a\r\n", 256, false, {"x", -1, -1}},
      {"ctrl_z_after_text", "ab\x1a\r\n\x1a\n", 256, false, {"ab", -1, -1}},
      {"ctrl_z_then_text_is_ordinary", "a\x1a" "b\n", 256, false, {"a\x1a" "b", -1}},
      {"ctrl_z_on_pipe_is_ordinary", "x\n\x1a\r\n", 256, true, {"x", "\x1a", -1}},
      {"long_line_in_pieces", a300 + "\n", 256, false, {std::string(255, 'a'), std::string(45, 'a'), -1}},
      {"exact_n_minus_1", a255 + "\nz", 256, false, {a255, "", "z", -1}},
      {"crlf_split_by_size", "abc\r\nd", 4, false, {"abc", "", "d", -1}},
      {"pipe_crlf", "p\r\nq\rr", 256, true, {"p", "q", "r", -1}},
      {"cr_at_the_very_end", "a\r", 256, false, {"a", -1}},
      {"ctrl_z_line_then_text", "\x1a\nmore\n", 256, false, {"\x1a", "more", -1}},
      {"ctrl_z_at_start_of_lone_line_ends", "x\r\n\x1a", 256, false, {"x", -1}},
      {"ctrl_z_when_buffer_is_full", "ab\x1a\n", 3, false, {"ab", -1}},
      {"high_bytes_kept", "\xe9t\xe9\n", 256, false, {"\xe9t\xe9", -1}},
      {"two_byte_buffer", "ab\n", 2, false, {"a", "b", "", -1}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    kit::TempDir tmp;
    FILE *f = openStream(tmp, c);
    ASSERT_NE(f, nullptr);
    // Holds exactly n bytes, so a terminator written one place too far falls outside the
    // allocation.
    std::vector<char> buf(static_cast<size_t>(c.n));
    // The calls share one stream, so each result also depends on where the call before it stopped.
    // The repeated -1 entries check that the end stays the end.
    for (size_t i = 0; i < c.reads.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i + 1));
      int r = OSreadLine(f, buf.data(), c.n);
      if (std::holds_alternative<int>(c.reads[i])) {
        EXPECT_EQ(r, std::get<int>(c.reads[i]));
      } else {
        const std::string &want = std::get<std::string>(c.reads[i]);
        // Stops the test on a wrong length, before the buffer is read as a string that a failed
        // call may not have written.
        ASSERT_EQ(r, static_cast<int>(want.size()));
        EXPECT_EQ(std::string(buf.data()), want);
      }
    }
    std::fclose(f);
  }
}

TEST(OsReadLine, BadArgumentsGiveMinusOneAndWriteNothing) {
  kit::TempDir tmp;
  FILE *f = std::fopen(tmp.write("f", "text\n").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // The known contents show that none of the refused calls touched the buffer.
  char buf[8] = "keep";
  EXPECT_EQ(OSreadLine(nullptr, buf, 8), -1);
  EXPECT_EQ(OSreadLine(f, nullptr, 8), -1);
  EXPECT_EQ(OSreadLine(f, buf, -1), -1);
  EXPECT_EQ(OSreadLine(f, buf, 0), -1);  // no room even for the terminator
  EXPECT_STREQ(buf, "keep");
  EXPECT_EQ(OSreadLine(f, buf, 8), 4);  // nothing was consumed
  std::fclose(f);
}

TEST(OsReadLine, LogicalEndCheckKeepsThePosition) {
  kit::TempDir tmp;
  FILE *f = std::fopen(tmp.write("f", "ab\r\n\x1a").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // From the start, text still lies ahead, so this is not the end, although the file does finish
  // with a Ctrl-Z.
  EXPECT_EQ(OSatLogicalEnd(f), 0);
  EXPECT_EQ(std::ftell(f), 0);
  std::fseek(f, 2, SEEK_SET);
  // From offset 2 only "\r\n" and the Ctrl-Z remain, which counts as the end.
  EXPECT_EQ(OSatLogicalEnd(f), 1);
  EXPECT_EQ(std::ftell(f), 2);
  // Reading a character shows that the stream really continues at offset 2, beyond what ftell()
  // reports.
  EXPECT_EQ(std::getc(f), '\r');
  std::fclose(f);
}

TEST(OsWriteLine, CapsAndNewline) {
  kit::TempDir tmp;
  std::string path = tmp.file("out");
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // A negative cap writes the whole text. The result counts the newline too: 5 + 1 = 6.
  EXPECT_EQ(OSwriteLine(f, "hello", -1), 6);
  // The cap is the index of the last character written, not a count, so 1 lets through two
  // characters.
  EXPECT_EQ(OSwriteLine(f, "hello", 1), 3);   // "he" and the newline
  EXPECT_EQ(OSwriteLine(f, "hello", 10), 6);
  // With an empty text there is nothing at index 0 to write, and the newline alone makes the count
  // 1.
  EXPECT_EQ(OSwriteLine(f, "", 0), 1);
  EXPECT_EQ(OSwriteLine(nullptr, "x", -1), -1);
  EXPECT_EQ(OSwriteLine(f, nullptr, -1), -1);
  OSfprintLine(f, "%s=%d", "n", 5);
  std::fclose(f);
  EXPECT_EQ(kit::readFile(path), "hello\nhe\nhello\n\nn=5\n");
}

//----- path expansion

struct ExpandCase {
  const char *source;
  // The full size of the target, terminator included: with 5, "/home/u/xyz" is cut to "/hom".
  int size;
  const char *want;
};

TEST(OsExpandPath, CasesTable) {
  kit::EnvGuard env;
  env.set("HOME", "/home/u");
  env.set("ONE", "1");
  env.set("TWO", "2");
  // $LOCALE takes its value from LANG, so this setting is what the "ja_sjis/msgs.txt" row expects.
  env.set("LANG", "ja_sjis");
  env.unset("ORVEX_NOT_SET");
  const std::vector<ExpandCase> cases = {
      {"$HOME/books", 128, "/home/u/books"},
      {"~/books", 128, "/home/u/books"},
      {"a~b", 128, "a/home/ub"},
      {"$ORVEX_NOT_SET/name", 128, "/name"},
      {"dir\\name\\x", 128, "dir/name/x"},
      {"$LOCALE/msgs.txt", 128, "ja_sjis/msgs.txt"},
      {"$ONE$TWO", 128, "12"},
      {"$ONE.$TWO,x", 128, "1.2,x"},
      {"$ONE;$TWO\"", 128, "1;2\""},
      {"end$", 128, "end"},
      {"$ONE@$TWO#$ONE&", 128, "1@2#1&"},
      {"$ONE $TWO\t$ONE\n", 128, "1 2\t1\n"},
      {"$ONE'x", 128, "1'x"},
      {"$ONE~", 128, "1/home/u"},
      {"$ONE\\x", 128, "1/x"},
      {"$ONE-x/y", 128, "/y"},  // '-' belongs to the name, which is unset
      {"$ONEx", 128, ""},
      {"$$ONE", 128, "1"},
      {"abcdef", 4, "abc"},
      {"$HOME/xyz", 5, "/hom"},
      {"~/xyz", 9, "/home/u/"},
      {"x", 1, ""},
      {"", 8, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    // Exactly size bytes: AddressSanitizer catches a write past them.
    std::vector<char> dst(static_cast<size_t>(c.size), '#');
    // The target is filled with '#' beforehand, so the terminator that ends the compared string
    // must have come from this call.
    char *r = OSexpandPath(c.source, dst.data(), c.size);
    EXPECT_EQ(r, dst.data());
    EXPECT_STREQ(dst.data(), c.want);
  }
}

// An unset HOME leaves the tilde standing, whereas an unset variable after "$" vanishes.
TEST(OsExpandPath, HomeUnsetKeepsTildeAndLocaleDefaultsToC) {
  kit::EnvGuard env;
  env.unset("HOME");
  env.unset("LANG");
  char buf[64];
  EXPECT_STREQ(OSexpandPath("~/x", buf, sizeof buf), "~/x");
  EXPECT_STREQ(OSexpandPath("$LOCALE", buf, sizeof buf), "C");
  env.set("LANG", "");
  EXPECT_STREQ(OSexpandPath("$LOCALE", buf, sizeof buf), "C");
  char untouched[2] = {'z', 'z'};
  // With a size of 0 there is no room even for a terminator, so the target must stay as it was.
  OSexpandPath("abc", untouched, 0);
  EXPECT_EQ(untouched[0], 'z');
}

//----- directory creation

class OsDirs : public kit::SandboxTest {};

// The mask keeps the set-ID and sticky bits along with the permissions, which the tests compare as
// well. A missing path gives 0, which matches none of the expected modes.
mode_t modeOf(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A missing path gives the group value that NewDirectoriesCopyParentModeAndGroup uses for "none
// found", so it cannot equal the group under test.
gid_t groupOf(const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return static_cast<gid_t>(-1);
  return st.st_gid;
}

TEST_F(OsDirs, NewDirectoriesCopyParentModeAndGroup) {
  // A group other than our own: any group when root, else a supplementary one.
  gid_t other = static_cast<gid_t>(-1);
  // Root may hand a directory to any group, so 1 or 2 is picked, whichever differs from its own.
  // Another user may choose only among the groups it belongs to.
  if (geteuid() == 0) {
    other = getegid() == 1 ? 2 : 1;
  } else {
    gid_t groups[64];
    // On failure this returns -1, the loop does not run and the test is skipped.
    int n = getgroups(64, groups);
    for (int i = 0; i < n; ++i)
      if (groups[i] != getegid()) other = groups[i];
  }
  if (other == static_cast<gid_t>(-1)) GTEST_SKIP() << "no second group to test with";
  std::string parent = tmp.mkdir("shared");
  // A user id of -1 leaves the owner unchanged. The mode is set afterwards, because a change of
  // group may clear the set-group-ID bit.
  ASSERT_EQ(chown(parent.c_str(), static_cast<uid_t>(-1), other), 0);
  ASSERT_EQ(chmod(parent.c_str(), 02775), 0);
  std::string leaf = parent + "/a/b";
  ASSERT_EQ(OSmakeDirs(leaf.c_str()), 0);
  for (const std::string &d : {parent + "/a", leaf}) {
    SCOPED_TRACE(d);
    // Matches the parent exactly, whatever the umask; a plain mkdir() under umask 022 would lose
    // the group's write bit.
    EXPECT_EQ(modeOf(d), 02775u);
    EXPECT_EQ(groupOf(d), other);
  }
}

TEST_F(OsDirs, WorldWritableStickyParentGivesNeitherBit) {
  std::string parent = tmp.mkdir("pubtmp");
  ASSERT_EQ(chmod(parent.c_str(), 01777), 0);
  std::string leaf = parent + "/me/private";
  ASSERT_EQ(OSmakeDirs(leaf.c_str()), 0);
  for (const std::string &d : {parent + "/me", leaf}) {
    SCOPED_TRACE(d);
    mode_t m = modeOf(d);
    EXPECT_EQ(m & S_ISVTX, 0u);
    EXPECT_EQ(m & S_IWOTH, 0u);
    // The parent's 01777 without the sticky bit (01000) and without write for others (0002) leaves
    // 0775.
    EXPECT_EQ(m, 0775u);
  }
}

TEST_F(OsDirs, RelativeExistingTrailingSlashAndBadPaths) {
  // An unusual mode, so that 0750 on the new directory can only have been copied from its parent.
  ASSERT_EQ(chmod(work.c_str(), 0750), 0);
  EXPECT_EQ(OSmakeDirs("rel/deeper/"), 0);  // under the working directory
  EXPECT_EQ(OSfileKind((work + "/rel/deeper").c_str()), 2);
  EXPECT_EQ(modeOf(work + "/rel"), 0750u);
  // An existing directory is an error here, unlike with "mkdir -p"; callers that merely want it to
  // be there must check first.
  EXPECT_EQ(OSmakeDirs("rel/deeper"), -1);  // exists already
  EXPECT_EQ(OSmakeDirs(""), -1);
  EXPECT_EQ(OSmakeDirs(nullptr), -1);
  tmp.write("work/plain", "x");
  EXPECT_EQ(OSmakeDirs("plain/sub"), -1);  // a file stands in the way
}

//----- files and directories on a temporary tree

class OsFiles : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    // The files hold 1500, 2, 4 and 3000 bytes, and the size tests build their sums from these
    // numbers. sub/loop leads back to the top of the tree, so a walk that followed it would go
    // round in circles.
    root = tmp.mkdir("tree");
    tmp.write("tree/a.txt", std::string(1500, 'a'));        // more than one chunk
    tmp.write("tree/.hidden", "hh");
    tmp.write("tree/sub/b.txt", "bbbb");
    tmp.write("tree/sub/deeper/c.txt", std::string(3000, 'c'));
    symlink("..", (root + "/sub/loop").c_str());             // must not be followed
  }
  std::string root;
};

TEST_F(OsFiles, KindsTimesAndAbsolute) {
  EXPECT_EQ(OSfileKind(root.c_str()), 2);
  EXPECT_EQ(OSfileKind((root + "/a.txt").c_str()), 1);
  EXPECT_EQ(OSfileKind((root + "/none").c_str()), 0);
  EXPECT_EQ(OSmodTime((root + "/none").c_str()), -1);
  EXPECT_GT(OSmodTime((root + "/a.txt").c_str()), 0);
  EXPECT_EQ(OSinode((root + "/none").c_str()), -1);
  // The path through the link and the direct path reach one file, so the comparison goes by
  // identity and not by spelling.
  EXPECT_EQ(OSsameFile((root + "/sub/loop/a.txt").c_str(), (root + "/a.txt").c_str()), 1);
  EXPECT_EQ(OSsameFile((root + "/sub/b.txt").c_str(), (root + "/a.txt").c_str()), 0);
  EXPECT_EQ(OSisAbsolute("/x"), 1);
  EXPECT_EQ(OSisAbsolute("x/y"), 0);
  EXPECT_EQ(OSisAbsolute(nullptr), 0);
}

TEST_F(OsFiles, DiskSizeSumsEverythingBelowWithoutFollowingLinks) {
  EXPECT_EQ(OSdiskSize((root + "/a.txt").c_str()), 1500);
  // The link in this directory adds nothing, not even the length of its own target text.
  EXPECT_EQ(OSdiskSize((root + "/sub").c_str()), 4 + 3000);
  EXPECT_EQ(OSdiskSize(root.c_str()), 1500 + 2 + 4 + 3000);
  EXPECT_EQ(OSdiskSize((root + "/none").c_str()), -1);
}

TEST_F(OsFiles, CountAndReadDirectories) {
  // The entries "." and ".." are left out of the count even with the flag at 0.
  EXPECT_EQ(OScountDir(root.c_str(), 0), 3);  // a.txt .hidden sub
  EXPECT_EQ(OScountDir(root.c_str(), 1), 2);
  EXPECT_EQ(OScountDir((root + "/none").c_str(), 0), -1);
  for (int skip : {0, 1}) {
    DIR *d = OSopenDir(root.c_str());
    ASSERT_NE(d, nullptr);
    // A set, because a directory returns its entries in no fixed order.
    std::set<std::string> names;
    while (const char *n = OSreadDir(d, skip)) names.insert(n);
    OScloseDir(d);
    std::set<std::string> want = {"a.txt", "sub"};
    if (!skip) want.insert(".hidden");
    EXPECT_EQ(names, want) << "skip " << skip;
  }
  OScloseDir(nullptr);
  EXPECT_EQ(OSreadDir(nullptr, 0), nullptr);
}

TEST_F(OsFiles, CopyFileAndItsRefusals) {
  std::string src = root + "/a.txt";
  EXPECT_EQ(OScopyFile(src.c_str(), (work + "/copy").c_str()), 0);
  EXPECT_EQ(kit::readFile(work + "/copy"), std::string(1500, 'a'));
  EXPECT_EQ(OScopyFile((root + "/sub").c_str(), (work + "/x").c_str()), -1);  // source a directory
  EXPECT_EQ(OScopyFile((root + "/none").c_str(), (work + "/x").c_str()), -1);
  EXPECT_EQ(OScopyFile(src.c_str(), work.c_str()), -1);  // target a directory
  // The two refused copies must not leave an empty target behind.
  EXPECT_FALSE(kit::exists(work + "/x"));
  // Onto itself (here through a link): refused, and the contents survive.
  EXPECT_EQ(OScopyFile(src.c_str(), (root + "/sub/loop/a.txt").c_str()), -1);
  // Opening the target for writing would have emptied the source, so the refusal has to come
  // before that.
  EXPECT_EQ(kit::readFile(src), std::string(1500, 'a'));
  EXPECT_EQ(OScopyFile(src.c_str(), (work + "/nodir/x").c_str()), -1);
}

TEST_F(OsFiles, CopyToStreamTouchAndAppend) {
  FILE *out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // A first character shows that the copy starts at the stream's position and does not rewind: 1 +
  // 3000 = 3001.
  std::fputs(">", out);
  EXPECT_EQ(OScopyToStream((root + "/sub/deeper/c.txt").c_str(), out), 0);
  EXPECT_EQ(OScopyToStream(root.c_str(), out), -1);
  EXPECT_EQ(OScopyToStream((root + "/a.txt").c_str(), nullptr), -1);
  EXPECT_EQ(std::ftell(out), 3001);
  // A stream must be repositioned between writing and reading, and the comparison needs it from
  // the start.
  std::rewind(out);
  std::string got(3001, 0);
  ASSERT_EQ(std::fread(got.data(), 1, got.size(), out), got.size());
  EXPECT_EQ(got, ">" + std::string(3000, 'c'));
  std::fclose(out);

  std::string t = work + "/touched";
  EXPECT_EQ(OStouch(t.c_str()), 0);
  EXPECT_EQ(OSfileKind(t.c_str()), 1);
  EXPECT_EQ(OSdiskSize(t.c_str()), 0);
  EXPECT_EQ(OSappendFile((root + "/sub/b.txt").c_str(), t.c_str()), 0);
  // Appending the same four bytes again gives eight, so the second call extended the file instead
  // of replacing it.
  EXPECT_EQ(OSappendFile((root + "/sub/b.txt").c_str(), t.c_str()), 0);
  EXPECT_EQ(kit::readFile(t), "bbbbbbbb");
  EXPECT_EQ(OStouch((work + "/nodir/t").c_str()), -1);
}

TEST_F(OsFiles, CopyMoveAndRemoveTrees) {
  std::string copy = work + "/copy";
  ASSERT_EQ(OScopyTree(root.c_str(), copy.c_str()), 0);
  EXPECT_EQ(kit::readFile(copy + "/sub/deeper/c.txt"), std::string(3000, 'c'));
  EXPECT_EQ(kit::readFile(copy + "/.hidden"), "hh");
  char link[64];
  // The link is copied as a link with the same target text; 2 is the length of "..".
  EXPECT_EQ(OSreadLink((copy + "/sub/loop").c_str(), link, sizeof link), 2);
  EXPECT_STREQ(link, "..");
  std::string moved = work + "/moved";
  ASSERT_EQ(OSmoveTree(copy.c_str(), moved.c_str()), 0);
  // After a move the old name is gone, and the equal sizes below show that the contents came
  // along.
  EXPECT_EQ(OSfileKind(copy.c_str()), 0);
  EXPECT_EQ(OSdiskSize(moved.c_str()), OSdiskSize(root.c_str()));
  // The flag 0 removes nothing that still has contents; 1 takes the whole tree.
  EXPECT_EQ(OSremoveTree(moved.c_str(), 0), -1);  // not empty
  EXPECT_EQ(OSremoveTree(moved.c_str(), 1), 0);
  EXPECT_EQ(OSfileKind(moved.c_str()), 0);
  // The link into the original tree was removed, not followed.
  EXPECT_EQ(OSdiskSize(root.c_str()), 1500 + 2 + 4 + 3000);
  // A plain file is refused even with the flag set, and it has to survive for the move that
  // follows.
  EXPECT_EQ(OSremoveTree((root + "/a.txt").c_str(), 1), -1);
  std::string mf = work + "/mf";
  EXPECT_EQ(OSmoveFile((root + "/a.txt").c_str(), mf.c_str()), 0);
  EXPECT_EQ(OSfileKind((root + "/a.txt").c_str()), 0);
  EXPECT_EQ(OSdiskSize(mf.c_str()), 1500);
}

TEST_F(OsFiles, ReadLinkIsCutToTheBufferAndTempNamesAreNeverCut) {
  ASSERT_EQ(OSsymlink("abcdefgh", (work + "/l").c_str()), 0);
  char small[5];
  // Four characters fit beside the terminator in five bytes. readlink() itself adds no terminator,
  // so the wrapper must keep a place for it.
  EXPECT_EQ(OSreadLink((work + "/l").c_str(), small, sizeof small), 4);
  EXPECT_STREQ(small, "abcd");
  EXPECT_EQ(OSreadLink((work + "/none").c_str(), small, sizeof small), -1);
  char name[256];
  ASSERT_NE(OStempName(name, sizeof name), nullptr);
  EXPECT_EQ(OSfileKind(name), 0);
  EXPECT_EQ(OSisAbsolute(name), 1);
  char tiny[6];
  // A shortened name could denote some other file, so a buffer that is too small gives null.
  EXPECT_EQ(OStempName(tiny, sizeof tiny), nullptr);
}

TEST_F(OsFiles, AccessBitsAreTranslated) {
  std::string f = tmp.write("work/ro", "x");
  // Read and execute without write. The codes differ from the usual R_OK 4 and X_OK 1: here 1 asks
  // for reading, 2 for writing and 4 for executing, while 0 asks whether the file exists.
  ASSERT_EQ(chmod(f.c_str(), 0500), 0);
  EXPECT_EQ(OSaccess(f.c_str(), 1), 0);
  EXPECT_EQ(OSaccess(f.c_str(), 4), 0);
  EXPECT_EQ(OSaccess(f.c_str(), 0), 0);
  EXPECT_EQ(OSaccess((work + "/none").c_str(), 0), -1);
  ASSERT_EQ(chmod(f.c_str(), 0400), 0);
  // Root may write whatever the mode says, so this refusal is checked for other users only.
  if (geteuid() != 0) {
    EXPECT_EQ(OSaccess(f.c_str(), 2), -1);
  }
  EXPECT_EQ(OSaccess(f.c_str(), 4), -1);  // no execute bit for anyone
}

TEST(OsStreams, FreadFwriteAndFseek) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  // Counts whole blocks, not bytes: six bytes written as one block give 1.
  EXPECT_EQ(OSfwrite(f, "abcdef", 6), 1);
  // Returns the new position, where fseek() would give 0. The seek is also needed before the
  // stream may switch from writing to reading.
  EXPECT_EQ(OSfseek(f, 2, SEEK_SET), 2);
  char buf[4] = {};
  EXPECT_EQ(OSfread(f, buf, 3), 1);
  EXPECT_STREQ(buf, "cde");
  // The reads above moved the position to 5 of 6, so a block of three cannot be completed and
  // counts as 0.
  EXPECT_EQ(OSfread(f, buf, 3), 0);  // only one byte left
  EXPECT_EQ(OSfseek(f, -100, SEEK_SET), -1);
  EXPECT_EQ(OSfseek(f, 0, SEEK_END), 6);
  std::fclose(f);
}

struct PlainCase {
  const char *name;
  int want;
};

TEST(OsNames, PlainNameTable) {
  const PlainCase cases[] = {
      {"book_1.txt", 1}, {"A-b", 1}, {"", 0}, {"a/b", 0}, {"a\\b", 0}, {"a b", 0}, {"a\tb", 0},
      {"a@b", 0}, {"a`b", 0}, {"a\"b", 0}, {"a'b", 0}, {"a!b", 0}, {"a#b", 0}, {"a$b", 0},
      {"a%b", 0}, {"a^b", 0}, {"a&b", 0}, {"a*b", 0}, {"a(b", 0}, {"a)b", 0}, {"a+b", 0},
      {"a=b", 0}, {"a|b", 0}, {"a<b", 0}, {"a>b", 0}, {"a?b", 0}, {"a;b", 0}, {"a:b", 0},
      {"a~b", 0}, {"a\nb", 0}, {"a\rb", 0},
  };
  // Blanks, separators and shell characters each make a name not plain, while letters, digits,
  // "_", "-" and "." pass. An empty name fails as well.
  for (const auto &c : cases) EXPECT_EQ(OSisPlainName(c.name), c.want) << c.name;
  EXPECT_EQ(OSisPlainName(nullptr), 0);
}

}  // namespace
