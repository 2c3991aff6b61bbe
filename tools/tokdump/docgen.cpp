/*
** docgen.cpp
** Generated SGML documents: a fixed DTD that uses every declaration form,
** and a random instance that is valid against it.
*/
#include "docgen.h"

#include <cstdint>
#include <cstdio>
#include <set>

namespace docgen {

namespace {

// The internal subset. The element declarations of list, item, pre and
// lit live in the external parameter entity "mod.ent", found through the
// map; an ignored marked section holds nested sections and declarations
// that would change the models if they were read.
const char *const subset = R"(<!DOCTYPE doc [
<!-- generated test DTD -- -- a second comment in the same declaration -->
<?prolog instruction?>
<!ENTITY % inc "INCLUDE">
<!ENTITY % ign 'IGNORE'>
<!ENTITY % mix "#PCDATA|em|q|ref|img">
<!ENTITY % mod PUBLIC "-//ORVEX//ENTITIES Generated Module//EN">
<!ELEMENT doc - - (head, (sec|note)+) +(anchor)>
<!ELEMENT head - O (title, meta*)>
<!ELEMENT title - O (%mix;)*>
<!ELEMENT meta - O EMPTY>
<!ELEMENT sec - O (title, (para|list|pre|lit|sec)*)>
<![ %ign; [
  <!ELEMENT para - - ANY>
  <![ %inc; [ <!ELEMENT em - - ANY> ]]>
  <![ IGNORE [ <![ CDATA [ <!ELEMENT q - - ANY> ]]> ]]>
  <!ATTLIST sec extra CDATA #REQUIRED>
]]>
<![ %inc; [
<!ELEMENT para - O (%mix;|list)* -(anchor)>
]]>
<!ATTLIST doc version CDATA #REQUIRED
              status (draft|final) draft>
%mod;
<!ELEMENT (em|q) - - (#PCDATA|em|q)*>
<!ELEMENT (ref|img) - O EMPTY>
<!ELEMENT anchor - O EMPTY>
<!ELEMENT note - - ANY>
<!ATTLIST sec id ID #IMPLIED
              kind (intro|body|annex) body
              lang NAME "en"
              role CDATA #FIXED "section"
              cls NAMES #IMPLIED
              n NUTOKEN #IMPLIED
              level NUMBER #IMPLIED>
<!ATTLIST para align (left|right|center) left
               nums NUMBERS #IMPLIED
               tok NMTOKEN #IMPLIED
               toks NMTOKENS "a b"
               nuts NUTOKENS #IMPLIED>
<!ATTLIST ref to IDREF #REQUIRED
              also IDREFS #IMPLIED>
<!ATTLIST img file ENTITY #REQUIRED
              alts ENTITIES #IMPLIED
              fmt NOTATION (gif|png) #IMPLIED>
<!ATTLIST (em|q) style CDATA #CURRENT>
<!ATTLIST note copy IDREF #CONREF
               by CDATA 'the "editor"'>
<!ATTLIST anchor name NAME #IMPLIED>
<!ATTLIST meta key CDATA #REQUIRED
               value CDATA "">
<!NOTATION gif SYSTEM "gifview">
<!NOTATION png PUBLIC "-//ORVEX//NOTATION Portable Network Graphics//EN">
<!ENTITY logo SYSTEM "logo.gif" NDATA gif>
<!ENTITY pic PUBLIC "-//ORVEX//NONSGML Picture//EN" NDATA png>
<!ENTITY mdash SDATA "[mdash ]">
<!ENTITY pi1 PI "app data">
<!ENTITY cd CDATA "cdata <text> here">
<!ENTITY txt "internal text with <em>markup</em> inside">
<!ENTITY txt "a second definition that is not used">
<!ENTITY chap SYSTEM "chap.sgm">
<!ENTITY pub PUBLIC "-//ORVEX//TEXT Public Text//EN">
<!ENTITY sd SYSTEM "sub.sgm" SUBDOC>
<!ENTITY stag STARTTAG "em">
<!ENTITY etag ENDTAG "em">
<!>
]>
)";

const char *const module = R"(<!-- the module read through the map -->
<!ELEMENT list - - (item+)>
<!ELEMENT item - O (#PCDATA|para|list)*>
<!ELEMENT pre - - CDATA>
<!ELEMENT lit - - RCDATA>
<!ATTLIST list compact (compact) #IMPLIED>
)";

const char *const chapter = "<para>From the chapter file &mdash; with <em>markup</em>.</para>\n";
const char *const subdoc =
    "<!DOCTYPE x [<!ELEMENT x - - (#PCDATA)>]>\n<x>the subdocument</x>\n";

const char *const declaration = R"(<!SGML "ISO 8879:1986"
CHARSET
  BASESET "ISO 646-1983//CHARSET International Reference Version (IRV)//ESC 2/5 4/0"
  DESCSET 0 9 UNUSED 9 2 9 11 2 UNUSED 13 1 13 14 18 UNUSED 32 95 32 127 1 UNUSED
  BASESET "ISO Registration Number 100//CHARSET ECMA-94 Right Part of Latin Alphabet Nr. 1//ESC 2/13 4/1"
  DESCSET 128 32 UNUSED 160 96 32
CAPACITY SGMLREF TOTALCAP 99000000 ENTCAP 99000000 ENTCHCAP 99000000
  ELEMCAP 99000000 GRPCAP 99000000 EXGRPCAP 99000000 EXNMCAP 99000000
  ATTCAP 99000000 ATTCHCAP 99000000 AVGRPCAP 99000000 NOTCAP 99000000
  NOTCHCAP 99000000 IDCAP 99000000 IDREFCAP 99000000 MAPCAP 99000000
  LKSETCAP 99000000 LKNMCAP 99000000
SCOPE DOCUMENT
SYNTAX
  SHUNCHAR CONTROLS 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23
    24 25 26 27 28 29 30 31 127
  BASESET "ISO 646-1983//CHARSET International Reference Version (IRV)//ESC 2/5 4/0"
  DESCSET 0 128 0
  FUNCTION RE 13 RS 10 SPACE 32 TAB SEPCHAR 9
  NAMING LCNMSTRT "" UCNMSTRT "" LCNMCHAR "-." UCNMCHAR "-."
    NAMECASE GENERAL YES ENTITY NO
  DELIM GENERAL SGMLREF SHORTREF SGMLREF
  NAMES SGMLREF
  QUANTITY SGMLREF ATTCNT 1000 ATTSPLEN 100000 GRPCNT 1000 GRPGTCNT 1000
    GRPLVL 100 LITLEN 100000 NAMELEN 1000 PILEN 100000 TAGLEN 100000 TAGLVL 1000
FEATURES
  MINIMIZE DATATAG NO OMITTAG YES RANK NO SHORTTAG YES
  LINK SIMPLE NO IMPLICIT NO EXPLICIT NO
  OTHER CONCUR NO SUBDOC YES 99 FORMAL NO
APPINFO NONE>
)";

