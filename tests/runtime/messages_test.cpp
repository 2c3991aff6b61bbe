/*
** messages_test.cpp
** Every catalogued message has a text whose printf conversions take
** exactly the argument types that the code passes.
*/
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "err.h"
#include "kit.h"

namespace msgcheck {

// The class of an argument as printf sees it, after the default promotions.
enum class Cls { Int, UInt, Long, ULong, LongLong, ULongLong, Double, LongDouble, String, Pointer, Other };

// The switch has no default label, so a compiler's switch warning can point at an enumerator added
// without a name. Other leaves the switch and shares the final return with any value outside the
// list.
const char *name(Cls c) {
  switch (c) {
    case Cls::Int: return "int";
    case Cls::UInt: return "unsigned";
    case Cls::Long: return "long";
    case Cls::ULong: return "unsigned long";
    case Cls::LongLong: return "long long";
    case Cls::ULongLong: return "unsigned long long";
    case Cls::Double: return "double";
    case Cls::LongDouble: return "long double";
    case Cls::String: return "string";
    case Cls::Pointer: return "pointer";
    case Cls::Other: break;
  }
  return "no printf class";
}

// Works on the promoted type, because a variadic call never passes a bare char, short or float:
// char and short count as int, and float as double. The order of the branches matters. The text
// pointer must be tested before pointers in general, and bool before the integral types, since
// std::make_signed_t is ill-formed for bool.
template <class T> constexpr Cls classOf() {
  using P = errcheck::promote_t<T>;
  if constexpr (std::is_same_v<P, const char *>) return Cls::String;
  else if constexpr (std::is_pointer_v<P> || std::is_null_pointer_v<P>) return Cls::Pointer;
  else if constexpr (std::is_same_v<P, long double>) return Cls::LongDouble;
  else if constexpr (std::is_floating_point_v<P>) return Cls::Double;
  else if constexpr (std::is_same_v<P, bool>) return Cls::Int;
  else if constexpr (std::is_integral_v<P>) {
    constexpr bool s = std::is_signed_v<P>;
    // Where long and long long are both 8 bytes, size alone cannot tell them apart, so the second
    // test also asks for the type. There unsigned long is not of int's size, its signed form is
    // long and s is false, which gives ULong; unsigned long long falls through to the third test.
    if constexpr (sizeof(P) == sizeof(int)) return s ? Cls::Int : Cls::UInt;
    else if constexpr (sizeof(P) == sizeof(long) && std::is_same_v<std::make_signed_t<P>, long>)
      return s ? Cls::Long : Cls::ULong;
    else if constexpr (sizeof(P) == sizeof(long long)) return s ? Cls::LongLong : Cls::ULongLong;
    else return Cls::Other;
  } else return Cls::Other;
}

// The pack expands left to right, so the vector keeps the order of the declared types, which is
// the order the conversions are compared in. An empty pack gives an empty vector, which matches a
// text without conversions.
template <class... T> std::vector<Cls> classesOf() { return {classOf<T>()...}; }

// One catalogue line in two forms: the types as text for failure messages, and as classes for the
// comparison with what parse() finds.
struct Declared {
  int number;
  const char *types;  // as written in the catalogue
  // Points at the classesOf instance for this line's types, so the type list survives in a plain
  // array and the vector is built when a test calls it.
  std::vector<Cls> (*classes)();
  const char *file;
  int line;
};

// Every catalogue of every layer, one entry a declaration.
#undef ERR_MESSAGE
// Turns each catalogue line into one array element, hence the trailing comma. __FILE__ and
// __LINE__ expand where the macro is used, so they name the catalogue line and not this one. Any
// earlier definition has to be undefined first, as a macro cannot be redefined with a different
// body.
#define ERR_MESSAGE(number, ...) {number, #__VA_ARGS__, &classesOf<__VA_ARGS__>, __FILE__, __LINE__},
const Declared kDeclared[] = {
#include "runtime_messages.inc"
#include "engine_messages.inc"
#include "wobj_messages.inc"
#include "display_messages.inc"
#include "windows_messages.inc"
#include "ovl_messages.inc"
};
#undef ERR_MESSAGE

// The conversions of a printf text, or an error text.
struct Conversions {
  // Grows in step with texts: index i of both describes the same argument.
  std::vector<Cls> classes;
  std::vector<std::string> texts;  // the conversion text behind each class
  // Empty when the whole text was read. Otherwise classes and texts hold just what came before the
  // bad conversion and must not be compared.
  std::string error;
};

// Walks the text once and records one class for each argument printf would fetch, in fetching
// order. For "%-8.*f" the flag and the width 8 are skipped, ".*" adds Int and the letter f adds
// Double, giving {Int, Double}. The first conversion that cannot be used ends the scan with an
// error.
Conversions parse(const std::string &text) {
  Conversions out;
  size_t i = 0;
  auto take = [&](Cls c, const std::string &conv) {
    out.classes.push_back(c);
    out.texts.push_back(conv);
  };
  while (i < text.size()) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    // Keeps the position of the percent sign, so that messages can quote the conversion from its
    // beginning.
    size_t start = i++;
    // Only two adjacent percent signs are the escape that takes no argument. "%5%" goes on to the
    // letter switch and is refused there.
    if (i < text.size() && text[i] == '%') {
      ++i;
      continue;
    }
    while (i < text.size() && std::string("-+ #0'").find(text[i]) != std::string::npos) ++i;
    // A star fetches an int of its own ahead of the value, so it is recorded before the letter is
    // known. The comma expression keeps the step past the star inside the if, and the else belongs
    // to a literal width.
    if (i < text.size() && text[i] == '*') take(Cls::Int, "* (width)"), ++i;
    else while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == '.') {
      ++i;
      if (i < text.size() && text[i] == '*') take(Cls::Int, ".* (precision)"), ++i;
      else while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) ++i;
    }
    std::string size;
    // The two-letter sizes are tried first. With "l" ahead of "ll", "%lld" would leave the second
    // l to be read as the conversion letter and be refused. At the end of the text compare() sees
    // an empty piece and matches nothing.
    for (const char *m : {"hh", "ll", "h", "l", "L", "z", "j", "t"}) {
      if (text.compare(i, std::strlen(m), m) == 0) {
        size = m;
        i += size.size();
        break;
      }
    }
    // Must come before the letter is read: in "ends in %5" the digits use up the text and i equals
    // its size.
    if (i >= text.size()) {
      out.error = "the text ends inside the conversion \"" + text.substr(start) + "\"";
      return out;
    }
    char letter = text[i++];
    std::string conv = text.substr(start, i - start);
    Cls c = Cls::Other;
    switch (letter) {
      case 'd': case 'i':
        // h and hh change nothing here, as such arguments arrive promoted to int. z, j and t are
        // counted as long, in line with size_t being ULong in the test below.
        if (size.empty() || size == "h" || size == "hh") c = Cls::Int;
        else if (size == "l" || size == "z" || size == "j" || size == "t") c = Cls::Long;
        else if (size == "ll") c = Cls::LongLong;
        break;
      case 'o': case 'u': case 'x': case 'X':
        if (size.empty() || size == "h" || size == "hh") c = Cls::UInt;
        else if (size == "l" || size == "z" || size == "j" || size == "t") c = Cls::ULong;
        else if (size == "ll") c = Cls::ULongLong;
        break;
      case 'c':
        if (size.empty()) c = Cls::Int;
        break;
      case 'e': case 'E': case 'f': case 'g': case 'G':
        // An l before a floating letter has no effect in printf, so "%lf" is still a double; only
        // L changes the type that is fetched.
        if (size.empty() || size == "l") c = Cls::Double;
        else if (size == "L") c = Cls::LongDouble;
        break;
      case 's':
        // With l this would be a wide string, so the class stays Other and the conversion is
        // refused.
        if (size.empty()) c = Cls::String;
        break;
      case 'p':
        if (size.empty()) c = Cls::Pointer;
        break;
      default:
        break;  // %n and unknown letters have no place in a message
    }
    // Catches both unknown letters and known letters with a size that does not suit them: "%Ld"
    // reaches the d case, matches none of its sizes and leaves c at Other.
    if (c == Cls::Other) {
      out.error = "the conversion \"" + conv + "\" is not one a message may use";
      return out;
    }
    take(c, conv);
  }
  return out;
}

