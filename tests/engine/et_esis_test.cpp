/*
** et_esis_test.cpp
** Books written from an SGML parser's ESIS output walk back to the same elements.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "etkit.h"
#include "os.h"

namespace {

// Chosen for what the book writer must handle: omitted end tags, nested chapters and lists, a
// defaulted attribute, an attribute value with blanks and double quotes, an entity named by an
// attribute, and SDATA between pieces of text. The test below looks for "Second ", so that text
// must stay.
const char *const manual = R"(<!DOCTYPE manual [
<!ELEMENT manual - - (title, chapter+)>
<!ELEMENT title - O (#PCDATA)>
<!ELEMENT chapter - O (title, (para | list | chapter)*)>
<!ELEMENT para - O (#PCDATA | emph | fig)*>
<!ELEMENT emph - - (#PCDATA)>
<!ELEMENT list - - (item+)>
<!ELEMENT item - O (#PCDATA | list)*>
<!ELEMENT fig - O EMPTY>
<!ATTLIST manual version CDATA #REQUIRED lang NAME "en">
<!ATTLIST chapter id ID #IMPLIED role (intro|body) body>
<!ATTLIST emph how CDATA 'say "this"'>
<!ATTLIST fig file ENTITY #REQUIRED>
<!NOTATION gif SYSTEM "gif">
<!ENTITY logo SYSTEM "logo.gif" NDATA gif>
<!ENTITY mdash SDATA "[mdash ]">
<!ENTITY lsquo SDATA "[lsquo ]">
]>
<manual version="1.0 beta">
<title>A Manual
<chapter id=c1 role=intro><title>Start
<para>Text with <emph>stress</emph> &mdash; and a figure <fig file=logo>.
<para>Second &lsquo;quoted&mdash; para.
<chapter id=c2><title>Inner
<list><item>one<list><item>deep</list><item>two</list>
</chapter>
<chapter><title>Lists
<list><item>alpha<item>beta</list>
</manual>
)";

// An HTML 4.01 page against the DTD that Debian ships in sgml-data.
const char *const html = R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01//EN">
<html><head><title>Page</title></head>
<body><h1 id=top>Heading</h1><p class=intro>Hi <a href="#top">there</a>.
<ul><li>a<li>b <em>c</em></ul><table><tr><td>1<td>2</table></body></html>
)";

// Returns the standard output of a shell command, empty when it cannot be started. The exit status
// is not passed on; callers judge the parser by what it printed.
std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// The shell prints a path or name only if the command exists, so empty output means that the
// parser is not installed.
bool haveParser() { return !run("command -v onsgmls 2>/dev/null").empty(); }

// What the parser printed, read here without the book writer: element
// starts with their attributes in order (implied ones have no value), ends,
// the character data and the SDATA texts.
struct Element {
  // One event, a start or an end. Ends carry no attributes, so one comparison serves both kinds,
  // and the order of attributes counts.
  char kind;  // '(' or ')'
  std::string gi;
  std::vector<std::pair<std::string, std::string>> attrs;
  bool operator==(const Element &o) const {
    return kind == o.kind && gi == o.gi && attrs == o.attrs;
  }
};
// The text is one string for the whole document because the writer may split a long text into
// several nodes; comparing piece by piece would then fail on equal content.
struct Parsed {
  std::vector<Element> elements;
  std::string text;
  std::vector<std::string> sdata;
};

// The escapes of ESIS data: \\, \n, \| around SDATA, \nnn octal, \#n;.
void unescapeInto(const std::string &s, std::string &text, std::vector<std::string> *sdata) {
  // Flipped by each \| mark, so the marks must come in pairs. The data a\|[mdash ]\|b adds "ab" to
  // the text and "[mdash ]" to the SDATA list. With a null list, as for attribute values, what
  // stands between the marks is dropped.
  bool inSdata = false;
  std::string entity;
  for (size_t i = 0; i < s.size(); i++) {
    // Chosen anew for each character, since a mark may have switched the target in the round
    // before.
    std::string &out = inSdata ? entity : text;
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char d = s[++i];
    if (d == 'n') {
      out += '\n';
    } else if (d == '|') {
      if (inSdata && sdata) sdata->push_back(entity);
      entity.clear();
      inSdata = !inSdata;
    } else if (d == '#') {
      size_t semi = s.find(';', i);
      out += static_cast<char>(std::stoi(s.substr(i + 1, semi - i - 1)));
      i = semi;
    } else if (d >= '0' && d <= '7') {
      // Takes exactly three digits: for \012 the substring "012" read as octal gives 10, a
      // newline. The index moves on by 2 and the loop adds the third step.
      out += static_cast<char>(std::stoi(s.substr(i, 3), nullptr, 8));
      i += 2;
    } else {
      out += d;
    }
  }
}

// The parser prints attribute lines before the start of their element, so they are collected and
// attached when the "(" line arrives, then cleared for the next element.
Parsed parseEsis(const std::string &esis) {
  Parsed p;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::istringstream in(esis);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    switch (line[0]) {
      case 'A': {
        // Only the first two blanks separate name, type and value; later ones belong to the value.
        // An implied attribute has no value and often no second blank, hence the check for npos.
        // It is left out, as the book does not store it either.
        size_t sp = line.find(' ');
        size_t sp2 = line.find(' ', sp + 1);
        std::string type = line.substr(sp + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp - 1);
        if (type == "IMPLIED") break;
        std::string value;
        if (sp2 != std::string::npos) unescapeInto(line.substr(sp2 + 1), value, nullptr);
        attrs.emplace_back(line.substr(1, sp - 1), value);
        break;
      }
      case '(':
        p.elements.push_back({'(', line.substr(1), attrs});
        attrs.clear();
        break;
      case ')':
        p.elements.push_back({')', line.substr(1), {}});
        break;
      case '-':
        unescapeInto(line.substr(1), p.text, &p.sdata);
        break;
      // Attributes collected before an entity reference are dropped here, so that they do not end
      // up on the next element.
      case '&':
        attrs.clear();
        break;
      default:
        break;
    }
  }
  return p;
}

// The same, walked back out of an open book through the reader.
Parsed walked;
// The traversal callbacks receive no context, so the book and the result are passed through these
// globals. Both must be set before each traversal.
BookHandle *current;
// Rebuilds starts, text and SDATA from the nodes; other node types add nothing. Problems are noted
// with ADD_FAILURE because ASSERT cannot be used in a function that returns int, and the walk goes
// on.
int enter(eid e, const char *) {
  int type = ETtype(current, e);
  if (type == ET_ELEMENT) {
    Element el{'(', ETtag(current, e), {}};
    int n = ETattrCount(current, e);
    for (int i = 1; i <= n; i++) {
      // Larger than the 512 bytes that an attribute string may have, so no name or value is cut by
      // the buffer.
      char name[600], value[600];
      if (!ETattrAt(current, e, i, name, value, sizeof value)) {
        ADD_FAILURE() << "attribute " << i << " of node " << e;
        continue;
      }
      el.attrs.emplace_back(name, value);
    }
    walked.elements.push_back(el);
  } else if (type == ET_TEXT) {
    const char *t = ETtext(current, e);
    if (!t) ADD_FAILURE() << "no text in node " << e;
    walked.text += t ? t : "";
  } else if (type == ET_SDATA) {
    char name[600];
    // An SDATA node keeps its text in an attribute called name. The "?" makes a missing one show
    // as a difference in the comparison.
    walked.sdata.push_back(ETgetAttr(current, e, "name", name, sizeof name, nullptr) ? name : "?");
  }
  return 1;
}
int leave(eid e, const char *) {
  // Only elements have an end in the parser's output; leaving a text or SDATA node must not add an
  // event.
  if (ETtype(current, e) == ET_ELEMENT) walked.elements.push_back({')', ETtag(current, e), {}});
  return 1;
}

class Esis : public etkit::BookTest {};

// Compares the walk of an open book with what the parser printed.
void expectWalkedAsParsed(BookHandle *h, const Parsed &want) {
  // Emptied first, since the result of the previous book is still in the global.
  walked = Parsed();
  current = h;
  EXPECT_EQ(ETtraverse(h, 1, enter, leave), 1);
  // Not fatal, so that with differing counts the loop below still shows the first event where the
  // two lists part.
  EXPECT_EQ(walked.elements.size(), want.elements.size());
  for (size_t i = 0; i < want.elements.size() && i < walked.elements.size(); i++) {
    const Element &g = walked.elements[i], &w = want.elements[i];
    auto show = [](const Element &e) {
      std::string s = e.kind + e.gi;
      for (auto &[n, v] : e.attrs) s += " " + n + "=[" + v + "]";
      return s;
    };
    // Stops at the first difference, as one lost event shifts all that follow. ASSERT leaves only
    // this function, so the caller has to ask HasFatalFailure.
    ASSERT_EQ(g, w) << "event " << i << ": " << show(g) << " against " << show(w);
  }
  EXPECT_EQ(walked.text, want.text);
  EXPECT_EQ(walked.sdata, want.sdata);
}

const char *const htmlCatalogs = "-c /usr/share/sgml/html/dtd/catalog -c /usr/share/sgml/html/entities/catalog";
// The XML declaration has to be read before the document, so it stands last here and the command
// puts the options in front of the source path.
const char *const xmlOptions =
    "-wxml -c /usr/share/xml/docbook/schema/dtd/4.5/catalog "
    "-c /usr/share/xml/docbook/schema/dtd/4.4/catalog -c /usr/share/sgml/dtd/xml-core/catalog "
    "/usr/share/sgml/declaration/xml.dcl";

// The parser and the DTDs come with the packages that scripts/deps installs
// (opensp, sgml-data, docbook-xml); without them the check fails rather than
// passing unseen. The documents that those packages ship under
// /usr/share/doc are used when the system keeps them.
TEST_F(Esis, BooksWalkBackToTheParsedElements) {
  ASSERT_TRUE(haveParser()) << "onsgmls is missing: install the Debian package opensp";
  ASSERT_TRUE(kit::exists("/usr/share/sgml/html/dtd/catalog"))
      << "the HTML DTDs are missing: install the Debian package sgml-data";
  struct Case {
    std::string name;
    std::string source;  // a document written here, or
    std::string path;    // one that Debian ships
    std::string options;
    bool compress;
    bool required;
  };
  // Long texts that the writer splits.
  std::string longManual = manual;
  std::string words;
  // Adds w0 to w899, 30 + 360 + 4000 = 4390 bytes, to one paragraph. The search for w899 further
  // down shows that the end of the split text was kept.
  for (int i = 0; i < 900; i++) words += "w" + std::to_string(i) + " ";
  longManual.replace(longManual.find("Second "), 7, "Second " + words);
  std::vector<Case> cases = {
      {"manual", manual, "", "", false, true},
      {"manualz", longManual, "", "", true, true},
      {"html", html, "", htmlCatalogs, false, true},
      {"nsgmls", "", "/usr/share/doc/opensp/nsgmls.htm", htmlCatalogs, false, false},
      {"sgmlsout", "", "/usr/share/doc/opensp/sgmlsout.htm", htmlCatalogs, true, false},
      {"generic", "", "/usr/share/doc/opensp/generic.htm", htmlCatalogs, false, false},
      {"docbook", "", "/usr/share/doc/docbook-xml/examples/test-4.5.xml", xmlOptions, true, false},
      {"docbook44", "", "/usr/share/doc/docbook-xml/examples/test-4.4.xml", xmlOptions, false, false},
  };
  int shipped = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string src = c.path.empty() ? tmp.write(c.name + ".sgm", c.source) : c.path;
    if (!c.required && !kit::exists(src)) continue;
    std::string errors = tmp.file(c.name + ".err");
    // Error messages go to a file of their own, so that the output holds ESIS lines only and the
    // messages can be shown when a check fails.
    std::string esis = run("SP_CHARSET_FIXED=1 SP_ENCODING=XML onsgmls " + c.options + " " + src +
                           " 2>" + errors);
    ASSERT_FALSE(esis.empty()) << kit::readFile(errors);
    ASSERT_EQ(esis.back(), '\n');
    // The last line must be a lone C, which the parser prints for a conforming document. The
    // search starts two characters from the end to skip the final newline and find the one before
    // the last line.
    ASSERT_EQ(esis.substr(esis.rfind('\n', esis.size() - 2) + 1), "C\n")
        << "the document does not conform: " << kit::readFile(errors);
    bookkit::Book b(c.name);
    std::istringstream in(esis);
    std::string error;
    ASSERT_TRUE(bookkit::readEsis(in, b, &error)) << error;
    bookkit::Options o;
    o.compress = c.compress;
    BookHandle *h = writeAndOpen(b, o);
    ASSERT_NE(h, nullptr);
    Parsed want = parseEsis(esis);
    // Guards against a match of two nearly empty results, which would prove nothing.
    ASSERT_GT(want.elements.size(), 10u);
    expectWalkedAsParsed(h, want);
    // A fatal failure in the helper does not end this test by itself.
    if (HasFatalFailure()) return;
    if (c.name == "manual" || c.name == "manualz") {
      EXPECT_EQ(walked.sdata, (std::vector<std::string>{"[mdash ]", "[lsquo ]", "[mdash ]"}));
      char *text = ETcontent(h, 1, 100000);
      ASSERT_NE(text, nullptr);
      EXPECT_NE(std::string(text).find("stress"), std::string::npos);
      if (c.compress) {
        EXPECT_NE(std::string(text).find("w899"), std::string::npos);
      }
      OSfree(text);
    }
    ETclose(h);
    // Counts documents that were present and compared. The number is only recorded in the test's
    // properties; a system without them still passes.
    if (!c.required) shipped++;
  }
  RecordProperty("shipped_documents", shipped);
}

// Attribute values of every kind that the parser can hand over: white space
// of each sort (a record end arrives as a newline), quotes, "=", empty
// values. Each is followed by another attribute, which must survive it. The
// values that the attribute-string syntax cannot hold are reported and come
// back as their nearest readable values; the SDATA text likewise.
TEST_F(Esis, AttributeValuesOfEveryKindReadBack) {
  ASSERT_TRUE(haveParser()) << "onsgmls is missing: install the Debian package opensp";
  // Values as they stand in the document, delimiters included. A quote of the same kind as the
  // delimiter is written as a character reference, as in 'a"b&#39;c', and so are the control
  // characters.
  const std::vector<std::string> literals = {
      "\"a b\"", "\"a&#9;b\"", "\"a&#10;b\"", "\"a&#13;b\"", "\"a&#11;b\"", "\"a&#12;b\"",
      "\" a\"", "\"a&#12;\"", "\"&#11;\"", "\"a'b\"", "'a\"b'", "\"'a\"", "'\"a'", "\"'\"",
      "'a\"b&#39;c'", "\"a=b\"", "\"=\"", "'a=b\"c&#39;d'", "\"\"", "\"&#233;\"",
      "'&#39;a\"b'", "\"&#34;a'b\"", "'a\"b&#39;c d'",
  };
  std::string doc =
      "<!DOCTYPE vals [\n<!ELEMENT vals - - (v*)>\n<!ELEMENT v - O (#PCDATA)>\n"
      "<!ATTLIST v val CDATA #REQUIRED next CDATA \"n\">\n"
      "<!ENTITY odd SDATA \"'x&#34;y z\">\n]>\n<vals>\n";
  for (const std::string &l : literals) doc += "<v val=" + l + ">\n";
  doc += "<v val=x>&odd;\n</vals>\n";
  std::string src = tmp.write("values.sgm", doc), errors = tmp.file("values.err");
  std::string esis = run("SP_CHARSET_FIXED=1 SP_ENCODING=XML onsgmls " + src + " 2>" + errors);
  ASSERT_NE(esis.find("\nC\n"), std::string::npos) << kit::readFile(errors) << esis;
  // Makes sure that the parser really delivered the special characters. The newline must occur
  // both as \012 and as \n, so both spellings reach the book writer.
  for (const char *escape : {"a\\011b", "a\\012b", "a\\nb", "a\\013b", "a\\014b", "'a\"b", "a\"b'c d"})
    ASSERT_NE(esis.find(escape), std::string::npos) << escape << " missing from\n" << esis;

  bookkit::Book b("values");
  std::istringstream in(esis);
  std::string error;
  // A false result here means that values were altered, not that reading stopped: the book is
  // still filled, and the problems are listed in document order, one on each line.
  EXPECT_FALSE(bookkit::readEsis(in, b, &error));
  EXPECT_EQ(error,
            "element \"V\", attribute \"VAL\": the value ['a\"b] cannot be held (it holds both quotes and "
            "starts with one); stored as [a\"b]\n"
            "element \"V\", attribute \"VAL\": the value [\"a'b] cannot be held (it holds both quotes and "
            "starts with one); stored as [a'b]\n"
            "element \"V\", attribute \"VAL\": the value [a\"b'c d] cannot be held (it holds both quotes and "
            "white space); stored as [a\"bc d]\n"
            "element \"#SDATA\", attribute \"name\": the value ['x\"y z] cannot be held (it holds both "
            "quotes and starts with one); stored as [x\"y z]");
  // The book is whole all the same, with the nearest values in place.
  BookHandle *h = writeAndOpen(b);
  ASSERT_NE(h, nullptr);
  Parsed want = parseEsis(esis);
  // The root, one element for each literal and the last one holding the SDATA entity make
  // literals.size() + 2 elements, each with a start and an end: 2 * (23 + 2) = 50 events.
  ASSERT_EQ(want.elements.size(), 2 * (literals.size() + 2));
  // Pairs the parser's value with the stored one. The parsed result is adjusted by this table, so
  // that the whole walk can be compared in one go.
  const std::pair<std::string, std::string> nearest[] = {
      {"'a\"b", "a\"b"}, {"\"a'b", "a'b"}, {"a\"b'c d", "a\"bc d"}};
  int replaced = 0;
  for (Element &e : want.elements)
    for (auto &[name, value] : e.attrs)
      for (const auto &[from, to] : nearest)
        if (value == from) {
          value = to;
          replaced++;
        }
  // Exactly three, so each row is expected to match once. The value a"b'c also has both quotes,
  // but neither starts with one nor holds white space; it can be held and stays as it is.
  EXPECT_EQ(replaced, 3);
  // Fatal, because the next line writes to the first entry.
  ASSERT_EQ(want.sdata, std::vector<std::string>{"'x\"y z"});
  want.sdata[0] = "x\"y z";
  expectWalkedAsParsed(h, want);
  ETclose(h);
}

}  // namespace
