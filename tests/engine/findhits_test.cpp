// findhits: one query on a compiled book, hits or containing elements one
// a line, exit 1 with the syntax error for a bad query.
#include <cstdio>

#include "indexkit.h"

namespace {

class FindHits : public kit::SandboxTest {
 protected:
  std::string coll() const { return tmp.file("coll"); }
  // The tool's exit status, standard output and standard error.
  int run(const std::string &args, std::string &out, std::string &err) {
    std::string cmd = std::string(FINDHITS) + " " + args + " 2>" + tmp.file("err");
    FILE *p = popen(cmd.c_str(), "r");
    out.clear();
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    err = kit::readFile(tmp.file("err"));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(FindHits, PrintsLeavesOffsetsAndContainingElements) {
  bookkit::Book b("b");
  int root = b.element(-1, "BOOK");
  int p1 = b.element(root, "P");
  int t1 = b.text(p1, "one cat two");
  int em = b.element(p1, "EM");
  int t2 = b.text(em, "cat");
  int p2 = b.element(root, "P");
  int t3 = b.text(p2, "dog cat");
  std::string error;
  ASSERT_TRUE(b.write(bookkit::bookDir(coll(), "b"), bookkit::Options(), &error)) << error;
  ASSERT_TRUE(b.writeIndex(bookkit::indexDir(coll(), "b"), bookkit::IndexOptions(), &error));
  auto n = [&](int node) { return std::to_string(b.numberOf(node)); };
  std::string out, err;
  ASSERT_EQ(run(coll() + " b cat", out, err), 0) << err;
  EXPECT_EQ(out, n(t1) + " 1 1\n" + n(t2) + " 0 1\n" + n(t3) + " 1 1\n");
  ASSERT_EQ(run(coll() + " b \"'dog cat'\"", out, err), 0) << err;
  EXPECT_EQ(out, n(t3) + " 0 2\n");
  // A leading "*": the hit starts in the leaf of the word before.
  ASSERT_EQ(run(coll() + " b \"'* cat'\"", out, err), 0) << err;
  EXPECT_EQ(out, n(t1) + " 0 2\n" + n(t1) + " 2 2\n" + n(t3) + " 0 2\n");
  ASSERT_EQ(run("-e P " + coll() + " b cat", out, err), 0) << err;
  EXPECT_EQ(out, n(p1) + "\n" + n(p2) + "\n");
  ASSERT_EQ(run("-e em " + coll() + " b cat", out, err), 0) << err;
  EXPECT_EQ(out, n(em) + "\n");
  // An element result holds itself.
  ASSERT_EQ(run("-e em " + coll() + " b '<em> cont cat'", out, err), 0) << err;
  EXPECT_EQ(out, n(em) + "\n");
  ASSERT_EQ(run(coll() + " b '<p> cont dog'", out, err), 0) << err;
  EXPECT_EQ(out, n(p2) + " 0 2\n");
  // Bad queries.
  EXPECT_EQ(run(coll() + " b 'cat cont <p>'", out, err), 1);
  EXPECT_NE(err.find("CONT"), std::string::npos);
  EXPECT_EQ(out, "");
  EXPECT_EQ(run(coll() + " b 'cat ... dog'", out, err), 1);
  EXPECT_NE(err.find("syntax error"), std::string::npos);
  EXPECT_EQ(run(coll() + " nobook cat", out, err), 2);
}

}  // namespace