struct Entry {
  std::string text;
  int line;
};

// The entries of a message file: a number, blanks, the text; a text ending
// in '\' goes on with the next line unless that one is empty or a comment.
// Each number is kept with every line that defines it.
std::map<int, std::vector<Entry>> readMessageFile(const std::string &path) {
  // A file that cannot be opened yields no lines and so an empty map, which callers have to tell
  // from a good result.
  std::map<int, std::vector<Entry>> entries;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  // All lines are read before any is interpreted, because joining has to look at the following
  // line. The stream is binary, so a CR before the line feed is taken off here.
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &l = lines[i];
    if (l.empty() || l[0] == '#') continue;
    std::istringstream s(l);
    int number;
    // Lines that do not start with a number are passed over, as are numbers too large for an int,
    // since the extraction fails on both.
    if (!(s >> number)) continue;
    std::string text;
    std::getline(s, text);
    // When only blanks follow the number, the search gives npos and erase() empties the text.
    text.erase(0, text.find_first_not_of(" \t"));
    // Taken before the joining loop moves i, so an entry reports the line its number stands on.
    int first = static_cast<int>(i) + 1;
    // Moving i here also hides the joined lines from the outer loop: a continuation that begins
    // with a number is text, not a new entry.
    while (!text.empty() && text.back() == '\\' && i + 1 < lines.size() && !lines[i + 1].empty() &&
           lines[i + 1][0] != '#') {
      text.pop_back();
      text += "\n" + lines[++i];
    }
    // A backslash is still there when the next line was missing, empty or a comment; it marks a
    // continuation and is not part of the text.
    if (!text.empty() && text.back() == '\\') text.pop_back();
    // Definitions are appended in file order, so front() is the first one, the one the text check
    // uses.
    entries[number].push_back({text, first});
  }
  return entries;
}

