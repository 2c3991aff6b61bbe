/*
** tok_diff_test.cpp
** The tokenizer against an independent SGML parser: tokdump and
** "onsgmls -wno-valid" read the same documents, both outputs are brought to
** one normal form, and the two must be equal.
**
** The normal form: attributes that are implied (not given, no default) are
** dropped and the rest compared as a set per start tag; adjacent data lines
** are joined, runs of white space collapsed to one space and white space at
** the edges of each run of data dropped (record ends are "\n" on both
** sides); SDATA markers, processing instructions, external data entity
** references and the conformance line "C" compared as they are.
**
** Divergences that the tokenizer's design implies, and how the documents
** and the comparison deal with each; anything else fails the test:
**  1. No SGML declaration: the tokenizer has the reference concrete syntax
**     built in with no capacity or quantity limits. The reference parser is
**     given a declaration of that syntax (docgen::sgmlDeclaration).
**  2. No SHORTREF, USEMAP maps, LINK, CONCUR, DATATAG or RANK: the
**     documents use none of them.
**  3. No start-tag inference, and end tags are implied only by a word
**     search in the content models (no order or occurrence checking), one
**     per call, never at the end of the document: the documents write every
**     start tag and the root's end tag, and leave an end tag out only where
**     the next start tag cannot stand in any element it closes by either
**     reading of the models (docgen.h). An element accepted through an
**     inclusion exception stands in the innermost open element, whatever
**     that element excludes: no end tag is left out before one.
**  4. Literals are kept as written: references in attribute values and in
**     the texts of CDATA, SDATA and PI entities are not replaced; the
**     documents put none there. A character reference stands for its
**     character as data, also a reference to RS, which the reference
**     parser ignores as a record start: the documents refer to RE and
**     SPACE only.
**  5. Record ends follow the tokenizer's own rules and the data options:
**     the dump runs with options 4 and 5 off, and white space is compared
**     collapsed and not at the edges of data.
**  6. Attributes come specified first, then defaulted, in the attribute
**     string: compared as sets. Implied ones are not in the string.
**  7. The external subset of a DOCTYPE is not read: a DTD is pulled in
**     through a parameter entity in the internal subset.
**  8. A SUBDOC entity is not parsed: its reference is one event "&name";
**     the reference parser's subdocument block becomes the same event.
**  9. A "@" processing instruction directly behind a start tag is consumed
**     with the tag (option 6): the documents put "@" instructions behind
**     data only.
** 10. An empty start tag names the innermost open element only with option
**     33, which the dump of the generated documents sets; the reference
**     parser (OMITTAG YES) does the same.
** 11. "#DEFAULT" entities: the reference parser refuses them when its
**     validation is off (they conflict with its implied definitions), so
**     only the unit tests check them.
** 12. Groups and literals are read into work buffers of the largest
**     reader's size (1024): in a real DTD a longer model group is cut with
**     4524, a longer literal with 4589 to 4591, and a start tag whose name
**     was cut from its parent's model is reported with 4585 (and still
**     taken into the innermost element). Those reports are allowed for the
**     shipped DTDs; the events must still be equal, the "C" line then
**     being left out of the comparison.
*/
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "docgen.h"
#include "kit.h"

