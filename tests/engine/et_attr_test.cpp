/*
** et_attr_test.cpp
** Attribute values written by the book writer read back through the element
** tree: white space of every kind, quotes, "=", empty values, the values that
** the syntax cannot hold, and long attribute strings cut to whole pairs.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "etkit.h"

namespace {

class Attr : public etkit::BookTest {};

struct Case {
  std::string value;
  std::string written;  // the pair as the .dat file holds it
  std::string stored;   // what reads back; the value itself when empty and not unheld
  bool unheld;          // reported as a value that cannot be held
};

const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      {"plain", "v=plain", "", false},
      {"", "v=\"\"", "", false},
      {"a b", "v=\"a b\"", "", false},
      {"a\tb", "v=\"a\tb\"", "", false},
      {"a\nb", "v=\"a\nb\"", "", false},
      {"a\vb", "v=\"a\vb\"", "", false},
      {"a\fb", "v=\"a\fb\"", "", false},
      {"a\rb", "v=\"a\rb\"", "", false},
      {" a", "v=\" a\"", "", false},
      {"a\f", "v=\"a\f\"", "", false},
      {"\r", "v=\"\r\"", "", false},
      {"a'b", "v=\"a'b\"", "", false},
      {"a\"b", "v='a\"b'", "", false},
      {"'a", "v=\"'a\"", "", false},
      {"\"a", "v='\"a'", "", false},
      {"'", "v=\"'\"", "", false},
      {"\"", "v='\"'", "", false},
      {"a'b\"c", "v=a'b\"c", "", false},
      {"a=b", "v=\"a=b\"", "", false},
      {"=", "v=\"=\"", "", false},
      {"a=b'c\"d", "v=a=b'c\"d", "", false},
      {"a\"b c", "v='a\"b c'", "", false},
      {"\xE9t\xE9", "v=\xE9t\xE9", "", false},
      // Both quotes and a quote first, or both quotes and white space.
      {"'a\"b", "v='a\"b'", "a\"b", true},
      {"\"a'b", "v=\"a'b\"", "a'b", true},
      {"a'b\"c d", "v='ab\"c d'", "ab\"c d", true},
      {"\"'\"x y", "v='\"\"x y'", "\"\"x y", true},
      {"''\"a", "v=\"''a\"", "''a", true},
      {"'\"", "v='\"'", "\"", true},
      {"a'\r\"", "v='a\r\"'", "a\r\"", true},
      {std::string("a\0b", 3), "v=ab", "ab", true},
  };
  return all;
}

std::string shownValue(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c != 0x7f) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// Every value between two other pairs, one element each, written and read
// back: the pair comes back whole and the pairs around it untouched.
TEST_F(Attr, ValuesReadBackThroughTheTree) {
  bookkit::Book b("attrs");
  int root = b.element(-1, "ROOT");
  std::vector<int> nodes;
  std::vector<std::string> errors;
  for (const Case &c : cases()) {
    std::string error;
    nodes.push_back(b.element(root, "E", {{"u", "first"}, {"v", c.value}, {"w", "next"}}, &error));
    errors.push_back(error);
  }
  BookHandle *h = writeAndOpen(b);
  ASSERT_NE(h, nullptr);
  for (size_t i = 0; i < cases().size(); i++) {
    const Case &c = cases()[i];
    SCOPED_TRACE("value [" + shownValue(c.value) + "]");
    eid e = b.numberOf(nodes[i]);
    const char *attrs = ETattrs(h, e);
    ASSERT_NE(attrs, nullptr);
    EXPECT_EQ(shownValue(attrs), shownValue("u=first " + c.written + " w=next"));
    ASSERT_EQ(ETattrCount(h, e), 3);
    const std::string want = c.unheld ? c.stored : c.value;
    const std::pair<std::string, std::string> pairs[] = {{"u", "first"}, {"v", want}, {"w", "next"}};
    for (int k = 1; k <= 3; k++) {
      char name[64], value[64];
      ASSERT_NE(ETattrAt(h, e, k, name, value, sizeof value), nullptr) << k;
      EXPECT_EQ(name, pairs[k - 1].first);
      EXPECT_EQ(shownValue(value), shownValue(pairs[k - 1].second));
    }
    char value[64];
    EXPECT_STREQ(ETgetAttr(h, e, "w", value, sizeof value, nullptr), "next");
    if (c.unheld) {
      EXPECT_EQ(errors[i].find("element \"E\", attribute \"v\": the value ["), 0u) << errors[i];
      EXPECT_NE(errors[i].find("stored as [" + shownValue(c.stored) + "]"), std::string::npos) << errors[i];
      EXPECT_EQ(errors[i].find('\n'), std::string::npos) << errors[i];
    } else {
      EXPECT_EQ(errors[i], "");
    }
  }
  ETclose(h);
}

// The single-pair builder and the SDATA references report alike; the
// element call keeps the lines already in *error.
TEST_F(Attr, ProblemsNameTheElementAndTheAttribute) {
  std::string problem = "untouched";
  EXPECT_EQ(bookkit::attr("id", "x y", &problem), "id=\"x y\"");
  EXPECT_EQ(problem, "untouched");
  EXPECT_EQ(bookkit::attr("id", "'a\"b c", &problem), "id='a\"b c'");
  EXPECT_EQ(problem,
            "attribute \"id\": the value ['a\"b c] cannot be held (it holds both quotes and starts "
            "with one); stored as [a\"b c]");
  EXPECT_EQ(bookkit::attr("id", std::string("x\0\t'\"", 5), &problem), "id='x\t\"'");
  EXPECT_EQ(problem,
            "attribute \"id\": the value [x\\x00\\x09'\"] cannot be held (it holds a NUL character and "
            "holds both quotes and white space); stored as [x\\x09\"]");

  bookkit::Book b("problems");
  std::string error = "earlier";
  int root = b.element(-1, "ROOT", {{"a", "'1\""}, {"b", "ok"}, {"c", "\"2'"}}, &error);
  ASSERT_GE(root, 0);
  EXPECT_EQ(b.payload(root), "a='1\"' b=ok c=\"2'\"");
  EXPECT_EQ(error,
            "earlier\n"
            "element \"ROOT\", attribute \"a\": the value ['1\"] cannot be held (it holds both quotes and "
            "starts with one); stored as [1\"]\n"
            "element \"ROOT\", attribute \"c\": the value [\"2'] cannot be held (it holds both quotes and "
            "starts with one); stored as [2']");
  error.clear();
  int sd = b.sdata(root, "'[x\" ]", &error);
  ASSERT_GE(sd, 0);
  EXPECT_EQ(b.payload(sd), "name='[x\" ]'");
  EXPECT_EQ(error.find("element \"#SDATA\", attribute \"name\": "), 0u) << error;
  error.clear();
  EXPECT_GE(b.entity(root, "ent", {{"n", "a'\" b"}}, &error), 0);
  EXPECT_EQ(error.find("element \"ent\", attribute \"n\": "), 0u) << error;
  error.clear();
  EXPECT_GE(b.element(root, "E", {{"n", "fine"}, {"m", ""}}, &error), 0);
  EXPECT_EQ(error, "");
}

// Attribute strings over 512 bytes keep the leading pairs that fit whole, as
// the readers split them: a quote inside an unquoted value opens nothing, and
// a pair that ends on the 512th byte is kept.
TEST_F(Attr, LongStringsKeepTheirLeadingWholePairs) {
  bookkit::Book b("long");
  int root = b.element(-1, "ROOT");
  const std::string first = "a=x'y\"z";                          // 7 bytes
  const std::string second = "p=" + std::string(502, 'q');         // ends at byte 512
  int exact = b.element(root, "E", {{"a", "x'y\"z"}, {"p", std::string(502, 'q')}, {"z", "1"}}, nullptr);
  int over = b.element(root, "E", {{"a", "x'y\"z"}, {"p", std::string(503, 'q')}, {"z", "1"}}, nullptr);
  // A blank inside a quoted value and a quote inside quotes of the other kind.
  int inner = b.element(root, "E", {{"b", std::string(120, 'r') + " " + std::string(129, 'r')}, {"c", "'"},
                                    {"d", std::string(300, 's')}}, nullptr);
  BookHandle *h = writeAndOpen(b);
  ASSERT_NE(h, nullptr);
  const char *a = ETattrs(h, b.numberOf(exact));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a), first + " " + second);
  EXPECT_EQ(ETattrCount(h, b.numberOf(exact)), 2);
  a = ETattrs(h, b.numberOf(over));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a), first);
  a = ETattrs(h, b.numberOf(inner));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(a), "b=\"" + std::string(120, 'r') + " " + std::string(129, 'r') + "\" c=\"'\"");
  ETclose(h);
}

}  // namespace