// The elements and what each may hold, for the end-tag decisions.
enum Kind { kModel, kEmpty, kCdata, kRcdata, kAny };
struct Def {
  const char *gi;
  Kind kind;
  bool endOmissible;
  std::set<std::string> words;  // element names in the model group
};
const Def defs[] = {
    {"doc", kModel, false, {"head", "sec", "note"}},
    {"head", kModel, true, {"title", "meta"}},
    {"title", kModel, true, {"em", "q", "ref", "img"}},
    {"meta", kEmpty, true, {}},
    {"sec", kModel, true, {"title", "para", "list", "pre", "lit", "sec"}},
    {"para", kModel, true, {"em", "q", "ref", "img", "list"}},
    {"em", kModel, false, {"em", "q"}},
    {"q", kModel, false, {"em", "q"}},
    {"ref", kEmpty, true, {}},
    {"img", kEmpty, true, {}},
    {"anchor", kEmpty, true, {}},
    {"note", kAny, false, {}},
    {"list", kModel, false, {"item"}},
    {"item", kModel, true, {"para", "list"}},
    {"pre", kCdata, false, {}},
    {"lit", kRcdata, false, {}},
};
const Def &def(const std::string &gi) {
  for (const Def &d : defs)
    if (gi == d.gi) return d;
  return defs[0];
}