std::string classList(const std::vector<Cls> &classes) {
  std::string s;
  for (Cls c : classes) s += (s.empty() ? "" : ", ") + std::string(name(c));
  return "(" + s + ")";
}

// A raw variadic report with a literal number escapes the catalogue check.
const char kRawReport[] = R"(\bERRv?report\s*\(\s*[^,()]*,\s*[-+]?[0-9])";

const std::string kErrorFile = kit::sourceDataDir() + "/config/C/errors.txt";

TEST(Messages, ParserReadsConversions) {
  struct Case {
    const char *text;
    std::vector<Cls> classes;
    bool ok;
  } cases[] = {
      {"plain 100%% text", {}, true},
      {"%s at %d", {Cls::String, Cls::Int}, true},
      {"%-5s|%05.2f|%+d|%#x", {Cls::String, Cls::Double, Cls::Int, Cls::UInt}, true},
      {"%*d %.*s", {Cls::Int, Cls::Int, Cls::Int, Cls::String}, true},
      {"%hhd %hd %ld %lld %zu %zd %lu %llx", {Cls::Int, Cls::Int, Cls::Long, Cls::LongLong, Cls::ULong,
                                             Cls::Long, Cls::ULong, Cls::ULongLong}, true},
      {"%c %p %Lg %lf", {Cls::Int, Cls::Pointer, Cls::LongDouble, Cls::Double}, true},
      {"%n", {}, false},
      {"%y", {}, false},
      {"%ls", {}, false},
      {"ends in %5", {}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Conversions got = parse(c.text);
    EXPECT_EQ(got.error.empty(), c.ok) << got.error;
    // After a refusal the classes found earlier may remain, so they are compared for good texts
    // alone.
    if (c.ok) {
      EXPECT_EQ(got.classes, c.classes);
    }
  }
  // Declared C types land in the classes of their conversions.
  EXPECT_EQ((classesOf<const char *, char *, int, char, short, unsigned, long, unsigned long, size_t,
                       double, float, const void *>()),
            (std::vector<Cls>{Cls::String, Cls::String, Cls::Int, Cls::Int, Cls::Int, Cls::UInt, Cls::Long,
                              Cls::ULong, Cls::ULong, Cls::Double, Cls::Double, Cls::Pointer}));
}

TEST(Messages, ReaderJoinsContinuationLines) {
  kit::TempDir tmp;
  std::string path = tmp.write("errors.txt",
                               "# comment\n10 one\\\ntwo\n11 alone\\\n# stop\n12 last\\\n\n13 x\r\n10 shadow\n");
  auto entries = readMessageFile(path);
  // Seven definitions and fillers leave four keys: 10, 11, 12 and 13. The later "10 shadow" joins
  // the list of 10 instead of replacing it.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[10].front().text, "one\ntwo");
  EXPECT_EQ(entries[10].size(), 2u);
  EXPECT_EQ(entries[11].front().text, "alone");
  EXPECT_EQ(entries[12].front().text, "last");
  EXPECT_EQ(entries[13].front().text, "x");
}

TEST(Messages, EveryNumberIsDeclaredOnce) {
  ASSERT_GT(std::size(kDeclared), 0u);
  std::map<int, const Declared *> seen;
  for (const Declared &d : kDeclared) {
    // emplace() leaves an existing entry alone, so each later declaration is compared with the
    // first one seen for its number.
    auto [it, fresh] = seen.emplace(d.number, &d);
    // The same line reached twice (a catalogue included twice) is one declaration.
    if (fresh || (std::string(it->second->file) == d.file && it->second->line == d.line)) continue;
    ADD_FAILURE() << "message " << d.number << " is declared in " << it->second->file << ":"
                  << it->second->line << " (" << it->second->types << ") and again in " << d.file << ":"
                  << d.line << " (" << d.types << ")";
  }
}

TEST(Messages, EveryDeclaredNumberHasAMatchingText) {
  auto entries = readMessageFile(kErrorFile);
  // Stops here, since an unreadable file would otherwise produce a failure for each declared
  // message.
  ASSERT_FALSE(entries.empty()) << "cannot read " << kErrorFile;
  for (int label = 3; label <= 6; ++label)
    EXPECT_TRUE(entries.count(label)) << "severity label " << label << " is missing from " << kErrorFile;
  for (const Declared &d : kDeclared) {
    auto it = entries.find(d.number);
    if (it == entries.end()) {
      ADD_FAILURE() << "message " << d.number << " (" << d.file << ":" << d.line << ") has no text in "
                    << kErrorFile;
      continue;
    }
    const Entry &entry = it->second.front();
    Conversions got = parse(entry.text);
    std::vector<Cls> declared = d.classes();
    // The error is looked at first because the classes are incomplete after one, and comparing
    // them would add a misleading mismatch.
    if (!got.error.empty()) {
      ADD_FAILURE() << "message " << d.number << " (errors.txt line " << entry.line << "): " << got.error
                    << " in \"" << entry.text << "\"";
    } else if (got.classes != declared) {
      std::string convs;
      for (const auto &s : got.texts) convs += (convs.empty() ? "" : " ") + s;
      ADD_FAILURE() << "message " << d.number << ": the text \"" << entry.text << "\" (errors.txt line "
                    << entry.line << ") takes [" << convs << "] = " << classList(got.classes)
                    << " but " << d.file << ":" << d.line << " declares (" << d.types << ") = "
                    << classList(declared);
    }
  }
}

TEST(Messages, NoNumberHasTwoTexts) {
  for (const auto &[number, list] : readMessageFile(kErrorFile)) {
    if (list.size() < 2) continue;
    ADD_FAILURE() << "message " << number << " has texts on errors.txt lines " << list[0].line << " and "
                  << list[1].line << "; only the first is ever read";
  }
}

TEST(Messages, SourcesReportThroughTheCheckedForm) {
  namespace fs = std::filesystem;
  const std::regex raw(kRawReport);
  // The pattern is tried on known samples before the scan, so that a pattern matching nothing
  // cannot make the scan pass. "ERRreport<2131>(" does not match because "<" stands where the
  // parenthesis must be, and N does not match because a digit is required.
  for (const char *bad : {"ERRreport(err, 2131, name);", "  ERRreport (nullptr, -5);", "ERRvreport(e,6006,ap)"})
    EXPECT_TRUE(std::regex_search(bad, raw)) << bad;
  for (const char *good : {"ERRreport<2131>(err, name, 3);", "ERRreport(err, N, args...);",
                           "ERRreport(err, number, args);"})
    EXPECT_FALSE(std::regex_search(good, raw)) << good;
  const fs::path src = fs::path(kit::sourceDir()) / "src";
  const fs::path exempt = src / "runtime" / "err.cpp";
  int files = 0;
  for (const auto &e : fs::recursive_directory_iterator(src)) {
    // The comparison is by spelling. It works because both the iterator's paths and exempt are
    // built from src.
    if (!e.is_regular_file() || e.path() == exempt) continue;
    std::ifstream in(e.path(), std::ios::binary);
    ++files;
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
      ++lineNo;
      if (std::regex_search(line, raw))
        ADD_FAILURE() << e.path().string() << ":" << lineNo
                      << " reports with the raw ERRreport and a literal number; use ERRreport<N>(err, ...): "
                      << line;
    }
  }
  // Guards against a source tree with no files in it, where the loop would find nothing to object
  // to.
  EXPECT_GT(files, 0);
}

}  // namespace msgcheck
