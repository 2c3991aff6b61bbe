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

namespace {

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

// The Debian HTML DTDs, when they are installed.
const char *const html = R"(<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01//EN">
<html><head><title>Page</title></head>
<body><h1 id=top>Heading</h1><p class=intro>Hi <a href="#top">there</a>.
<ul><li>a<li>b <em>c</em></ul><table><tr><td>1<td>2</table></body></html>
)";
const char *const htmlCatalog = "/usr/share/sgml/html/dtd/catalog";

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

bool haveParser() { return !run("command -v onsgmls 2>/dev/null").empty(); }

std::vector<bookkit::EsisEvent> events;
BookHandle *current;
int enter(eid e, const char *) {
  if (ETtype(current, e) == ET_ELEMENT) {
    const char *a = ETattrs(current, e);
    events.push_back({'(', ETtag(current, e), a ? a : ""});
  }
  return 1;
}
int leave(eid e, const char *) {
  if (ETtype(current, e) == ET_ELEMENT) events.push_back({')', ETtag(current, e), ""});
  return 1;
}

class Esis : public etkit::BookTest {};

TEST_F(Esis, BooksWalkBackToTheParsedElements) {
  if (!haveParser()) GTEST_SKIP() << "onsgmls is not installed";
  struct Case {
    const char *name;
    std::string source;
    std::string options;
    bool compress;
  } cases[] = {
      {"manual", manual, "", false},
      {"manualz", manual + std::string(2600, ' ') + "\n", "", true},
      {"html", html, std::string("-c ") + htmlCatalog, false},
  };
  // Long texts that the writer splits.
  std::string longManual = manual;
  std::string words;
  for (int i = 0; i < 900; i++) words += "w" + std::to_string(i) + " ";
  longManual.replace(longManual.find("Second "), 7, "Second " + words);
  int checked = 0;
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "manualz") c.source = longManual;
    if (std::string(c.name) == "html" && !kit::exists(htmlCatalog)) continue;
    std::string src = tmp.write(std::string(c.name) + ".sgm", c.source);
    std::string esis = run("onsgmls " + c.options + " " + src + " 2>/dev/null");
    ASSERT_FALSE(esis.empty());
    bookkit::Book b(c.name);
    std::istringstream in(esis);
    std::string error;
    ASSERT_TRUE(bookkit::readEsis(in, b, &error)) << error;
    bookkit::Options o;
    o.compress = c.compress;
    BookHandle *h = writeAndOpen(b, o);
    ASSERT_NE(h, nullptr);
    std::istringstream again(esis);
    std::vector<bookkit::EsisEvent> want = bookkit::esisEvents(again);
    ASSERT_GT(want.size(), 10u);
    events.clear();
    current = h;
    EXPECT_EQ(ETtraverse(h, 1, enter, leave), 1);
    EXPECT_EQ(events.size(), want.size());
    for (size_t i = 0; i < want.size() && i < events.size(); i++) {
      ASSERT_EQ(events[i], want[i]) << "event " << i << ": " << events[i].kind << events[i].gi
                                    << " [" << events[i].attrs << "] against " << want[i].kind
                                    << want[i].gi << " [" << want[i].attrs << "]";
    }
    // SDATA and external entity references arrive as their own nodes.
    int sdata = 0, entities = 0;
    for (eid e = 1; e; e = ETnext(h, e)) {
      sdata += ETtype(h, e) == ET_SDATA;
      entities += ETtype(h, e) == ET_ENTITY;
    }
    if (std::string(c.name) != "html") {
      EXPECT_EQ(sdata, 3);
      EXPECT_EQ(entities, 0);  // the figure's entity is an attribute, not a reference
      char *text = ETcontent(h, 1, 100000);
      ASSERT_NE(text, nullptr);
      EXPECT_NE(std::string(text).find("stress"), std::string::npos);
      if (c.compress) {
        EXPECT_NE(std::string(text).find("w899"), std::string::npos);
      }
      free(text);
    }
    ETclose(h);
    checked++;
  }
  EXPECT_GE(checked, 2);
}

}  // namespace