// One step of the serialised instance.
struct Step {
  enum Type { Start, End, Text } type;
  std::string gi;
  std::string attrs;     // " a=b ..." as written (start tags)
  std::string text;      // Text: written as it stands
  bool excluded = false; // Start/End: the anchor is excluded here
  bool net = false;      // Start: ended by NET; End: written as NET
  bool noEnd = false;    // Start of an element with no end tag
};

class Gen {
 public:
  explicit Gen(unsigned seed) : state_(seed * 2654435761u + 12345u) {}

  unsigned next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  unsigned pick(unsigned n) { return n ? next() % n : 0; }
  bool chance(unsigned percent) { return pick(100) < percent; }

  std::string gi(const std::string &name) {
    // Element names in any case: the parsers fold them.
    unsigned how = pick(6);
    if (how == 0) {
      std::string s = name;
      for (char &c : s) c = static_cast<char>(c - 'a' + 'A');
      return s;
    }
    if (how == 1) {
      std::string s = name;
      s[0] = static_cast<char>(s[0] - 'a' + 'A');
      return s;
    }
    return name;
  }

  std::string word() {
    static const char *const words[] = {
        "alpha", "beta", "gamma", "delta", "text", "data", "SGML", "word", "line",
        "value", "Mixed", "a", "b", "x", "42", "3.14", "end.", "comma,", "(paren)",
        "semi;", "colon:", "quote\"d", "it's", "ex!", "q?", "a-b", "#hash", "%pc",
        "[br]", "a > b", "a < b", "a & b", "]", "x=y", "{c}", "_u_"};
    return words[pick(sizeof words / sizeof *words)];
  }

  // Plain words with separators; no markup and no "/" (which is NET
  // inside a NET-enabled element).
  std::string words(unsigned n) {
    std::string s;
    for (unsigned i = 0; i < n; i++) {
      if (i) {
        unsigned sep = pick(12);
        s += sep == 0 ? "\n" : sep == 1 ? "\t" : sep == 2 ? "  " : " ";
      }
      s += word();
    }
    return s;
  }

  std::vector<Step> steps;
  std::vector<std::string> ids;
  bool subdocs = true;  // references to the subdocument entity
  bool styled = false;
  size_t size = 0;

  void text(const std::string &t) {
    steps.push_back({Step::Text, "", "", t});
    size += t.size();
  }

  void start(const std::string &name, const std::string &attrs, bool excluded, bool noEnd = false,
             bool net = false) {
    Step s{Step::Start, name, attrs, ""};
    s.excluded = excluded;
    s.noEnd = noEnd;
    s.net = net;
    steps.push_back(s);
    size += name.size() + attrs.size() + 2;
  }
  void end(const std::string &name, bool excluded, bool net = false) {
    Step s{Step::End, name, "", ""};
    s.excluded = excluded;
    s.net = net;
    steps.push_back(s);
    size += name.size() + 3;
  }

  std::string quoted(const std::string &v) {
    return chance(50) ? "\"" + v + "\"" : "'" + v + "'";
  }
  std::string newId() {
    std::string id = "s" + std::to_string(ids.size() + 1);
    ids.push_back(id);
    return id;
  }
  std::string anyId() { return ids.empty() ? newId() : ids[pick(static_cast<unsigned>(ids.size()))]; }

