/*
** tok_next_test.cpp
** The token stream: (input, reader, options) -> tokens and reports, with
** the limits and option sets of the system's readers.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit.h"
#include "reports.h"
#include "tok.h"

namespace {

// The readers' limits and the options each switches.
struct Reader {
  const char *name;
  // Handed to TOKnew in this order. The tests' buffers must hold at least as much, because TOKnext
  // is not told their sizes.
  int nameLimit, textLimit, attrLimit, auxLimit;
  // Pairs of option number and value. make() sets them in this order, before the options of the
  // single case.
  std::vector<std::pair<int, int>> options;
};
// The pair {1, 0} turns qualified names off; with them on, a B inside an A would come as "1 A,B".
// The text limit of 64 is small enough for the rows with long data and long comments to be cut.
const Reader kMenu{"menu", 64, 64, 256, 0, {{1, 0}}};
// Options 4 and 5 decide what becomes of blanks and line ends in data. With both off, "line
// one\nline two" keeps its line end, as the annotations row shows; the font map, which leaves them
// alone, gets "line one line two" from the same kind of text.
const Reader kStyle{"stylesheet", 16, 1024, 1024, 0, {{1, 0}, {2, 1}, {3, 1}, {4, 0}, {5, 0}}};
const Reader kFontMap{"font map", 256, 1024, 256, 0, {{1, 0}, {2, 1}, {3, 1}}};
const Reader kAnnot{"annotations", 256, 512, 256, 0, {{1, 0}}};
// Sets no option at all, so qualified names stay on. The row with "<c/y/" depends on this: it
// expects "1 A,C" and "2 A,C".
const Reader kDefaults{"defaults", 64, 64, 256, 0, {}};

// One token as "code text [attrs] {keyword}", empty parts left out.
std::string show(int code, const char *keyword, const char *text, const char *attrs) {
  // The code is always written, so a bare "24" or "23" is a token with three empty strings. Data
  // is not trimmed: two blanks give "4   ", the code, the separating blank and the two of the
  // text. The expected strings must therefore be exact to the blank.
  std::string s = std::to_string(code);
  if (*text) s += " " + std::string(text);
  if (*attrs) s += " [" + std::string(attrs) + "]";
  if (*keyword) s += " {" + std::string(keyword) + "}";
  return s;
}

// The numbers reported, without the context lines that follow each report
// of a tokenizer (they begin with blanks).
std::vector<int> reported(const kit::ReportLog &log) {
  std::vector<int> out;
  // rfind with position 0 tries only the start of the string, which makes it a test for the
  // prefix; blanks further inside a report do not drop it.
  for (const kit::Report &r : log.reports)
    if (r.text.rfind("  ", 0) != 0) out.push_back(r.number);
  return out;
}

// Turns a document into a list of printable tokens. parse() writes the input to a file, has make()
// create and set up a tokenizer, drains it through tokens() and destroys it, so rows share no
// state. Tests that need a tokenizer to outlive one document call make() and tokens() themselves
// and must destroy it.
class TokNext : public kit::SandboxTest {
 protected:
  // Every token up to code 10 (at most 2000).
  std::vector<std::string> tokens(Tokenizer *tok) {
    std::vector<std::string> out;
    // Larger than any limit in the readers above, the greatest being 1024, so one size serves them
    // all.
    std::vector<char> keyword(1100), text(1100), attrs(1100);
    long offset = -1;
    // The bound turns a stream that never ends into a failed test instead of a hanging one.
    for (int i = 0; i < 2000; i++) {
      int code = TOKnext(tok, keyword.data(), text.data(), attrs.data(), &offset);
      // The end itself is not recorded, so expected lists stop at the last real token.
      if (code == TOK_END) return out;
      out.push_back(show(code, keyword.data(), text.data(), attrs.data()));
    }
    ADD_FAILURE() << "no end after 2000 tokens";
    return out;
  }

  Tokenizer *make(const Reader &r, const std::vector<std::pair<int, int>> &options) {
    Tokenizer *tok = TOKnew(r.nameLimit, r.textLimit, r.attrLimit, r.auxLimit);
    // A fatal assertion cannot be used here, because it returns without a value and this function
    // has to return the tokenizer.
    EXPECT_NE(tok, nullptr);
    for (auto [n, v] : r.options) TOKsetOption(tok, n, v);
    // Set last, so a case overrides its reader. The row that turns option 33 on or option 35 off
    // changes nothing else of the reader's set.
    for (auto [n, v] : options) TOKsetOption(tok, n, v);
    TOKsetSearchDirs(tok, "", "", "");
    return tok;
  }

  std::vector<std::string> parse(const std::string &input, const Reader &r,
                                 const std::vector<std::pair<int, int>> &options = {},
                                 const std::vector<std::string> &empties = {}) {
    Tokenizer *tok = make(r, options);
    // Done before the document is opened, so the elements are known when the first tag is read.
    for (const std::string &e : empties) TOKdefineEmpty(tok, e.c_str());
    std::string path = tmp.write("doc.sgm", input);
    std::vector<std::string> out;
    // The text "not opened" begins with no number and so cannot equal any token; a failed opening
    // shows up as a plain mismatch.
    if (TOKopen(tok, path.c_str())) out = tokens(tok);
    else out.push_back("not opened");
    TOKclose(tok);
    // Destroying belongs to every parse: elements, entities and the prolog flags outlive TOKclose
    // and would reach into the next row.
    TOKdestroy(tok);
    return out;
  }
};

// One row: the input is parsed with the reader's limits and options, then tokens and reports are
// both compared in full. The last member may be left out.
struct Case {
  const char *name;
  std::string input;
  const Reader *reader;
  // Often the only difference between two rows. For "<d><a>x<b>y</d>" with option 8 on, the end
  // tags of A and B are implied with a 5503 each; with option 33 on as well the tokens are the
  // same and nothing is reported.
  std::vector<std::pair<int, int>> options;
  // Codes as the rows use them: 1 and 2 are start and end tags, 3 is the start of an empty
  // element, which gets no 2 later, and 4 is data. 9 stands for something refused, 20 and 21
  // enclose a marked section, 23 closes a declaration and 24 ends the prolog.
  std::vector<std::string> want;
  // An empty list claims that nothing was reported. Order and number both count: "&u;" used twice
  // while undefined gives a single 4514, whereas two implied end tags give two 5503.
  std::vector<int> reports;  // every report, in order
  // Elements for TOKdefineEmpty. MENU defined this way starts with a 3, and since it is never
  // open, its "</menu>" comes as a 9 with 4586.
  std::vector<std::string> empties = {};
};

// Prolog tokens of "<!DOCTYPE D [ ... ]>" around the declarations' tokens.
std::vector<std::string> withSubset(const std::vector<std::string> &decls, const std::vector<std::string> &rest,
                                    const char *name = "D") {
  // The name must be given as the tokenizer shows it, folded to upper case: the default "D" fits
  // inputs that begin with "<!DOCTYPE d [".
  std::vector<std::string> out = {std::string("22 ") + name + " [DOCTYPE='" + name +
                                  "' PUBLICID='' SYSTEMID=''] {DOCTYPE}"};
  out.insert(out.end(), decls.begin(), decls.end());
  // With a subset, the end of the prolog comes before the two closing 23; a DOCTYPE without one
  // gives its 23 first and then the 24.
  out.insert(out.end(), {"24", "23", "23"});
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// A prolog whose D takes both text and E. It decides how the blanks in "</e>  <e>" are read: here
// they are data, "4   ", while in L, which holds only elements, line ends between the items
// vanish.
const char *const kMixed = "<!DOCTYPE d [<!ELEMENT d - - (#PCDATA|e)*><!ELEMENT e - - (#PCDATA)>]>";
// The tokens of the two declarations in kMixed. Both must be changed together.
const std::vector<std::string> kMixedDecls = {"13 D [(#PCDATA|e)*] {ELEMENT}", "23",
                                              "13 E [(#PCDATA)] {ELEMENT}", "23"};

// Builds the table afresh on each call, as some rows are put together from strings. To read a row,
// take "<x><p/net/ after</x>": the first slash ends the start tag of P and enables the second,
// which closes it, hence "1 P", "4 net", "2 P". Where no element enabled it, as in "a/b" inside X,
// the slash comes as a 9 with 5585.
std::vector<Case> cases() {
  std::string words;
  // Ten words of three characters and twenty of four, blank included, make 110, well over the menu
  // reader's text limit of 64. The comment comes in pieces of 62 and 48. As data the same words
  // come in pieces of 46, 44 and 20, each ending after a word's blank.
  for (int i = 0; i < 30; i++) words += "w" + std::to_string(i) + " ";
  return {
      // Documents without a DTD, as every reader parses them.
      {"no doctype", "<a>x</a>", &kMenu, {}, {"24", "1 A", "4 x", "2 A"}, {}},
      {"nothing declared", "<a><b>x</a>", &kMenu, {}, {"24", "1 A", "1 B", "4 x", "2 B", "2 A"}, {}},
      {"undeclared nests in itself", "<a><a>x</a></a>", &kMenu, {}, {"24", "1 A", "1 A", "4 x", "2 A", "2 A"}, {}},
      {"blank lines between undeclared elements", "<a>\n\n<b>x</b>\n\n<b>y</b>\n</a>\n", &kStyle, {},
       {"24", "1 A", "1 B", "4 x", "2 B", "1 B", "4 y", "2 B", "2 A"}, {}},
      {"element defined empty", "<menu name=m>x</menu>", &kMenu, {},
       {"24", "3 MENU [NAME=m]", "4 x", "9 MENU"}, {4586}, {"MENU"}},
      {"undeclared attribute keeps its case", "<a Key='Val' n=V2>", &kMenu, {},
       {"24", "1 A [KEY='Val' N=V2]"}, {}},
      // Record ends, separators and the data options.
      {"line ends after a start tag and before an end tag", "<a>\nline one\nline two\n</a>", &kAnnot, {{4, 0}, {5, 0}},
       {"24", "1 A", "4 line one\nline two", "2 A"}, {}},
      {"line ends become spaces", "<a>\nline one\nline\ttwo\n</a>", &kFontMap, {},
       {"24", "1 A", "4 line one line two", "2 A"}, {}},
      {"separators trimmed by default", "<a>  x  </a>", &kMenu, {}, {"24", "1 A", "4 x ", "2 A"}, {}},
      {"blanks in mixed content are data", std::string(kMixed) + "<d><e>a</e>  <e>b</e></d>", &kStyle, {},
       withSubset(kMixedDecls, {"1 D", "1 E", "4 a", "2 E", "4   ", "1 E", "4 b", "2 E", "2 D"}), {}},
      {"blanks in element content are dropped",
       "<!DOCTYPE l [<!ELEMENT l - - (i+)><!ELEMENT i - - (#PCDATA)>]>\n<l>\n\n<i>a</i>\n\n<i>b</i>\n</l>", &kStyle, {},
       withSubset({"13 L [(i+)] {ELEMENT}", "23", "13 I [(#PCDATA)] {ELEMENT}", "23"},
                  {"1 L", "1 I", "4 a", "2 I", "1 I", "4 b", "2 I", "2 L"}, "L"),
       {}},
      // Character references.
      {"character references", "<a>&#65;b&#RE;c&#SPACE;d&#300;e</a>", &kFontMap, {},
       {"24", "1 A", "4 Ab c d e", "2 A"}, {4541}},
      {"character reference in a literal stays", "<a t='&#65;'>", &kMenu, {}, {"24", "1 A [T='&#65;']"}, {}},
      // Comments and processing instructions.
      {"comment declaration with two comments", "<!--a-- --b--><x></x>", &kMenu, {},
       {"17", "18 a", "18 b", "19", "24", "1 X", "2 X"}, {}},
      {"processing instructions", "<x><?pi x><?ZOP:cmd y></x>", &kMenu, {},
       {"24", "1 X", "25", "4 pi x", "26", "27", "4 cmd y", "28", "2 X"}, {}},
      {"at-instruction goes with its start tag", "<x><?@ignored text>a<?@kept>b</x>", &kMenu, {},
       {"24", "1 X", "4 a", "25", "4 @kept", "26", "4 b", "2 X"}, {}},
      {"at-instruction as data with option 6 off", "<x><?@pi>a</x>", &kMenu, {{6, 0}},
       {"24", "1 X", "25", "4 @pi", "26", "4 a", "2 X"}, {}},
      // SHORTTAG forms and NET.
      {"empty start and end tags", "<x><p>a</><>b</></x>", &kMenu, {},
       {"24", "1 X", "1 P", "4 a", "2 P", "1 P", "4 b", "2 P", "2 X"}, {}},
      {"empty start tag names the open element with option 33", "<x><p>a<>b</></></x>", &kMenu, {{33, 1}},
       {"24", "1 X", "1 P", "4 a", "1 P", "4 b", "2 P", "2 P", "2 X"}, {}},
      {"empty tag without SHORTTAG is data", "<x><>a</x>", &kMenu, {{35, 0}}, {"24", "1 X", "4 <>a", "2 X"}, {4528}},
      {"NET ends the element it enabled", "<x><p/net/ after</x>", &kMenu, {},
       {"24", "1 X", "1 P", "4 net", "2 P", "4 after", "2 X"}, {}},
      {"NET without an enabled element", "<d/<x>a/b</x>", &kMenu, {}, {"24", "1 D", "1 X", "4 a", "9", "4 b", "2 X"}, {5585}},
      {"unclosed tags", "<x<p>a</p</x>", &kMenu, {}, {"24", "1 X", "1 P", "4 a", "2 P", "2 X"}, {}},
      {"unclosed tags without SHORTTAG", "<x<p>a</p</x>", &kMenu, {{35, 0}},
       {"24", "1 X", "1 P", "4 a", "2 P", "2 X"}, {4593, 4540}},
      // Errors of the instance.
      {"end tag of an element not open", "<x>a</y></x>", &kMenu, {}, {"24", "1 X", "4 a", "9 Y", "2 X"}, {4586}},
      {"MSC outside a marked section", "<x>a]]>b</x>", &kMenu, {}, {"24", "1 X", "4 a", "9", "4 b", "2 X"}, {4537}},
      {"undefined entity reported once", "<x>a &u; b &u; c</x>", &kMenu, {}, {"24", "1 X", "4 a  b  c", "2 X"}, {4514}},
      // Declarations.
      {"doctype with only a name", "<!DOCTYPE x><x></x>", &kMenu, {},
       {"22 X {DOCTYPE}", "23", "24", "1 X", "2 X"}, {}},
      {"doctype with an external identifier", "<!DOCTYPE x PUBLIC \"-//A//DTD x//EN\" 'x.dtd'><x></x>", &kMenu, {},
       {"22 X [DOCTYPE='X' PUBLICID='-//A//DTD x//EN' SYSTEMID='x.dtd'] {DOCTYPE}", "23", "24", "1 X", "2 X"}, {}},
      {"every declaration", "<!DOCTYPE d [\n<!ENTITY % p \"(#PCDATA)\">\n<!ENTITY g SYSTEM \"g.txt\">\n"
       "<!ENTITY s SDATA '[s]'>\n<!NOTATION gif SYSTEM \"view gif\">\n<!ENTITY n PUBLIC \"-//A//NONSGML n//EN\" NDATA gif>\n"
       "<!ELEMENT d - O %p;>\n<!ATTLIST d a CDATA #IMPLIED b (x|y) x>\n<!>\n<!USEMAP #EMPTY>\n]><d>",
       &kAnnot, {},
       withSubset({"11 p [(#PCDATA)] {ENTITY}", "23", "12 g [g.txt] {SYSTEM}", "23", "12 s [[s]] {SDATA}", "23",
                   "15 GIF [view gif] {NOTATION}", "23", "12 n {PUBLIC}", "23", "13 D [(#PCDATA)] {ELEMENT}", "23",
                   "14 D [[2 attributes]] {ATTLIST}", "23", "16", "16 {USEMAP}"},
                  {"1 D [B=\"X\"]"}),
       {}},
      {"unsupported and unknown declarations", "<!DOCTYPE d [<!SHORTREF m \"&#TAB;\" t><!FOO bar><!USEMAP m d>]><d>",
       &kAnnot, {}, withSubset({"9 {SHORTREF}", "9 {FOO}", "9 {USEMAP}"}, {"1 D"}), {4507, 4508, 4507}},
      {"SGML declaration refused", "<!SGML \"ISO 8879:1986\" CHARSET>\n<d>", &kAnnot, {}, {"9 {SGML}", "24", "1 D"}, {4507}},
      {"element declared twice keeps the first",
       "<!DOCTYPE d [<!ELEMENT e - O EMPTY><!ELEMENT e - - (#PCDATA)>]><d><e>x</d>", &kAnnot, {},
       withSubset({"13 E [EMPTY] {ELEMENT}", "23", "13 E [(#PCDATA)] {ELEMENT}", "23"}, {"1 D", "3 E", "4 x", "2 D"}),
       {4522}},
      {"entity declared twice keeps the first silently",
       "<!DOCTYPE d [<!ENTITY e \"one\"><!ENTITY e \"two\">]><d>&e;</d>", &kAnnot, {},
       withSubset({"12 e [one] {ENTITY}", "23", "12 e [two] {ENTITY}", "23"}, {"1 D", "4 one", "2 D"}), {}},
      {"name group with minimization and mixed content",
       "<!DOCTYPE d [<!ELEMENT d - - (a|b)*><!ELEMENT (a|b) - O (#PCDATA)>]><d><a>x<b>y</d>", &kAnnot, {{8, 1}},
       withSubset({"13 D [(a|b)*] {ELEMENT}", "23", "13 (A|B) [(#PCDATA)] {ELEMENT}", "23"},
                  {"1 D", "1 A", "4 x", "2 A", "1 B", "4 y", "2 B", "2 D"}),
       {5503, 5503}},
      {"omissible end tags implied quietly with option 33",
       "<!DOCTYPE d [<!ELEMENT d - - (a|b)*><!ELEMENT (a|b) - O (#PCDATA)>]><d><a>x<b>y</d>", &kAnnot, {{8, 1}, {33, 1}},
       withSubset({"13 D [(a|b)*] {ELEMENT}", "23", "13 (A|B) [(#PCDATA)] {ELEMENT}", "23"},
                  {"1 D", "1 A", "4 x", "2 A", "1 B", "4 y", "2 B", "2 D"}),
       {}},
      {"attribute list before the element declaration",
       "<!DOCTYPE d [<!ATTLIST e k CDATA \"v\"><!ELEMENT d - - (e)><!ELEMENT e - O EMPTY>]><d><e></d>", &kAnnot, {},
       withSubset({"14 E [[1 attributes]] {ATTLIST}", "23", "13 D [(e)] {ELEMENT}", "23", "13 E [EMPTY] {ELEMENT}", "23"},
                  {"1 D", "3 E [K=\"v\"]", "2 D"}),
       {}},
      {"element known only by an attribute list, option 7 off",
       "<!DOCTYPE d [<!ATTLIST p x CDATA #IMPLIED>]><d><p>a<p>b</d>", &kAnnot, {{7, 0}},
       withSubset({"14 P [[1 attributes]] {ATTLIST}", "23"}, {"1 D", "1 P", "4 a", "2 P", "1 P", "4 b", "2 P", "2 D"}), {}},
      {"element known only by an attribute list, option 7 on",
       "<!DOCTYPE d [<!ATTLIST p x CDATA #IMPLIED>]><d><p>a<p>b</d>", &kAnnot, {},
       withSubset({"14 P [[1 attributes]] {ATTLIST}", "23"}, {"1 D", "1 P", "4 a", "1 P", "4 b", "2 P", "2 P", "2 D"}), {}},
      {"attribute forms and defaults",
       "<!DOCTYPE d [<!ELEMENT d - - (p*)><!ELEMENT p - O EMPTY>"
       "<!ATTLIST p id ID #REQUIRED al (left|right) left ver CDATA #FIXED \"1\" n NUMBER #IMPLIED"
       " c CDATA #CURRENT t NMTOKENS 'a  b'>]><d><p right c=one><p id=x1 ver=\"2\" n=7><p id='Q' c=\"two\" ver=1></d>",
       &kAnnot, {},
       withSubset({"13 D [(p*)] {ELEMENT}", "23", "13 P [EMPTY] {ELEMENT}", "23", "14 P [[6 attributes]] {ATTLIST}", "23"},
                  {"1 D", "3 P [AL=RIGHT C=one T=\"A  B\" VER=\"1\" ID=\"\"]",
                   "3 P [ID=X1 VER=\"2\" N=7 T=\"A  B\" C=\"one\" AL=\"LEFT\"]",
                   "3 P [ID='Q' C=\"two\" VER=1 T=\"A  B\" AL=\"LEFT\"]", "2 D"}),
       {4579, 4578}},
      {"value without a name and no group", "<!DOCTYPE d [<!ATTLIST d a CDATA #IMPLIED>]><d left right>", &kAnnot, {},
       withSubset({"14 D [[1 attributes]] {ATTLIST}", "23"}, {"1 D"}), {4598}},
      {"CONREF makes an empty element",
       "<!DOCTYPE d [<!ELEMENT d - - (r*)><!ELEMENT r - - (#PCDATA)><!ATTLIST r to IDREF #CONREF>]>"
       "<d><r to=a><r>t</r></d>",
       &kAnnot, {},
       withSubset({"13 D [(r*)] {ELEMENT}", "23", "13 R [(#PCDATA)] {ELEMENT}", "23", "14 R [[1 attributes]] {ATTLIST}", "23"},
                  {"1 D", "3 R [TO=A]", "1 R", "4 t", "2 R", "2 D"}),
       {}},
      // Exceptions: an inclusion is taken into the innermost element, even
      // where that excludes it (a word search, not an automaton).
      {"inclusions and exclusions",
       "<!DOCTYPE d [<!ELEMENT d - - (p*) +(n)><!ELEMENT p - O (#PCDATA) -(n)><!ELEMENT n - O EMPTY>]>"
       "<d><n><p>a<n>b</d>",
       &kAnnot, {},
       withSubset({"13 D [(p*)] {ELEMENT}", "23", "13 P [(#PCDATA)] {ELEMENT}", "23", "13 N [EMPTY] {ELEMENT}", "23"},
                  {"1 D", "3 N", "1 P", "4 a", "3 N", "4 b", "2 P", "2 D"}),
       {}},
      {"exception errors",
       "<!DOCTYPE d [<!ELEMENT d - - ANY -(x) -(y)><!ELEMENT e - - ANY junk>]><d>", &kAnnot, {},
       withSubset({"13 D [ANY] {ELEMENT}", "13 E [ANY] {ELEMENT}"}, {"1 D"}), {4569, 4547}},
      {"declared name run into its minimization", "<!DOCTYPE d [<!ELEMENT (d|e)- O ANY><!ENTITY x\"t\">]><d>&x;", &kAnnot, {},
       withSubset({"13 (D|E) [ANY] {ELEMENT}", "23", "12 x [t] {ENTITY}", "23"}, {"1 D", "4 t"}), {5507, 5507}},
      // CDATA and RCDATA content, marked sections.
      {"CDATA and RCDATA elements",
       "<!DOCTYPE d [<!ENTITY e \"T\"><!ELEMENT d - - (c,r)><!ELEMENT c - - CDATA><!ELEMENT r - - RCDATA>]>"
       "<d><c><b>&e; a</ b</c><r>&e;<b>&#65;</r></d>",
       &kAnnot, {},
       withSubset({"12 e [T] {ENTITY}", "23", "13 D [(c,r)] {ELEMENT}", "23", "13 C [CDATA] {ELEMENT}", "23",
                   "13 R [RCDATA] {ELEMENT}", "23"},
                  {"1 D", "1 C", "4 <b>&e; a</ b", "2 C", "1 R", "4 T<b>A", "2 R", "2 D"}),
       {}},
      {"marked sections in content",
       "<x><![CDATA[<y>&u;]]>z<![ RCDATA [<y>&#66;]]><![IGNORE[<y><![INCLUDE[q]]>w]]><![ TEMP [t]]></x>", &kMenu, {},
       {"24", "1 X", "20 CDATA", "4 <y>&u;", "21", "4 z", "20 RCDATA", "4 <y>B", "21", "20 IGNORE", "16", "21",
        "20 TEMP", "4 t", "21", "2 X"},
       {}},
      {"status from a parameter entity",
       "<!DOCTYPE x [<!ENTITY % s \"IGNORE\"><![%s;[<!ELEMENT x - - EMPTY>]]>]><x></x>", &kAnnot, {},
       withSubset({"11 s [IGNORE] {ENTITY}", "23", "20 IGNORE", "16", "21"}, {"1 X", "2 X"}, "X"), {}},
      {"status keyword errors", "<x><![ BOGUS [a]]><![ INCLUDE ]]></x>", &kMenu, {},
       {"24", "1 X", "20 INCLUDE", "4 a", "21", "9", "2 X"}, {4563, 4560, 4564}},
      // Entity tokens.
      {"entity tokens with the expand flags on",
       "<!DOCTYPE d [<!NOTATION g SYSTEM \"gv\"><!ENTITY s SDATA \"[s]\"><!ENTITY p PI \"app\">"
       "<!ENTITY sd SYSTEM \"sub.sgm\" SUBDOC>]><d>a &s; &p; &sd;</d>",
       &kAnnot, {},
       withSubset({"15 G [gv] {NOTATION}", "23", "12 s [[s]] {SDATA}", "23", "12 p [app] {PI}", "23",
                   "12 sd [sub.sgm] {SYSTEM}", "23"},
                  {"1 D", "4 a ", "31 s", "4 [s]", "32", "25 p", "4 app", "26",
                   "5 #SUBDOC [ sd.ent='sd' sd.pub='' sd.sys='sub.sgm']", "2 D"}),
       {}},
      {"data entity named by an attribute",
       "<!DOCTYPE d [<!NOTATION gif SYSTEM \"gv\"><!ENTITY i SYSTEM \"i.gif\" NDATA gif>"
       "<!ATTLIST f e ENTITY #REQUIRED>]><d><f e=i></d>",
       &kAnnot, {},
       withSubset({"15 GIF [gv] {NOTATION}", "23", "12 i [i.gif] {SYSTEM}", "23", "14 F [[1 attributes]] {ATTLIST}", "23"},
                  {"1 D", "1 F [E=i nd.ent='i' nd.pub='' nd.sys='i.gif' nn.not='GIF' nn.pub='' nn.sys='gv']", "2 F", "2 D"}),
       {}},
      // The end of the prolog.
      {"data before the first tag is kept", "<!DOCTYPE x>text<x></x>", &kMenu, {},
       {"22 X {DOCTYPE}", "23", "24", "4 text", "1 X", "2 X"}, {}},
      {"start tag queued twice", "<!DOCTYPE a [<!ELEMENT a - - (b)*><!ELEMENT b - O (c)><!ELEMENT c - O (#PCDATA)>]>"
       "<a><b><c>x<b><c>y</a>", &kAnnot, {},
       withSubset({"13 A [(b)*] {ELEMENT}", "23", "13 B [(c)] {ELEMENT}", "23", "13 C [(#PCDATA)] {ELEMENT}", "23"},
                  {"1 A", "1 B", "1 C", "4 x", "2 C", "2 B", "1 B", "1 C", "4 y", "2 C", "2 B", "2 A"}, "A"),
       {}},
      // Qualified names (option 1, which no reader keeps on).
      {"qualified names", "<a><b>x</b><c/y/</a>", &kDefaults, {}, {"24", "1 A", "1 A,B", "4 x", "2 A,B", "1 A,C", "4 y", "2 A,C", "2 A"}, {}},
      // A long comment comes in pieces.
      {"long comment", "<!--" + words + "--><a>", &kMenu, {},
       {"17", "18 " + words.substr(0, 62), "18 " + words.substr(62), "19", "24", "1 A"}, {}},
      // Long data comes in pieces cut between words.
      {"long data", "<a>" + words + "</a>", &kMenu, {{4, 0}, {5, 0}},
       {"24", "1 A", "4 w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 ",
        "4 w14 w15 w16 w17 w18 w19 w20 w21 w22 w23 w24 ", "4 w25 w26 w27 w28 w29 ", "2 A"},
       {}},
  };
}

TEST_F(TokNext, TableOfInputsAndTokens) {
  for (const Case &c : cases()) {
    // Names the row and its reader in every failure message, since all rows share the two
    // comparisons below.
    SCOPED_TRACE(std::string(c.name) + " (" + c.reader->name + ")");
    // A new log for each row, made before the parse, so that no report is counted against another
    // row.
    kit::ReportLog log;
    std::vector<std::string> got = parse(c.input, *c.reader, c.options, c.empties);
    // Not fatal, so one broken row still lets its reports and all later rows be checked.
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(reported(log), c.reports);
  }
}

// The trap of the lifecycle flags: they are cleared only at creation, so a
// tokenizer opened again gives no second prolog end and refuses a second
// internal subset's DOCTYPE.
TEST_F(TokNext, ReopenedTokenizerKeepsItsPrologFlags) {
  kit::ReportLog log;
  Tokenizer *tok = make(kAnnot, {});
  // A is declared empty here and not in the second file. That makes it possible to tell later
  // which declarations the tokenizer still holds.
  std::string first = tmp.write("a.sgm", "<!DOCTYPE a [<!ELEMENT a - O EMPTY>]><a>");
  std::string second = tmp.write("b.sgm", "<!DOCTYPE b [<!ELEMENT b - - ANY>]><a><b>x</b>");
  ASSERT_EQ(TOKopen(tok, first.c_str()), 1);
  // A first document takes the normal course: 22 for the DOCTYPE, a 24 at the end of the prolog
  // and a 3 for the empty A.
  EXPECT_EQ(tokens(tok), withSubset({"13 A [EMPTY] {ELEMENT}", "23"}, {"3 A"}, "A"));
  TOKclose(tok);
  // In this second stream the DOCTYPE is a 9 instead of a 22, and three 23 follow the ELEMENT
  // token with no 24 among them. "<a>" is still a 3, known as empty from the first file, so B
  // opens beside it and no end of A is implied.
  ASSERT_EQ(TOKopen(tok, second.c_str()), 1);
  // The definitions of the first file survive; the second DOCTYPE is an
  // error but its subset is read.
  EXPECT_EQ(tokens(tok), (std::vector<std::string>{"9 B [DOCTYPE='B' PUBLICID='' SYSTEMID=''] {DOCTYPE}",
                                                   "13 B [ANY] {ELEMENT}", "23", "23", "23", "3 A", "1 B", "4 x", "2 B"}));
  EXPECT_TRUE(log.has(4572));
  TOKclose(tok);
  TOKdestroy(tok);
}

// NDATA entities: opened as text with the expand flag on, a reference
// token with its description when it is off.
TEST_F(TokNext, NdataEntityAsTextOrReference) {
  // The content is readable text, so it can be seen in the token stream when the entity is opened.
  tmp.write("i.gif", "GIF89a");
  std::string doc = tmp.write("d.sgm",
                              "<!DOCTYPE d [<!NOTATION gif SYSTEM \"gv\"><!ENTITY i SYSTEM \"i.gif\" NDATA gif>]>"
                              "<d>&i;</d>");
  kit::EnvGuard cwd;
  // The system identifier is a bare file name, so the file is found through the working directory.
  cwd.chdir(tmp.path());
  std::vector<std::string> decls = {"15 GIF [gv] {NOTATION}", "23", "12 i [i.gif] {SYSTEM}", "23"};
  for (int flag : {1, 0}) {
    SCOPED_TRACE(flag);
    // A new tokenizer for each setting, because one that is opened again would give no second 24
    // and would refuse the DOCTYPE.
    Tokenizer *tok = make(kAnnot, {});
    ASSERT_EQ(TOKsetExpand(tok, TOK_RN_NDATA, flag), 1);
    ASSERT_EQ(TOKopen(tok, doc.c_str()), 1);
    // With the flag on, 29 and 30 enclose the file's text as data. With it off, a single token 5
    // carries the entity's and the notation's names and identifiers, and "GIF89a" does not appear.
    // The prolog is the same in both.
    std::vector<std::string> want =
        flag ? withSubset(decls, {"1 D", "29 i [GIF]", "4 GIF89a", "30", "2 D"})
             : withSubset(decls, {"1 D", "5 #NDATA [ nd.ent='i' nd.pub='' nd.sys='i.gif' nn.not='GIF' nn.pub='' nn.sys='gv']",
                                  "2 D"});
    EXPECT_EQ(tokens(tok), want);
    TOKclose(tok);
    TOKdestroy(tok);
  }
}

// Failures that leave a usable stream behind.
TEST_F(TokNext, FailuresAreReportedAndTheParseGoesOn) {
  {
    // Each block has a log of its own, so a number expected in one cannot come from another.
    kit::ReportLog log;
    std::vector<char> b(64);
    EXPECT_EQ(TOKnext(nullptr, b.data(), b.data(), b.data(), nullptr), TOK_ERROR);
    Tokenizer *tok = make(kMenu, {});
    // One missing buffer is enough for the call to be refused, while the missing offset pointer in
    // the call after it is accepted.
    EXPECT_EQ(TOKnext(tok, b.data(), nullptr, b.data(), nullptr), TOK_ERROR);
    EXPECT_EQ(TOKnext(tok, b.data(), b.data(), b.data(), nullptr), TOK_END);  // nothing open
    // One 6531 for each of the two refused calls. Asking with nothing open is no error: it gives
    // TOK_END and adds no report.
    EXPECT_EQ(reported(log), (std::vector<int>{6531, 6531}));
    TOKdestroy(tok);
  }
  {
    // An ignored section that never ends.
    kit::ReportLog log;
    // Sections inside an ignored one are counted. The only "]]>" closes the inner INCLUDE, so the
    // IGNORE is still open when the file ends: there is no 21, and "<y>" and the words after it
    // yield no tokens.
    EXPECT_EQ(parse("<x><![ IGNORE [ <y> <![ INCLUDE [ ]]> and on", kMenu),
              (std::vector<std::string>{"24", "1 X", "20 IGNORE"}));
    EXPECT_TRUE(log.has(4566));
  }
  {
    // Attributes that do not fit: reported, and the rest of the tag is
    // still read as the tag's.
    kit::ReportLog log;
    std::string many = "<a";
    // Ten attributes take 6 characters each and thirty take 8, blank included: 300 in all, more
    // than the menu reader's limit of 256 for attributes.
    for (int i = 0; i < 40; i++) many += " n" + std::to_string(i) + "=v" + std::to_string(i);
    many += ">text</a>";
    std::vector<std::string> got = parse(many, kMenu);
    // Fatal, because the lines below index the four tokens.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "24");
    // Twenty characters: the code and name, two whole attributes and the start of a third. Names
    // are folded to upper case, unquoted values of undeclared attributes are not.
    EXPECT_EQ(got[1].substr(0, 20), "1 A [N0=v0 N1=v1 N2=");
    // show() adds six characters of its own, "1 A [" and "]", so the bound of 259 leaves at most
    // 253 for the attributes.
    EXPECT_LE(got[1].size(), 4u + 255u);
    // The attributes that were dropped must not turn up as data before the text.
    EXPECT_EQ(got[2], "4 text");
    EXPECT_EQ(got[3], "2 A");
    EXPECT_TRUE(log.has(4567));
  }
  {
    // An attribute list of more than the 1000 definitions the
    // declaration takes.
    kit::ReportLog log;
    std::string decl = "<!DOCTYPE d [<!ATTLIST d";
    // One definition more than the declaration takes, a0 to a1000.
    for (int i = 0; i < 1001; i++) decl += " a" + std::to_string(i) + " CDATA #IMPLIED";
    decl += ">]><d>";
    std::vector<std::string> got = parse(decl, kAnnot);
    // Checked first because the second token is indexed below; the first one is the DOCTYPE.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1], "14 D [[1000 attributes]] {ATTLIST}");
    // The tag after the overlong list is still read. It shows no attributes, as #IMPLIED ones
    // without a value are left out.
    EXPECT_EQ(got.back(), "1 D");
    EXPECT_TRUE(log.has(6510));
  }
}

// Buffers too small for any text (limits of 0 and 1 are allowed) still
// let the parse run to its end.
TEST_F(TokNext, TinyLimitsStillReachTheEnd) {
  kit::ReportLog log;
  // A name limit of 16 with room for a single character of text and of attributes, and none in the
  // last limit.
  const Reader tiny{"tiny", 16, 1, 1, 0, {{1, 0}}};
  std::vector<std::string> got = parse("<d>text <e>x</e><!--a comment--><e/y/ more</d>", tiny);
  // Names, data and comments are cut to nothing, but the tokens keep their
  // order and no empty data token is made.
  EXPECT_EQ(got, (std::vector<std::string>{"24", "1", "1", "2", "17", "18", "19", "1", "2", "2"}));
}

// The offset out-argument: characters consumed in the innermost entity
// when the token began.
TEST_F(TokNext, OffsetOfEachToken) {
  Tokenizer *tok = make(kMenu, {});
  std::string path = tmp.write("o.sgm", "<a>xy<b>z</b></a>");
  ASSERT_EQ(TOKopen(tok, path.c_str()), 1);
  // Exactly the menu reader's limits for names, text and attributes, the least these buffers may
  // hold.
  std::vector<char> k(64), t(64), a(256);
  std::vector<long> offsets;
  long offset = -1;
  while (TOKnext(tok, k.data(), t.data(), a.data(), &offset) != TOK_END) offsets.push_back(offset);
  // 24 and the first tag at 0, data at 3, <b> (found behind the data) at 5, ...
  EXPECT_EQ(offsets, (std::vector<long>{0, 0, 3, 5, 8, 9, 13}));
  TOKdestroy(tok);
}

}  // namespace