namespace {

std::string run(const std::string &command, int *status = nullptr) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string quote(const std::string &s) { return "'" + s + "'"; }

std::string tokdumpPath() { return kit::binaryDir() + "/tools/tokdump/tokdump"; }

const char kSdata = '\x01';

// The ESIS escapes: \n, \\, \| (SDATA marker), \nnn octal, \#n;.
std::string unescape(const std::string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char d = s[++i];
    if (d == 'n') {
      out += '\n';
    } else if (d == '|') {
      out += kSdata;
    } else if (d == '#') {
      size_t semi = s.find(';', i);
      if (semi == std::string::npos) break;
      out += static_cast<char>(std::stoi(s.substr(i + 1, semi - i - 1)));
      i = semi;
    } else if (d >= '0' && d <= '7') {
      int v = 0, k = 0;
      while (k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') v = v * 8 + (s[i++] - '0'), k++;
      i--;
      out += static_cast<char>(v);
    } else {
      out += d;
    }
  }
  return out;
}

std::string collapse(const std::string &s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::string show(const std::string &s) {
  std::string out;
  for (char c : s) out += c == kSdata ? std::string("\\|") : std::string(1, c);
  return out;
}

// One side's output in the normal form, one event a line.
std::vector<std::string> normalise(const std::string &esis, bool reference) {
  std::vector<std::string> out;
  std::map<std::string, std::string> attrs;
  std::string data;
  bool haveData = false;
  auto flush = [&] {
    if (!haveData) return;
    std::string d = collapse(data);
    if (!d.empty()) out.push_back("-" + show(d));
    data.clear();
    haveData = false;
  };
  std::istringstream in(esis);
  std::string line;
  int subdoc = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    char kind = line[0];
    std::string rest = line.substr(1);
    if (subdoc) {
      // Inside a subdocument of the reference parser.
      if (kind == '{') subdoc++;
      if (kind == '}') subdoc--;
      continue;
    }
    switch (kind) {
      case 'A': {
        size_t sp = rest.find(' ');
        std::string name = rest.substr(0, sp);
        std::string value = sp == std::string::npos ? "" : rest.substr(sp + 1);
        if (reference) {
          size_t sp2 = value.find(' ');
          std::string type = value.substr(0, sp2);
          if (type == "IMPLIED") break;
          value = sp2 == std::string::npos ? "" : value.substr(sp2 + 1);
        }
        attrs[name] = collapse(unescape(value));
        break;
      }
      case '(':
        flush();
        out.push_back("(" + rest);
        for (const auto &[n, v] : attrs) out.push_back(" " + n + "=" + v);
        attrs.clear();
        break;
      case ')':
        flush();
        out.push_back(")" + rest);
        break;
      case '-':
        data += unescape(rest);
        haveData = true;
        break;
      case '?':
        flush();
        out.push_back("?" + collapse(unescape(rest)));
        break;
      case '&':
        flush();
        out.push_back("&" + rest);
        break;
      case '{':
        // A subdocument: one event, as the tokenizer gives it.
        flush();
        out.push_back("&" + rest);
        subdoc = 1;
        break;
      case 'C':
        flush();
        out.push_back("C");
        break;
      default:
        // Entity, notation and data-attribute lines of the reference
        // parser: not events.
        break;
    }
  }
  flush();
  return out;
}

// "" when equal, else where the two first differ, with some context.
std::string difference(const std::vector<std::string> &got, const std::vector<std::string> &want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) i++;
  if (i == got.size() && i == want.size()) return "";
  std::ostringstream s;
  s << "first difference at event " << i << " of " << got.size() << " (tokdump) and "
    << want.size() << " (onsgmls)\n";
  size_t from = i > 4 ? i - 4 : 0;
  for (size_t k = from; k < i + 4; k++) {
    s << (k == i ? "> " : "  ") << (k < got.size() ? got[k].substr(0, 120) : "(end)") << "   |   "
      << (k < want.size() ? want[k].substr(0, 120) : "(end)") << "\n";
  }
  return s.str();
}

struct Outputs {
  std::string tokdump, tokdumpErrors, onsgmls, onsgmlsErrors;
  int tokdumpStatus = -1, onsgmlsStatus = -1;
};

// Runs both parsers in dir on file; declaration and options as given.
Outputs runBoth(const std::string &dir, const std::string &file, const std::vector<std::string> &options,
                const std::string &catalog) {
  Outputs o;
  std::string opts;
  for (const std::string &opt : options) opts += " -O " + opt;
  std::string cd = "cd " + quote(dir) + " && ";
  o.tokdump = run(cd + quote(tokdumpPath()) + opts + " " + file + " 2>tokdump.err", &o.tokdumpStatus);
  o.tokdumpErrors = kit::readFile(dir + "/tokdump.err");
  o.onsgmls = run(cd + "SP_CHARSET_FIXED=1 onsgmls -wno-valid " + catalog +
                      " decl.dcl " + file + " 2>onsgmls.err",
                  &o.onsgmlsStatus);
  o.onsgmlsErrors = kit::readFile(dir + "/onsgmls.err");
  return o;
}