  // Inline pieces of mixed content. Every one is valid where %mix; is.
  void inlinePiece(bool emAllowed, bool inPara) {
    switch (pick(emAllowed ? 26 : 19)) {
      case 0: text("&mdash;"); break;
      case 1: text(" &mdash\n"); break;
      case 2: text("&cd;"); break;
      case 3: text("&pub;"); break;
      case 4: text(subdocs ? "&sd;" : "&mdash;"); break;
      case 5: text(chance(50) ? "&logo;" : "&pic;"); break;
      case 6: text("&pi1;"); break;
      case 7: text(" &#66; "); break;
      case 8: text(" &#65;&#66;c "); break;
      case 9: text(" a&#RE;b "); break;
      case 10: text(" x&#SPACE;y&#32;z&#9;w "); break;
      case 11: text(" &#60; and &#62; "); break;
      case 12: text("<?target some data?>"); break;
      case 13: text("<?ZOP:command arg>"); break;
      case 14: text("<!-- a comment -- -- two -->"); break;
      case 15: text("<!>"); break;
      case 16: text(" amp&#38; and "); break;
      case 17:
        if (!steps.empty() && steps.back().type == Step::Text) text("<?@ after text>");
        else text(words(2));
        break;
      case 18:
        if (inPara) markedSection();
        else text(words(3));
        break;
      case 19: text("&txt;"); break;
      case 20: text("&stag;started by an entity&etag;"); break;
      default: inlineElement(); break;
    }
  }

  void markedSection() {
    static const char *const sections[] = {
        "<![ INCLUDE [ included text ]]>",
        "<![ %inc; [ included through an entity ]]>",
        "<![ TEMP [ temporary text ]]>",
        "<![ IGNORE [ <para>ignored <em>markup</em> ]]>",
        "<![ IGNORE [ outer <![ INCLUDE [ inner <![ CDATA [ deep ]]> ]]> still ignored ]]>",
        "<![ %ign; [ hidden &mdash; text ]]>",
        "<![ TEMP IGNORE [ hidden by the higher keyword ]]>",
        "<![ CDATA [ <em>not a tag</em> &mdash; & ]]>",
        "<![ RCDATA [ &mdash; <x> &#65; ]]>",
        "<![ INCLUDE RCDATA [ rc &mdash; <y> ]]>",
        "<![ INCLUDE [ with <em style=ms>a tag</em> ]]>",
    };
    text(sections[pick(sizeof sections / sizeof *sections)]);
  }

  std::string emAttrs() {
    if (!styled || chance(30)) {
      styled = true;
      return " style=" + quoted("s" + std::to_string(pick(5)));
    }
    return "";
  }

  void inlineElement(bool phrase = false) {
    switch (phrase ? pick(2) : pick(5)) {
      case 0:
      case 1: {
        std::string name = chance(60) ? "em" : "q";
        if (styled && chance(25)) {
          // NET: the element holds plain words only.
          start(name, emAttrs(), excludedNow(), false, true);
          text(words(1 + pick(3)));
          end(name, excludedNow(), true);
          return;
        }
        start(name, emAttrs(), excludedNow());
        push(name);
        unsigned n = 1 + pick(3);
        for (unsigned i = 0; i < n; i++) {
          if (chance(20) && depth() < 12) inlineElement(true);
          else text(words(1 + pick(4)));
        }
        pop();
        end(name, excludedNow());
        return;
      }
      case 2: {
        if (ids.empty()) {
          text(words(2));
          return;
        }
        std::string a = " to=" + anyId();
        if (chance(30)) a += " also=\"" + anyId() + " " + anyId() + "\"";
        start("ref", a, excludedNow(), true);
        return;
      }
      case 3: {
        std::string a = chance(50) ? " file=logo" : " file=\"pic\"";
        if (chance(30)) a += " alts='logo pic'";
        if (chance(30)) a += chance(50) ? " fmt=gif" : " fmt=PNG";
        start("img", a, excludedNow(), true);
        return;
      }
      default:
        text(words(2));
        return;
    }
  }

  // Open elements while generating, for exclusions and depth.
  std::vector<std::pair<std::string, bool>> open;
  bool excludedNow() const { return !open.empty() && open.back().second; }
  size_t depth() const { return open.size(); }
  void push(const std::string &gi) {
    bool ex = excludedNow() || gi == "para";
    open.emplace_back(gi, ex);
  }
  void pop() { open.pop_back(); }

  void maybeAnchor() {
    if (!excludedNow() && chance(8)) {
      start("anchor", chance(50) ? " name=A" + std::to_string(pick(9)) : "", false, true);
    }
  }