void requireTools() {
  ASSERT_FALSE(run("command -v onsgmls 2>/dev/null").empty())
      << "onsgmls is missing: install the Debian package opensp";
  ASSERT_TRUE(kit::exists(tokdumpPath())) << tokdumpPath();
}

class TokDiff : public kit::SandboxTest {};

// The normal form itself: the differences it must forgive and those it
// must not.
TEST(TokNormalForm, ForgivesOnlyTheDocumentedDifferences) {
  std::string reference =
      "?prolog  pi\nAID IMPLIED\nAKIND TOKEN BODY\nALANG TOKEN EN\n(SEC\n-a\\n  b \\|[x ]\\| c\n"
      "-\\011d\n(EM\n)EM\nsfile\nNGIF\nEi NDATA GIF\nDDATTR CDATA v\n&i\nSsd\n{sd\n(X\n-in\n)X\n}sd\n)SEC\nC\n";
  std::string tokdump =
      "?prolog pi\nALANG EN\nAKIND BODY\n(SEC\n-a b \n-\\|[x ]\\|\n- c d\n(EM\n)EM\n&i\n&sd\n)SEC\nC\n";
  EXPECT_EQ(difference(normalise(tokdump, false), normalise(reference, true)), "");
  EXPECT_EQ(normalise(tokdump, false),
            (std::vector<std::string>{"?prolog pi", "(SEC", " KIND=BODY", " LANG=EN",
                                      "-a b \\|[x ]\\| c d", "(EM", ")EM", "&i", "&sd", ")SEC", "C"}));
  // Each of these changes of the dump is a real difference.
  const char *const wrong[] = {
      "ALANG EN\nAKIND BODY\n(SEC\n-a b \n-\\|[x ]\\|\n- c d\n(EM\n)EM\n&i\n&sd\n)SEC\nC\n",  // no PI
      "?prolog pi\nALANG FR\nAKIND BODY\n(SEC\n-a b \n-\\|[x ]\\|\n- c d\n(EM\n)EM\n&i\n&sd\n)SEC\nC\n",
      "?prolog pi\nAKIND BODY\n(SEC\n-a b \n-\\|[x ]\\|\n- c d\n(EM\n)EM\n&i\n&sd\n)SEC\nC\n",
      "?prolog pi\nALANG EN\nAKIND BODY\n(SEC\n-a b \n-[x ]\n- c d\n(EM\n)EM\n&i\n&sd\n)SEC\nC\n",
      "?prolog pi\nALANG EN\nAKIND BODY\n(SEC\n-ab \n-\\|[x ]\\|\n- c d\n(EM\n)EM\n&i\n&sd\n)SEC\nC\n",
      "?prolog pi\nALANG EN\nAKIND BODY\n(SEC\n-a b \n-\\|[x ]\\|\n- c d\n(EM\n-\n)EM\n&sd\n)SEC\nC\n",
      "?prolog pi\nALANG EN\nAKIND BODY\n(SEC\n-a b \n-\\|[x ]\\|\n- c d\n(EM\n)EM\n&i\n&sd\n)SEC\n",
      "?prolog pi\nALANG EN\nAKIND BODY\n(SEC\n(EM\n-a b \n-\\|[x ]\\|\n- c d\n)EM\n&i\n&sd\n)SEC\nC\n",
  };
  for (const char *w : wrong) EXPECT_NE(difference(normalise(w, false), normalise(reference, true)), "") << w;
}

// The dump's own interface: events, the conformance line, errors with
// their position, the exit status.
TEST_F(TokDiff, TokdumpPrintsEventsAndReportsErrors) {
  requireTools();
  tmp.write("ok.sgm", "<!DOCTYPE a [<!ENTITY s SDATA \"[s]\">]><a x='1 2'>one\\two &s;<?pi z></a>\n");
  tmp.write("bad.sgm", "<a>\n\n</b></a>\n");
  std::string cd = "cd " + quote(tmp.path()) + " && " + quote(tokdumpPath());
  int status = -1;
  EXPECT_EQ(run(cd + " -O 4=0 -O5=0 ok.sgm 2>err", &status), "AX 1 2\n(A\n-one\\\\two \n-\\|[s]\\|\n?pi z\n)A\nC\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(kit::readFile(tmp.file("err")), "");
  EXPECT_EQ(run(cd + " bad.sgm 2>err", &status), "(A\n)A\n");
  EXPECT_EQ(status, 1);
  std::string err = kit::readFile(tmp.file("err"));
  EXPECT_NE(err.find("bad.sgm:3: [4586] Tok "), std::string::npos) << err;
  for (const char *args : {"", " -O", " -O x=1 ok.sgm", " -Z ok.sgm", " ok.sgm bad.sgm"}) {
    run(cd + args + " >/dev/null 2>&1", &status);
    EXPECT_EQ(status, 2) << args;
  }
}

// Generated documents: every form the tokenizer covers, valid for both.
TEST_F(TokDiff, GeneratedDocumentsGiveTheSameEvents) {
  requireTools();
  const std::string dir = tmp.path();
  std::ofstream(dir + "/decl.dcl") << docgen::sgmlDeclaration();
  int compared = 0;
  for (unsigned seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    docgen::Document doc = docgen::generate(seed);
    ASSERT_TRUE(docgen::write(doc, dir));
    Outputs o = runBoth(dir, doc.name, doc.options, "-c catalog");
    // The generator's documents conform; a failure here is the generator's.
    ASSERT_EQ(o.onsgmlsStatus, 0) << o.onsgmlsErrors;
    EXPECT_EQ(o.tokdumpStatus, 0) << o.tokdumpErrors;
    std::vector<std::string> got = normalise(o.tokdump, false), want = normalise(o.onsgmls, true);
    ASSERT_GT(want.size(), 40u);
    std::string diff = difference(got, want);
    if (!diff.empty()) {
      // Keep the document for a look.
      std::string keep = kit::binaryDir() + "/tokdiff-seed" + std::to_string(seed) + ".sgm";
      std::ofstream(keep) << doc.text;
      ADD_FAILURE() << diff << "document kept as " << keep << "\n" << o.tokdumpErrors;
      continue;
    }
    compared++;
  }
  EXPECT_EQ(compared, 40);
}

// The catalogs of the system give the map: every public identifier they
// name, with a short file name linked to the file (map entries hold file
// names of at most 63 characters).
// Map lines match over the length of the identifier looked up, so an
// identifier that begins another one ("...//EN" and "...//EN//XML") must
// come first: the lines are sorted.
std::string mapFromCatalogs(const std::string &dir) {
  std::map<std::string, std::string> lines;
  std::set<std::string> seenIds, seenCatalogs;
  int links = 0;
  std::vector<std::string> pending = {"/etc/sgml/catalog"};
  while (!pending.empty()) {
    std::string cat = pending.back();
    pending.pop_back();
    if (!seenCatalogs.insert(cat).second) continue;
    std::string text = kit::readFile(cat);
    // Comments between "--" pairs go first.
    text = std::regex_replace(text, std::regex("--[^]*?--"), " ");
    std::string base = cat.substr(0, cat.rfind('/'));
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> std::ws && !in.eof()) {
      if (in.peek() == '"' || in.peek() == '\'') {
        char q = static_cast<char>(in.get());
        std::getline(in, w, q);
      } else {
        in >> w;
      }
      words.push_back(w);
    }
    auto resolve = [&](const std::string &f) { return f[0] == '/' ? f : base + "/" + f; };
    for (size_t i = 0; i + 1 < words.size(); i++) {
      if (words[i] == "CATALOG") {
        pending.push_back(resolve(words[i + 1]));
      } else if (words[i] == "PUBLIC" && i + 2 < words.size()) {
        const std::string &id = words[i + 1];
        std::string file = resolve(words[i + 2]);
        if (!seenIds.insert(id).second || !kit::exists(file)) continue;
        std::string link = "p" + std::to_string(++links);
        if (symlink(file.c_str(), (dir + "/" + link).c_str()) != 0) continue;
        lines[id] = link;
      }
    }
  }
  std::string map;
  for (const auto &[id, link] : lines) map += id + "  " + link + "\n";
  return map;
}