  void mixed(const std::string &gi, unsigned pieces) {
    bool emAllowed = gi != "item";
    for (unsigned i = 0; i < pieces; i++) {
      unsigned r = pick(10);
      if (r < 4) text(words(1 + pick(6)));
      else if (r < 8) inlinePiece(emAllowed, gi == "para");
      else if (gi == "item" && depth() < 10) {
        if (chance(50)) para();
        else list();
      } else if (gi == "para" && depth() < 10 && chance(30)) {
        list();
      } else {
        text(words(2));
      }
      if (gi != "para") maybeAnchor();
    }
  }

  void title() {
    start("title", "", excludedNow());
    push("title");
    if (!styled) {
      start("em", emAttrs(), excludedNow());
      text("first");
      end("em", excludedNow());
    }
    mixed("title", 1 + pick(3));
    pop();
    end("title", excludedNow());
  }

  void para() {
    std::string a;
    if (chance(20)) a += chance(50) ? " right" : " align=center";
    if (chance(20)) a += " nums=\"1 22  333\"";
    if (chance(20)) a += " tok=Tok-" + std::to_string(pick(9));
    if (chance(20)) a += " toks='x y\tz'";
    if (chance(15)) a += " nuts=\"1a 2b\"";
    start("para", a, excludedNow());
    push("para");
    if (chance(5)) {
      // A long run of data, longer than the text buffers.
      std::string t;
      while (t.size() < 2600) t += words(20) + " ";
      text(t);
    } else {
      mixed("para", 1 + pick(6));
    }
    pop();
    end("para", excludedNow());
  }

  void list() {
    start("list", chance(20) ? " compact" : "", excludedNow());
    push("list");
    unsigned n = 1 + pick(3);
    for (unsigned i = 0; i < n; i++) {
      if (chance(30)) text("\n");
      start("item", "", excludedNow());
      push("item");
      mixed("item", 1 + pick(3));
      pop();
      end("item", excludedNow());
      maybeAnchor();
    }
    pop();
    end("list", excludedNow());
  }

  void pre() {
    start("pre", "", excludedNow());
    text(chance(50) ? "\n<x> &amp; &#65; <!-- not a comment --> line\n  indented\n"
                    : words(4) + " <y>");
    end("pre", excludedNow());
  }

  void lit() {
    start("lit", "", excludedNow());
    text(" rc &mdash; <z> &#66; " + words(2));
    end("lit", excludedNow());
  }

  void sec(unsigned level, size_t budget) {
    std::string a;
    if (chance(60)) a += " id=" + newId();
    if (chance(30)) a += chance(50) ? " intro" : " kind=annex";
    if (chance(30)) a += " lang=" + quoted(chance(50) ? "fr" : "De");
    if (chance(20)) a += " role=section";
    if (chance(20)) a += " cls=\"one two\"";
    if (chance(20)) a += " n=12ab";
    if (chance(20)) a += " level=" + std::to_string(level);
    start("sec", a, false);
    push("sec");
    if (chance(40)) text("\n");
    title();
    size_t until = size + budget;
    while (size < until) {
      unsigned r = pick(20);
      if (r < 9) para();
      else if (r < 12) list();
      else if (r < 13) pre();
      else if (r < 14) lit();
      else if (r < 15) text("\n&chap;\n");
      else if (r < 17 && level < 4) sec(level + 1, budget / 3);
      else text("\n");
      maybeAnchor();
    }
    pop();
    end("sec", false);
  }

  void note() {
    if (!ids.empty() && chance(30)) {
      start("note", " copy=" + anyId(), false, true);
      return;
    }
    start("note", chance(30) ? " by=\"me\"" : "", false);
    push("note");
    unsigned n = 1 + pick(4);
    for (unsigned i = 0; i < n; i++) {
      unsigned r = pick(4);
      if (r == 0) para();
      else if (r == 1) list();
      else inlinePiece(true, false);
    }
    pop();
    end("note", false);
  }