// A book written here against the shipped DTD, every end tag given, so
// that the instance has more than a root to compare.
const char *const kBook = R"(<!DOCTYPE book PUBLIC "-//OASIS//DTD DocBook V4.5//EN">
<book lang="en">
<bookinfo><title>A Book</title><author><firstname>Ann</firstname><surname>Writer</surname></author></bookinfo>
<chapter id="c1"><title>First</title>
<para>Some <emphasis role="strong">text</emphasis> with a <ulink url="http://example.org">link</ulink>
and &mdash; an entity.</para>
<itemizedlist><listitem><para>one</para></listitem><listitem><para>two</para></listitem></itemizedlist>
<programlisting>a &lt; b</programlisting>
<sect1><title>Inner</title><para>More <xref linkend="c1"> text.</para></sect1>
</chapter>
</book>
)";

// The DocBook SGML examples that Debian ships, with their DTD pulled in
// through a parameter entity: the whole DTD with its modules, entity sets,
// marked sections and parameter entities is read by both.
TEST_F(TokDiff, ShippedDocbookExamplesGiveTheSameEvents) {
  requireTools();
  const std::string examples = "/usr/share/doc/docbook/examples";
  ASSERT_TRUE(kit::exists(examples + "/docbk45.sgml"))
      << "the DocBook SGML examples are missing: install the Debian package docbook";
  const std::string dir = tmp.path();
  std::ofstream(dir + "/decl.dcl") << docgen::sgmlDeclaration();
  std::ofstream(dir + "/map.txt") << mapFromCatalogs(dir);
  int compared = 0;
  for (const char *name : {"docbk.sgml", "docbk42.sgml", "docbk43.sgml", "docbk44.sgml", "docbk45.sgml", "book"}) {
    SCOPED_TRACE(name);
    std::string text = std::string(name) == "book" ? kBook : kit::readFile(examples + "/" + name);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, std::regex("<!DOCTYPE +(\\w+) +PUBLIC +\"([^\"]+)\" *>")));
    std::string doctype = "<!DOCTYPE " + m[1].str() + " [\n<!ENTITY % dtd PUBLIC \"" + m[2].str() +
                          "\">\n%dtd;\n]>";
    text = m.prefix().str() + doctype + m.suffix().str();
    std::ofstream(dir + "/" + name) << text;
    Outputs o = runBoth(dir, name, {"4=0", "5=0"}, "");
    ASSERT_EQ(o.onsgmlsStatus, 0) << o.onsgmlsErrors;
    std::vector<std::string> got = normalise(o.tokdump, false), want = normalise(o.onsgmls, true);
    // Only the limits of the work buffers may be reported (12 above).
    std::smatch e;
    std::string errors = o.tokdumpErrors;
    bool limitsOnly = true;
    std::regex number(": \\[([0-9]+)\\] ");
    for (auto it = std::sregex_iterator(errors.begin(), errors.end(), number); it != std::sregex_iterator(); ++it) {
      int n = std::stoi((*it)[1].str());
      // 4585: a start tag whose name was cut from its parent's model; it
      // is still taken into the innermost element.
      if (n >= 4000 && n != 4524 && n != 4589 && n != 4590 && n != 4591 && n != 4585) limitsOnly = false;
    }
    EXPECT_TRUE(limitsOnly) << errors;
    if (o.tokdumpStatus != 0 && !want.empty() && want.back() == "C") want.pop_back();
    std::string diff = difference(got, want);
    EXPECT_EQ(diff, "") << errors;
    ASSERT_GE(want.size(), 2u);
    if (diff.empty()) compared++;
  }
  EXPECT_EQ(compared, 6);
}

}  // namespace