  void document(size_t minBytes) {
    std::string a = " version=" + quoted("1." + std::to_string(pick(10)));
    if (chance(40)) a += chance(50) ? " final" : " status=draft";
    start("doc", a, false);
    push("doc");
    text("\n");
    start("head", "", false);
    push("head");
    title();
    unsigned metas = pick(3);
    for (unsigned i = 0; i < metas; i++)
      start("meta", " key=k" + std::to_string(i) + (chance(50) ? " value='v v'" : ""), false, true);
    pop();
    end("head", false);
    do {
      if (chance(80)) sec(1, minBytes ? 4000 : 1500);
      else note();
      text("\n");
    } while (size < (minBytes ? minBytes : 3000));
    pop();
    end("doc", false);
  }

 private:
  uint32_t state_;
};

// Where the tokenizer places a start tag of y among the open elements, by
// its word search from the innermost outwards: the level whose model names
// y or which is ANY; an element accepted through an inclusion stands in the
// innermost one (-1), as does one that fits nowhere (-2).
int placement(const std::vector<const Step *> &open, const std::string &y) {
  for (size_t i = open.size(); i-- > 0;) {
    const Step &e = *open[i];
    const Def &d = def(e.gi);
    if (d.kind == kModel && d.words.count(y)) return static_cast<int>(i);
    if (y == "anchor" && (e.excluded || e.gi == "para")) continue;
    if (d.kind == kAny) return static_cast<int>(i);
    if (y == "anchor") return -1;
  }
  return -2;
}

// Writes the steps, leaving out end tags where both parsers imply them and
// using the empty, unclosed and NET forms of tags here and there.
std::string serialise(Gen &g) {
  std::vector<Step> &s = g.steps;
  std::vector<std::string> out;  // one entry per written step
  std::vector<const Step *> open;
  std::string impliedInner;  // innermost element whose end the next start tag implies
  for (size_t i = 0; i < s.size(); i++) {
    const Step &st = s[i];
    if (st.type == Step::Text) {
      out.push_back(st.text);
      continue;
    }
    if (st.type == Step::Start) {
      std::string inner = !impliedInner.empty() ? impliedInner : open.empty() ? "" : open.back()->gi;
      impliedInner.clear();
      std::string tag;
      if (st.attrs.empty() && inner == st.gi && !st.net && !st.noEnd && g.chance(50)) {
        tag = "<>";  // names the open element of the same type
      } else {
        tag = "<" + g.gi(st.gi) + st.attrs + (st.net ? "/" : ">");
      }
      out.push_back(tag);
      if (!st.noEnd) open.push_back(&st);
      continue;
    }
    // A run of end tags and what follows it.
    size_t j = i;
    while (j < s.size() && s[j].type == Step::End) j++;
    // White space between them is ignored in element content and trimmed
    // at the edges of data by the comparison.
    size_t a = j;
    while (a < s.size() && s[a].type == Step::Text &&
           s[a].text.find_first_not_of(" \t\n") == std::string::npos)
      a++;
    const Step *after = a < s.size() ? &s[a] : nullptr;
    bool toStart = after && after->type == Step::Start;
    // The ends i..j-1 close open.back(), open[size-2], ...
    size_t k = j - i;
    size_t written = 0;  // ends of this run already accounted for
    while (written < k) {
      // Leave out a prefix of the remaining ends, then write one.
      size_t rest = k - written;
      size_t omit = 0;
      while (omit < rest && def(open[open.size() - 1 - omit]->gi).endOmissible &&
             !s[i + written + omit].net)
        omit++;
      // All remaining ends may go only before a start tag that none of
      // them would take.
      // The reference parser closes them because none can hold the tag;
      // the tokenizer must find the same level by its word search.
      bool allOut = omit == rest && toStart &&
                    placement(open, after->gi) == static_cast<int>(open.size() - 1 - rest);
      size_t take = allOut ? g.pick(static_cast<unsigned>(rest + 1)) : g.pick(static_cast<unsigned>(omit + 1));
      if (take > omit) take = omit;
      if (take == rest && !allOut) take = rest - 1;
      if (take == rest) {
        // Everything left is implied by the next start tag.
        impliedInner = open.back()->gi;
        for (size_t m = 0; m < rest; m++) {
          out.push_back("");
          open.pop_back();
        }
        written = k;
        break;
      }
      // An end tag names the innermost open element of its type, so none
      // of those left out before it may have the same type.
      auto shadows = [&](size_t t) {
        for (size_t m = 0; m < t; m++)
          if (open[open.size() - 1 - m]->gi == open[open.size() - 1 - t]->gi) return true;
        return false;
      };
      while (take > 0 && shadows(take)) take--;
      for (size_t m = 0; m < take; m++) {
        out.push_back("");
        open.pop_back();
      }
      const Step &e = s[i + written + take];
      std::string tag;
      if (e.net) tag = "/";
      else if (take == 0 && g.chance(15)) tag = "</>";
      else tag = "</" + g.gi(open.back()->gi) + ">";
      out.push_back(tag);
      open.pop_back();
      written += take + 1;
    }
    i = j - 1;
  }
  // Unclosed tags: a full start or end tag directly followed by another
  // one that begins with a name may lose its TAGC.
  std::string text;
  for (size_t i = 0; i < out.size(); i++) {
    std::string t = out[i];
    size_t n = i + 1;
    while (n < out.size() && out[n].empty()) n++;
    bool nextTag = n < out.size() && out[n].size() > 2 && out[n][0] == '<' &&
                   (isalpha(static_cast<unsigned char>(out[n][1])) ||
                    (out[n][1] == '/' && isalpha(static_cast<unsigned char>(out[n][2]))));
    bool fullTag = t.size() > 2 && t[0] == '<' && t.back() == '>' &&
                   (isalpha(static_cast<unsigned char>(t[1])) || t[1] == '/') &&
                   t.find('"') == std::string::npos && t.find('\'') == std::string::npos &&
                   t != "</>";
    if (fullTag && nextTag && g.chance(10)) t.pop_back();
    text += t;
  }
  return text;
}

}  // namespace

Document generate(unsigned seed, size_t minBytes) {
  Gen g(seed);
  // A large document for throughput leaves out the subdocument references:
  // the reference parser parses the subdocument at each of them.
  g.subdocs = minBytes == 0;
  g.document(minBytes);
  Document d;
  d.name = "doc.sgm";
  std::string instance = serialise(g);
  d.text = subset;
  d.text += instance;
  d.text += "\n";
  d.files = {
      {"mod.ent", module},
      {"chap.sgm", chapter},
      {"pub.txt", "text from a public entity"},
      {"sub.sgm", subdoc},
      {"logo.gif", "GIF89a not really a picture"},
      {"pic.png", "PNG not really a picture"},
      {"map.txt",
       "# public identifiers of the generated document\n"
       "-//ORVEX//ENTITIES Generated Module//EN  mod.ent\n"
       "-//ORVEX//TEXT Public Text//EN  pub.txt\n"
       "-//ORVEX//NONSGML Picture//EN  pic.png\n"},
      {"catalog",
       "PUBLIC \"-//ORVEX//ENTITIES Generated Module//EN\" \"mod.ent\"\n"
       "PUBLIC \"-//ORVEX//TEXT Public Text//EN\" \"pub.txt\"\n"
       "PUBLIC \"-//ORVEX//NONSGML Picture//EN\" \"pic.png\"\n"
       "PUBLIC \"-//ORVEX//NOTATION Portable Network Graphics//EN\" \"png\"\n"},
  };
  // Data kept as it stands (the comparison collapses white space), the
  // empty start tag naming the open element as the reference parser does;
  // now and then line ends and tabs turned into spaces as the readers do.
  d.options = {"4=0", "5=0", "33=1"};
  if (seed % 3 == 1) {
    d.options.push_back("2=1");
    d.options.push_back("3=1");
  }
  return d;
}

bool write(const Document &doc, const std::string &dir) {
  auto put = [&](const std::string &name, const std::string &content) {
    FILE *f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    return std::fclose(f) == 0 && ok;
  };
  if (!put(doc.name, doc.text)) return false;
  for (const auto &[name, content] : doc.files)
    if (!put(name, content)) return false;
  return true;
}

const char *sgmlDeclaration() { return declaration; }

}  // namespace docgen
