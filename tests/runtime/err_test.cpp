/*
** err_test.cpp
** Error modules: report lines, labels, message files, measuring and aborts.
*/
#include <gtest/gtest.h>

#include <cfloat>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "err.h"
#include "kit.h"
#include "os.h"
#include "path.msg"

namespace {

// The error file of the fixture's data directory.
const std::vector<std::string> kErrors = {
    "# test error file",
    "3 Warning",
    "4 Error",
    "5 Severe error",
    "6 Fatal error",
    "",
    "1500 Plain message %s",
    "1999 Just below",
    "2000 At two thousand",
    "2131 Cannot read %s at line %d",
    "3999 Top of warnings",
    "4000 Bottom of errors",
    "6010 Wide %s",
    "6385 Something severe",
    "8000 Fatal %s",
    "8011 Bad magic in %s",
    "8999 Top number",
    "9000 Beyond",
};

// Flushes first so that buffered report text is in the file before it is read back. Reading starts
// at the beginning and leaves the content in place, so a second call without clear() in between
// returns the earlier lines again, followed by the new ones. The read ends at end of file, so the
// stream can be written again straight afterwards and new text is appended.
std::string drain(FILE *f) {
  std::fflush(f);
  std::string s;
  std::rewind(f);
  int c;
  while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
  return s;
}

// Empties the stream for the next case.
void clear(FILE *f) {
  // The rewind has to come with the truncation: were the position left at the old end, the next
  // report would be written past the new end and the file would start with a gap of NUL bytes. A
  // failing ASSERT leaves just this helper, not the calling test.
  std::rewind(f);
  ASSERT_EQ(ftruncate(fileno(f), 0), 0);
}

// One call of a recorded handler. The strings are copies, so a test can compare them after the
// report has returned, without relying on how long the pointers given to the handler stay valid.
struct HandlerCall {
  std::string module;  // "<null>" for a null module
  std::string text;
  int number;
};

// The data pointer must be the address of a std::vector<HandlerCall>, as the tests pass it to
// ERRsetHandler. Null strings are replaced before the push because building a std::string from a
// null pointer is undefined; the marker also lets a test tell a null module from an empty one.
void recordCall(void *data, const char *module, const char *text, int number) {
  auto *calls = static_cast<std::vector<HandlerCall> *>(data);
  calls->push_back({module ? module : "<null>", text ? text : "<null>", number});
}

// Fixture for the tests that need error files. SetUp writes a data directory and opens a temporary
// stream but does not announce either to the error module; start() does that. Tests about the time
// before initialisation, or about a different error file, do their work first and call start()
// later or not at all.
class ErrTest : public kit::SandboxTest {
 protected:
  void SetUp() override {
    kit::SandboxTest::SetUp();
    data = tmp.path() + "/data";
    kit::DataDirBuilder(data).versionFile().errors(kErrors).messages({"7 Seven", "12 Twelve %d"});
    stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
  }
  void TearDown() override {
    // The handler's data usually points at a vector local to the test body, which is gone by now,
    // so the handler must not outlive the test. The stream is detached for the same reason before
    // fclose: a later report would otherwise write to a closed FILE.
    ERRsetHandler(nullptr, nullptr, nullptr);
    ERRsetStream(nullptr, nullptr);
    std::fclose(stream);
  }
  // The data directory becomes known and the reports go to the fixture's stream.
  void start() {
    // The directory has to be known before the stream is set, because setting the stream is what
    // loads the severity labels here. In the opposite order ERRlabel would stay empty until the
    // first report.
    ASSERT_EQ(OSinit(data.c_str()), 0);
    ERRsetStream(nullptr, stream);
  }
  std::string data;
  FILE *stream = nullptr;
};

// Pins the layout of a line: module name, space, label, colon, space, text, full stop, newline. An
// empty label leaves its space behind, as in "Annot : Plain message hello.", a null module prints
// as "Error", and a number without an entry, such as 6100, gets a default text but keeps its
// label. An empty text prints no line at all, not even the module and label.
TEST_F(ErrTest, StreamLineHoldsModuleLabelAndText) {
  start();
  ErrObject *annot = ERRnew("Annot");
  struct Case {
    ErrObject *err;
    int number;
    // Each case wraps its own call because the variadic arguments differ. The cases that use
    // ERRreportText carry the number inside the lambda and ignore the one in the table.
    std::function<void(ErrObject *, int)> report;
    std::string line;
  } cases[] = {
      {annot, 2131, [](ErrObject *e, int n) { ERRreport(e, n, "book.ann", 12); },
       "Annot Warning: Cannot read book.ann at line 12.\n"},
      {annot, 1500, [](ErrObject *e, int n) { ERRreport(e, n, "hello"); },
       "Annot : Plain message hello.\n"},
      {nullptr, 4000, [](ErrObject *e, int n) { ERRreport(e, n); }, "Error Error: Bottom of errors.\n"},
      {annot, 6100, [](ErrObject *e, int n) { ERRreport(e, n); }, "Annot Severe error: Error Number 6100.\n"},
      {annot, 0, [](ErrObject *e, int) { ERRreportText(e, 4000, "literal %d", 7); },
       "Annot Error: literal 7.\n"},
      {annot, 0, [](ErrObject *e, int) { ERRreportText(e, 2000, "%s", ""); }, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    // drain() does not empty the stream, so without this the expected line of each case would be
    // preceded by those of the earlier cases.
    clear(stream);
    c.report(c.err, c.number);
    EXPECT_EQ(drain(stream), c.line);
  }
  ERRdestroy(annot);
}

// Checks the edges of the label bands. The labels are themselves entries of the error file: 2000
// and 3999 read entry 3, 4000 reads entry 4, 6385 reads entry 5, and 8000 and 8999 read entry 6.
// Numbers below 2000 have no label, and negative ones have none either, so -9000 is not treated
// like 9000.
TEST_F(ErrTest, LabelFollowsTheThousandsOfTheNumber) {
  start();
  struct Case {
    int number;
    const char *label;
    const char *line;
  } cases[] = {
      {1999, "", "Error : Just below.\n"},
      {2000, "Warning", "Error Warning: At two thousand.\n"},
      {3999, "Warning", "Error Warning: Top of warnings.\n"},
      {4000, "Error", "Error Error: Bottom of errors.\n"},
      {6385, "Severe error", "Error Severe error: Something severe.\n"},
      {8000, "Fatal error", "Error Fatal error: Fatal x.\n"},
      {8999, "Fatal error", "Error Fatal error: Top number.\n"},
      {0, "", "Error : Error Number 0.\n"},
      {-2500, "", "Error : Error Number -2500.\n"},
      {-9000, "", "Error : Error Number -9000.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_STREQ(ERRlabel(c.number), c.label);
    clear(stream);
    // The argument "x" is consumed by entry 8000 alone; the other texts have no conversion, and
    // printf-style formatting ignores surplus arguments.
    ERRreport(nullptr, c.number, "x");
    EXPECT_EQ(drain(stream), c.line);
  }
}

TEST_F(ErrTest, MissingLabelsReadAsEmpty) {
  // Replaces the fixture's error file before start(), since the labels are loaded there. Entries 4
  // and 5 are left out: 4500 then finds its text but an empty label, while 2500 and 9500 still
  // find entries 3 and 6.
  kit::DataDirBuilder(data).errors({"3 Warning", "6 Fatal error", "4500 Middle"});
  start();
  EXPECT_STREQ(ERRlabel(2500), "Warning");
  EXPECT_STREQ(ERRlabel(4500), "");
  EXPECT_STREQ(ERRlabel(9500), "Fatal error");
  ERRreport(nullptr, 4500);
  EXPECT_EQ(drain(stream), "Error : Middle.\n");
}

// Context callback whose data must be a C string. It writes into the buffer supplied by the error
// module and adds neither full stop nor newline, because the module appends those when it prints
// the line. The capacity check fixes the room a callback can count on; a change of the module's
// buffer size shows up here.
void contextWriter(ErrObject *, void *data, int number, char *buffer, int capacity) {
  EXPECT_EQ(capacity, 1021);
  std::snprintf(buffer, static_cast<size_t>(capacity), "%s near %d", static_cast<const char *>(data),
                number);
}

// Follows one handler through reports with and without a context. The handler receives label,
// colon, text and full stop, but the module name separately and no newline. With a context set,
// one report makes two calls carrying the same number, so the count goes from 1 to 3.
TEST_F(ErrTest, HandlerGetsLabelledTextAndContextSecond) {
  start();
  std::vector<HandlerCall> calls;
  // Set with a null module, yet it is called for reports made through the Tok object below: the
  // handler is shared between modules.
  ERRsetHandler(nullptr, recordCall, &calls);
  ErrHandlerFn fn = nullptr;
  void *fnData = nullptr;
  EXPECT_EQ(ERRgetHandler(nullptr, &fn, &fnData), 1);
  EXPECT_EQ(fn, &recordCall);
  EXPECT_EQ(fnData, &calls);

  ErrObject *tok = ERRnew("Tok");
  ERRreport(tok, 2131, "a.sgm", 3);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].module, "Tok");
  EXPECT_EQ(calls[0].text, "Warning: Cannot read a.sgm at line 3.");
  EXPECT_EQ(calls[0].number, 2131);

  // Must stay alive as long as it is registered as context data, since the callback reads it
  // during each report. It is a writable array because the context data is passed as a plain void
  // pointer.
  char where[] = "line 40";
  ERRsetContext(tok, contextWriter, where);
  ERRreport(tok, 1500, "m");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].text, ": Plain message m.");
  EXPECT_EQ(calls[2].module, "Tok");
  EXPECT_EQ(calls[2].text, "line 40 near 1500");
  EXPECT_EQ(calls[2].number, 1500);
  // Read before ERRnewline below, so the newline that call may add is not part of the comparison.
  // The context line carries its own full stop and has no module name in front.
  EXPECT_EQ(drain(stream),
            "Tok Warning: Cannot read a.sgm at line 3.\n"
            "Tok : Plain message m.\n"
            "line 40 near 1500.\n");

  ERRnewline();
  // A bare newline also goes to the handler, marked by a null module and the number 0, so a
  // handler must cope with a null module pointer.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3].module, "<null>");
  EXPECT_EQ(calls[3].text, "\n");
  EXPECT_EQ(calls[3].number, 0);

  // Without a stream only the handler hears of reports.
  ERRsetContext(tok, nullptr, nullptr);
  // The count rises to 5 with the stream off and stays at 5 once the handler is removed too.
  // ERRgetHandler still returns 1 then, so its result does not tell whether a handler is set; the
  // returned function pointer does.
  ERRsetStream(nullptr, nullptr);
  ERRreport(tok, 4000);
  EXPECT_EQ(calls.size(), 5u);
  ERRsetHandler(nullptr, nullptr, nullptr);
  ERRreport(tok, 4000);
  EXPECT_EQ(calls.size(), 5u);
  EXPECT_EQ(ERRgetHandler(nullptr, &fn, &fnData), 1);
  EXPECT_EQ(fn, nullptr);
  ERRdestroy(tok);
}

// Describes the file format through single lookups. A backslash at the end of a line joins the
// next line with a newline in between, unless that line is a comment, is empty or does not exist;
// then the backslash simply disappears. The joined text may hold 255 characters: 200 + 1 + 54
// fits, while 200 + 1 + 55 = 256 drops the second line but keeps the newline already added.
TEST_F(ErrTest, EntriesAndContinuationLines) {
  start();
  const std::string long200(200, 'a');
  const std::string long100(100, 'b');
  struct Case {
    const char *name;
    std::string file;
    int number;
    std::string text;
  } cases[] = {
      {"plain", "10 first text\n", 10, "first text"},
      {"blanks before and after the number", "   10 \t spaced\n", 10, "spaced"},
      {"first entry wins", "10 one\n10 two\n", 10, "one"},
      {"comments and other numbers skipped", "# 10 no\n\n11 eleven\n10 ten\n", 10, "ten"},
      {"CR LF and CR end lines", "9 nine\r\n10 ten\r11 eleven\r", 10, "ten"},
      {"continuation", "10 first\\\nsecond\n11 x\n", 10, "first\nsecond"},
      {"two continuations", "10 a\\\n b\\\nc\n", 10, "a\n b\nc"},
      {"continuation then comment", "10 first\\\n# note\nsecond\n", 10, "first"},
      {"continuation then empty line", "10 first\\\n\nsecond\n", 10, "first"},
      {"continuation at the end of the file", "10 first\\\n", 10, "first"},
      {"continuation too long", "10 " + long200 + "\\\n" + long100 + "\n", 10, long200 + "\n"},
      {"continuation that just fits", "10 " + long200 + "\\\n" + std::string(54, 'c') + "\n", 10,
       long200 + "\n" + std::string(54, 'c')},
      {"continuation reaching 256 characters", "10 " + long200 + "\\\n" + std::string(55, 'c') + "\n", 10,
       long200 + "\n"},
      {"absent number", "11 eleven\n", 10, "Value 10"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The same path is rewritten for each case, so the expected texts can only come out if the
    // lookup reads the file again instead of keeping an earlier content.
    std::string path = tmp.write("values.txt", c.file);
    const char *out = nullptr;
    const char *text = ERRlookupInFile(nullptr, path.c_str(), "Value %d", c.number, &out);
    EXPECT_EQ(text, c.text);
    // The text is returned both ways, and both must be the same pointer, not merely equal strings.
    EXPECT_EQ(out, text);
  }
}

// Covers the fallback texts. The severity is the number rounded down to its thousand, 6385 giving
// 6000 and 7777 giving 7000, whether or not an entry exists. Messages report severity 0. Both
// output pointers may be null.
TEST_F(ErrTest, DefaultTextsWhenNumberOrFileIsMissing) {
  start();
  int severity = -1;
  const char *text = nullptr;
  EXPECT_STREQ(ERRlookupError(nullptr, 6385, &text, &severity), "Something severe");
  EXPECT_EQ(severity, 6000);
  EXPECT_STREQ(ERRlookupError(nullptr, 7777, nullptr, &severity), "Error Number 7777");
  EXPECT_EQ(severity, 7000);
  EXPECT_STREQ(ERRlookupMessage(nullptr, 7, nullptr, nullptr), "Seven");
  EXPECT_STREQ(ERRlookupMessage(nullptr, 8, nullptr, &severity), "Message 8");
  EXPECT_EQ(severity, 0);

  const std::string missing = tmp.file("missing.txt");
  const std::string present = tmp.write("present.txt", "1 one\n");
  // 300 characters and a number exceed what a default text may hold. The replacement differs by
  // cause: "Message too long" when the file was read but lacks the number, "Default message too
  // long" when the file could not be opened.
  const std::string longFormat = std::string(300, 'x') + "%d";
  EXPECT_STREQ(ERRlookupInFile(nullptr, missing.c_str(), "Value %d", 4, nullptr), "Value 4");
  EXPECT_STREQ(ERRlookupInFile(nullptr, present.c_str(), longFormat.c_str(), 4, nullptr),
               "Message too long");
  EXPECT_STREQ(ERRlookupInFile(nullptr, missing.c_str(), longFormat.c_str(), 4, nullptr),
               "Default message too long");

  // A file of the caller's replaces the default, and null brings it back.
  const std::string other = tmp.write("other.txt", "7 Other seven\n");
  ASSERT_EQ(ERRsetMessageFile(other.c_str()), 0);
  EXPECT_STREQ(ERRlookupMessage(nullptr, 7, nullptr, nullptr), "Other seven");
  // Setting a file that does not exist still succeeds, because the path is just stored; the
  // absence shows up at the next lookup, which falls back to the default text.
  ASSERT_EQ(ERRsetMessageFile(missing.c_str()), 0);
  EXPECT_STREQ(ERRlookupMessage(nullptr, 7, nullptr, nullptr), "Message 7");
  ASSERT_EQ(ERRsetMessageFile(nullptr), 0);
  EXPECT_STREQ(ERRlookupMessage(nullptr, 7, nullptr, nullptr), "Seven");
}

TEST_F(ErrTest, OverlongPathsAreRefusedWhole) {
  start();
  const std::string other = tmp.write("other.txt", "7 Other seven\n4000 Other error\n");
  // One slash and 255 letters make 256 characters, one more than a path may have. The setters then
  // return -1 and keep the previous file instead of storing a shortened path, which might name a
  // different file.
  const std::string tooLong = "/" + std::string(255, 'p');
  ASSERT_EQ(ERRsetMessageFile(other.c_str()), 0);
  EXPECT_EQ(ERRsetMessageFile(tooLong.c_str()), -1);
  EXPECT_STREQ(ERRlookupMessage(nullptr, 7, nullptr, nullptr), "Other seven");
  ASSERT_EQ(ERRsetErrorFile(other.c_str()), 0);
  EXPECT_EQ(ERRsetErrorFile(tooLong.c_str()), -1);
  EXPECT_STREQ(ERRlookupError(nullptr, 4000, nullptr, nullptr), "Other error");
  // Cut to 255 characters the path is accepted, although no such file exists. The lookup after it
  // proves that the new path replaced the old one: entry 4000 of other.txt is no longer found.
  EXPECT_EQ(ERRsetErrorFile(tooLong.substr(0, 255).c_str()), 0);
  EXPECT_STREQ(ERRlookupError(nullptr, 4000, nullptr, nullptr), "Error Number 4000");
}

// A formatted text may hold 1023 characters. One more, or 600 + 5 + 600 = 1205 from long
// arguments, replaces the whole text by a short notice instead of cutting it. The notice names the
// number for texts from the file, but not for literal text given to ERRreportText.
TEST_F(ErrTest, TextsThatDoNotFitAreReplaced) {
  kit::DataDirBuilder(data).errors({"3 Warning", "4 Error", "5 Severe error", "6 Fatal error",
                                    "6010 %1023s", "6011 %1024s", "6012 %s and %s"});
  start();
  struct Case {
    const char *name;
    std::function<void()> report;
    std::string line;
  } cases[] = {
      {"1023 characters fit", [] { ERRreport(nullptr, 6010, "x"); },
       "Error Severe error: " + std::string(1022, ' ') + "x.\n"},
      {"1024 do not", [] { ERRreport(nullptr, 6011, "x"); }, "Error Severe error: Error # 6011 too long.\n"},
      {"long arguments", [] { ERRreport(nullptr, 6012, std::string(600, 'a').c_str(), std::string(600, 'b').c_str()); },
       "Error Severe error: Error # 6012 too long.\n"},
      {"literal text", [] { ERRreportText(nullptr, 4000, "%1100d", 5); },
       "Error Error: Error message too long.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    clear(stream);
    c.report();
    EXPECT_EQ(drain(stream), c.line);
  }
}

// printf's own count, the reference for the measure.
int printedLength(const char *format, ...) {
  va_list args;
  va_start(args, format);
  // With a null buffer and size 0 vsnprintf writes no text and returns the length the complete
  // text would have.
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  return n;
}

using Variadic = int (*)(const char *, ...);

// Each case holds one format and its arguments once and is run through two functions of the same
// variadic type, so ERRmeasure and printf see identical argument types. A measure that took a
// wrongly sized argument would read the following ones from the wrong place, which is why several
// cases put more conversions behind the special one.
TEST_F(ErrTest, MeasureEqualsPrintf) {
  start();
  // Static so that the lambdas can use its address without capturing it. Both functions then get
  // the same pointer, which matters for %p, whose length depends on the value.
  static int stored = 0;
  struct Case {
    const char *name;
    std::function<int(Variadic)> call;
  } cases[] = {
      {"plain", [](Variadic f) { return f("plain text"); }},
      {"percent", [](Variadic f) { return f("100%% sure %%"); }},
      {"backslash pairs", [](Variadic f) { return f("a\\x b\\\\n c\\"); }},
      {"int", [](Variadic f) { return f("%d|%i|%+05d|% d", INT_MIN, 42, 7, 3); }},
      {"star width", [](Variadic f) { return f("[%*d]", 8, 42); }},
      {"negative star width", [](Variadic f) { return f("[%*d]", -8, 42); }},
      {"star precision", [](Variadic f) { return f("[%.*s]", 2, "abcdef"); }},
      {"negative star precision", [](Variadic f) { return f("[%.*s]", -1, "abcdef"); }},
      {"precision on string", [](Variadic f) { return f("%.3s", "abcdef"); }},
      {"left-justified string", [](Variadic f) { return f("%-5s|", "ab"); }},
      {"width below length", [](Variadic f) { return f("%2s", "abcdef"); }},
      {"long", [](Variadic f) { return f("%ld %lu %lx", LONG_MIN, ULONG_MAX, 0xdeadbeefL); }},
      {"long long", [](Variadic f) { return f("%lld %llu", LLONG_MIN, ULLONG_MAX); }},
      {"short and char sizes", [](Variadic f) { return f("%hd %hhd %hhu", 70000, 300, 511); }},
      {"size_t", [](Variadic f) { return f("%zu %zd", SIZE_MAX, static_cast<ssize_t>(-5)); }},
      {"intmax and ptrdiff", [](Variadic f) { return f("%jd %td", INTMAX_MIN, static_cast<ptrdiff_t>(-9)); }},
      {"octal and hex", [](Variadic f) { return f("%o %#o %x %#X", 8u, 8u, 255u, 255u); }},
      {"char", [](Variadic f) { return f("%c%-3c|", 'a', 'b'); }},
      {"pointer", [](Variadic f) { return f("%p", static_cast<void *>(&stored)); }},
      {"null pointer", [](Variadic f) { return f("%p", static_cast<void *>(nullptr)); }},
      {"floats", [](Variadic f) { return f("%g %e %E %G %.2f", 1e300, 3.5, -2.25e-7, 1e-300, 2.0 / 3); }},
      {"float wider than 256", [](Variadic f) { return f("%f", DBL_MAX); }},
      {"long double", [](Variadic f) { return f("%Lf", static_cast<long double>(1e30)); }},
      {"width 300", [](Variadic f) { return f("%300d", 1); }},
      {"null string", [](Variadic f) { return f("[%s]", static_cast<const char *>(nullptr)); }},
      {"null string with short precision", [](Variadic f) { return f("[%.3s]", static_cast<const char *>(nullptr)); }},
      {"store count", [](Variadic f) { return f("ab%ncd", &stored); }},
      {"mixed", [](Variadic f) { return f("%s at %d of %s (%5.1f%%)", "x.sgm", 12, "y", 99.44); }},
      {"wide string field", [](Variadic f) { return f("[%2000s]", "abc"); }},
      {"wide zero-padded star field", [](Variadic f) { return f("%0*d", 3000, -42); }},
      {"float longer than its wide field", [](Variadic f) { return f("%300f", DBL_MAX); }},
      {"very precise integers", [](Variadic f) { return f("%.2000d %#.1500x %+.1200i", 5, 255u, 0); }},
      {"very precise fixed", [](Variadic f) { return f("%.2000f|%-1500.1200e", 1.0 / 3, -2.5e-300); }},
      {"very precise general", [](Variadic f) { return f("%.2000g %#.2000G %.1500g", 1.0 / 3, 0.1, 4.9e-324); }},
      {"very precise long double", [](Variadic f) { return f("%.1200Lf", static_cast<long double>(2) / 3); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(ERRmeasure), c.call(printedLength));
  }
  // ERRmeasure reports a conversion it does not know on the stream, so an empty stream shows that
  // each one was recognised and not just counted correctly by chance.
  EXPECT_EQ(drain(stream), "") << "no conversion above is unknown";
}

// The measure has to work out padding by arithmetic. For 1.5 with a precision of 1000000000, %f
// gives "1." plus the digits, 1000000002, while %g drops trailing zeros and leaves 3. Two fields
// of 1500000000 would sum to 3000000000, beyond an int, so the result stops at INT_MAX.
TEST_F(ErrTest, HugeFieldsAreCountedWithoutBeingPrinted) {
  start();
  // Printed at full size each of these takes seconds; a message file with
  // such a typo must not stall every report that uses it.
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(ERRmeasure("%1000000000d", 5), 1000000000);
  EXPECT_EQ(ERRmeasure("%-2000000000s|", "x"), 2000000001);
  EXPECT_EQ(ERRmeasure("%.1000000000f", 1.5), 1000000002);
  EXPECT_EQ(ERRmeasure("%.1000000000d", 7), 1000000000);
  EXPECT_EQ(ERRmeasure("%.1000000000g", 1.5), 3);
  EXPECT_EQ(ERRmeasure("%1500000000d%1500000000d", 1, 2), INT_MAX);
  // Written after start() and still found by the next report, since entries are looked up at
  // report time. The report must notice from the measure that the text is too long before it tries
  // to format it; the time limit below covers this path as well.
  kit::DataDirBuilder(data).errors({"3 Warning", "4 Error", "5 Severe error", "6 Fatal error",
                                    "6020 Count %1000000000d"});
  ERRreport(nullptr, 6020, 3);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_LT(seconds, 1.0);
  EXPECT_EQ(drain(stream), "Error Severe error: Error # 6020 too long.\n");
}

// Knowing the data directory is not enough for ERRlabel, which reads what has been loaded; the
// label of 2000 is empty until the stream is set. Loading must not write anything to the new
// stream.
TEST_F(ErrTest, SettingTheStreamLoadsTheLabels) {
  ASSERT_EQ(OSinit(data.c_str()), 0);
  EXPECT_STREQ(ERRlabel(2000), "");
  ERRsetStream(nullptr, stream);
  EXPECT_STREQ(ERRlabel(2000), "Warning");
  EXPECT_STREQ(ERRlabel(8500), "Fatal error");
  EXPECT_EQ(drain(stream), "");
}

// An unknown letter is counted as printf prints it and leads to a report of its own. That report's
// text already ends in a newline, which is why the closing full stop stands alone on the next
// line.
TEST_F(ErrTest, UnknownConversionIsReported) {
  start();
  EXPECT_EQ(ERRmeasure("a %y b %d", 5), printedLength("a %y b %d", 5));
  EXPECT_EQ(drain(stream), "Error Severe error: Unknown printf format type 'y'.\n.\n");
}

// A null or empty name draws a complaint but still yields a usable object, whose name then reads
// as empty. The complaint goes to stderr even though start() has chosen another stream, hence the
// capture. A null object has the name "Error", which is what begins the lines of reports made
// without a module.
TEST_F(ErrTest, NewComplainsOfNullOrBlankNames) {
  start();
  struct Case {
    const char *name;
    const char *moduleName;
    bool complains;
  } cases[] = {{nullptr, "", true}, {"", "", true}, {"Tok", "Tok", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.moduleName);
    testing::internal::CaptureStderr();
    ErrObject *err = ERRnew(c.name);
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(err, nullptr);
    EXPECT_STREQ(ERRmoduleName(err), c.moduleName);
    EXPECT_EQ(said, c.complains ? "ERR: NULL or blank passed to ERRnew.\n" : "");
    ERRdestroy(err);
  }
  EXPECT_STREQ(ERRmoduleName(nullptr), "Error");
  ERRdestroy(nullptr);
}

TEST_F(ErrTest, NewFailsCleanlyWithoutMemory) {
  start();
  // Makes the first and then the second allocation fail, and ERRnew must return null in both
  // cases. The 0 afterwards switches the failure off again; without it the setting would carry
  // over into later code. EXPECT rather than ASSERT makes sure that line is reached.
  for (long nth : {1L, 2L}) {
    OSfailAllocation(nth);
    EXPECT_EQ(ERRnew("Tok"), nullptr) << "allocation " << nth;
    OSfailAllocation(0);
  }
}

// Reporting works at every stage, with poorer texts at first. Before OSinit the report has the
// default text and no label; the first report after it loads the labels by itself, with no new
// call of ERRsetStream.
TEST_F(ErrTest, InitialisationWaitsForTheDataDirectory) {
  // Before the data directory is known there are no texts and no labels, and
  // the stream chosen then stays chosen.
  ERRsetStream(nullptr, stream);
  ErrObject *annot = ERRnew("Annot");
  ERRreport(annot, 2131, "a", 1);
  EXPECT_STREQ(ERRlabel(2131), "");
  EXPECT_EQ(drain(stream), "Annot : Error Number 2131.\n");

  ASSERT_EQ(OSinit(data.c_str()), 0);
  ERRreport(annot, 2131, "a", 1);
  EXPECT_STREQ(ERRlabel(2131), "Warning");
  // The stream was not cleared, so the line from before initialisation is expected again in front
  // of the new one.
  EXPECT_EQ(drain(stream), "Annot : Error Number 2131.\nAnnot Warning: Cannot read a at line 1.\n");
  ERRdestroy(annot);

  // The clean-up at exit releases the labels; a later report loads them again.
  OScleanup();
  // ERRlabel does not load anything on its own and is empty after the clean-up. The report that
  // follows brings the labels back, which also shows that the data directory is still known.
  EXPECT_STREQ(ERRlabel(4000), "");
  ERRreport(nullptr, 4000);
  EXPECT_STREQ(ERRlabel(4000), "Error");
}

TEST_F(ErrTest, DataDirectoryTooLongForTheErrorFile) {
  // The error file's path does not fit: that is reported once, through the
  // defaults, and reporting goes on without texts instead of recursing.
  const std::string dir = tmp.path() + "/" + std::string(115 - tmp.path().size(), 'd');
  ERRsetStream(nullptr, stream);
  ASSERT_EQ(OSinit(dir.c_str()), 0);
  ERRreport(nullptr, 4000);
  ERRreport(nullptr, 4000);
  // The first report produces two lines, the complaint 6100 and then its own; the second produces
  // one. None has a label, as the labels come from the same unreachable file.
  EXPECT_EQ(drain(stream), "Error : Error Number 6100.\nError : Error Number 4000.\nError : Error Number 4000.\n");
}

TEST_F(ErrTest, StreamOffBeforeTheDataDirectoryStaysOff) {
  // A null stream chosen early counts as a choice. Initialisation must not put stderr in its
  // place, so neither the report before OSinit nor the one after it may print there.
  ERRsetStream(nullptr, nullptr);
  testing::internal::CaptureStderr();
  ERRreport(nullptr, 4000);
  ASSERT_EQ(OSinit(data.c_str()), 0);
  ERRreport(nullptr, 4000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The severity labels, then one entry: the error file of a damaged-text case.
std::vector<std::string> withEntry(const std::string &entry) {
  // The labels are included because the expected lines contain them. The entry is a std::string so
  // that it can carry NUL bytes.
  return {"3 Warning", "4 Error", "5 Severe error", "6 Fatal error", entry};
}

// The signature has one letter per argument, taken after the default promotions of a variadic
// call: unsigned char becomes int and gives i, float becomes double and gives f. The size_t,
// ssize_t and int64_t cases expect the letters of the long types, so they hold where those types
// are long, as on 64-bit Linux.
TEST_F(ErrTest, SignatureNamesThePromotedClasses) {
  enum Colour { kRed };
  struct Case {
    const char *name;
    const char *signature;
    const char *expected;
  } cases[] = {
      {"none", errcheck::Signature<std::tuple<>>::text, ""},
      {"string and int", errcheck::Signature<std::tuple<const char *, int>>::text, "si"},
      {"strings", errcheck::Signature<std::tuple<char *, const unsigned char *, unsigned char *>>::text, "sss"},
      {"promoted to int", errcheck::Signature<std::tuple<char, signed char, short, bool, Colour>>::text, "iiiii"},
      {"unsigned widths",
       errcheck::Signature<std::tuple<unsigned char, unsigned, unsigned long, unsigned long long, size_t>>::text,
       "iuLQL"},
      {"signed widths", errcheck::Signature<std::tuple<long, long long, ssize_t, int64_t>>::text, "lqll"},
      {"floating", errcheck::Signature<std::tuple<float, double, long double>>::text, "ffF"},
      {"pointers", errcheck::Signature<std::tuple<const void *, int *, std::nullptr_t>>::text, "ppp"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.signature, c.expected);
  }
}

// The entry's conversions must take exactly the arguments passed, in number, order and class.
// Otherwise the entry counts as missing, though number and label stay. A star uses up an int of
// its own: "%*d" with 5 and 42 gives a field of width 5, while "%d %.*d" would need three ints and
// is refused with two.
TEST_F(ErrTest, CheckedReportRefusesTextsThatDoNotTakeItsArguments) {
  start();
  std::string forty = "8011 ";
  // Forty conversions against a single argument: formatting this text would read far beyond what
  // the call passed.
  for (int i = 0; i < 40; ++i) forty += "%d";
  const std::string severe6006 = "Error Severe error: Error Number 6006.\n";
  const std::string severe6100 = "Error Severe error: Error Number 6100.\n";
  // The two usual calls, one passing a string and the other the ints 5 and 42. Most cases vary the
  // entry while the call stays the same, because the file can change after the program has been
  // built.
  auto r6006 = [] { ERRreport<6006>(nullptr, "x"); };
  auto r6100 = [] { ERRreport<6100>(nullptr, 5, 42); };
  struct Case {
    const char *name;
    std::string entry;
    std::function<void()> report;
    std::string line;
  } cases[] = {
      // Texts refused: the report carries the text of a missing entry.
      {"%n after the argument", "6006 %s %n", r6006, severe6006},
      {"forty conversions for one string", forty, [] { ERRreport<8011>(nullptr, "x"); },
       "Error Fatal error: Error Number 8011.\n"},
      {"%n cut off by a NUL", std::string("6006 %-20.5so5|.%n\xff\0\0\0d p %s %d", 31), r6006, severe6006},
      {"%n in place of the argument", "6006 %n", r6006, severe6006},
      {"positional argument", "6006 %1$s", r6006, severe6006},
      {"positional star width", "6100 %*1$d %d", r6100, severe6100},
      {"a conversion too many", "6006 %s %d", r6006, severe6006},
      {"no conversion", "6006 Out of memory", r6006, severe6006},
      {"one of two conversions", "6100 Kind %d", r6100, severe6100},
      {"%s for an int", "6100 %s at %d", r6100, severe6100},
      {"%d for a string", "6006 %d", r6006, severe6006},
      {"%ld for an int", "6100 %ld of %d", r6100, severe6100},
      {"%lld for an int", "6100 %d %lld", r6100, severe6100},
      {"%u for an int", "6100 %u %d", r6100, severe6100},
      {"%f for an int", "6100 %f %d", r6100, severe6100},
      {"%p for a string", "6006 %p", r6006, severe6006},
      {"wide string", "6006 %ls", r6006, severe6006},
      {"star width before a string", "6006 %*s", r6006, severe6006},
      {"star precision past the arguments", "6100 %d %.*d", r6100, severe6100},
      {"unknown letter, and no report of it", "6006 %y %s", r6006, severe6006},
      {"letter the measure does not know", "6100 %a %d", r6100, severe6100},
      {"error-text conversion", "6006 %m %s", r6006, severe6006},
      {"text cut after %", "6006 %s %", r6006, severe6006},
      {"text cut after a width", "6006 %s %5", r6006, severe6006},
      // Texts that take the arguments format as before.
      {"plain", "6006 Out of memory for %s", r6006, "Error Severe error: Out of memory for x.\n"},
      {"flags, width, precision and %%", "6006 %-6.2s|100%%", r6006, "Error Severe error: x     |100%.\n"},
      {"%% takes nothing", "6100 %d%%n of %d", r6100, "Error Severe error: 5%n of 42.\n"},
      {"star width from an int", "6100 [%*d]", r6100, "Error Severe error: [   42].\n"},
      {"star precision from an int", "6100 %.*d", [] { ERRreport<6100>(nullptr, 3, 7); },
       "Error Severe error: 007.\n"},
      {"short and char lengths", "6100 %hd %hhd", [] { ERRreport<6100>(nullptr, 5, 300); },
       "Error Severe error: 5 44.\n"},
      {"character", "6100 %c%d", [] { ERRreport<6100>(nullptr, 'A', 1); }, "Error Severe error: A1.\n"},
      {"precision on a string", "8011 Bad magic in %.3s", [] { ERRreport<8011>(nullptr, "abcdef"); },
       "Error Fatal error: Bad magic in abc.\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The file is replaced inside the loop, after start(). That works because each report looks
    // its entry up afresh, while the labels read earlier have the same wording in both files.
    kit::DataDirBuilder(data).errors(withEntry(c.entry));
    clear(stream);
    c.report();
    // Compares the complete stream, so an additional line would fail too. This matters for the
    // unknown letter: ERRmeasure alone would report it, but a refused text must not reach that
    // point.
    EXPECT_EQ(drain(stream), c.line);
  }
}

// Here the signature is given by hand, so each class can be tried against matching and
// near-matching conversions. Classes are kept apart even where sizes may agree: l takes %ld but
// neither %d nor %lld. L takes %lu and %zu alike. A null signature acts like an empty one, and an
// unknown letter matches no conversion.
TEST_F(ErrTest, SignedReportMatchesEveryClass) {
  start();
  struct Case {
    const char *entry;
    std::function<void()> report;
    const char *text;  // null: refused
  } cases[] = {
      {"6006 %ld", [] { ERRreportSigned(nullptr, 6006, "l", -5L); }, "-5"},
      {"6006 %d", [] { ERRreportSigned(nullptr, 6006, "l", -5L); }, nullptr},
      {"6006 %lld", [] { ERRreportSigned(nullptr, 6006, "l", -5L); }, nullptr},
      {"6006 %zu", [] { ERRreportSigned(nullptr, 6006, "L", static_cast<size_t>(7)); }, "7"},
      {"6006 %lu", [] { ERRreportSigned(nullptr, 6006, "L", 7UL); }, "7"},
      {"6006 %ld", [] { ERRreportSigned(nullptr, 6006, "L", 7UL); }, nullptr},
      {"6006 %lld", [] { ERRreportSigned(nullptr, 6006, "q", LLONG_MIN); }, "-9223372036854775808"},
      {"6006 %ld", [] { ERRreportSigned(nullptr, 6006, "q", LLONG_MIN); }, nullptr},
      {"6006 %llx", [] { ERRreportSigned(nullptr, 6006, "Q", 255ULL); }, "ff"},
      {"6006 %#x", [] { ERRreportSigned(nullptr, 6006, "u", 255u); }, "0xff"},
      {"6006 %d", [] { ERRreportSigned(nullptr, 6006, "u", 255u); }, nullptr},
      {"6006 %.2f|%lf", [] { ERRreportSigned(nullptr, 6006, "ff", 1.5, 0.25); }, "1.50|0.250000"},
      {"6006 %Lf", [] { ERRreportSigned(nullptr, 6006, "f", 1.5); }, nullptr},
      {"6006 %Lg", [] { ERRreportSigned(nullptr, 6006, "F", static_cast<long double>(2.5)); }, "2.5"},
      {"6006 %g", [] { ERRreportSigned(nullptr, 6006, "F", static_cast<long double>(2.5)); }, nullptr},
      {"6006 %p", [] { ERRreportSigned(nullptr, 6006, "p", static_cast<void *>(nullptr)); }, "(nil)"},
      {"6006 %s", [] { ERRreportSigned(nullptr, 6006, "p", static_cast<void *>(nullptr)); }, nullptr},
      {"6006 100%%", [] { ERRreportSigned(nullptr, 6006, ""); }, "100%"},
      {"6006 %d", [] { ERRreportSigned(nullptr, 6006, ""); }, nullptr},
      {"6006 plain", [] { ERRreportSigned(nullptr, 6006, nullptr); }, "plain"},
      {"6006 %s", [] { ERRreportSigned(nullptr, 6006, nullptr); }, nullptr},
      {"6006 %d", [] { ERRreportSigned(nullptr, 6006, "?", 1); }, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.entry);
    kit::DataDirBuilder(data).errors(withEntry(c.entry));
    clear(stream);
    c.report();
    // A null text in the table stands for refusal and is turned into the default text; the label
    // is the same either way, since it depends on the number alone.
    EXPECT_EQ(drain(stream), std::string("Error Severe error: ") + (c.text ? c.text : "Error Number 6006") + ".\n");
  }
}

// Refusing a text changes nothing but the text. The handler still gets module, label and number,
// and the context callback still runs afterwards with the original number.
TEST_F(ErrTest, RefusedTextStillReachesHandlerAndContext) {
  start();
  kit::DataDirBuilder(data).errors(withEntry("6006 %s %n"));
  std::vector<HandlerCall> calls;
  ERRsetHandler(nullptr, recordCall, &calls);
  ErrObject *tok = ERRnew("Tok");
  char where[] = "line 9";
  ERRsetContext(tok, contextWriter, where);
  ERRreport<6006>(tok, "buffer");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].module, "Tok");
  EXPECT_EQ(calls[0].text, "Severe error: Error Number 6006.");
  EXPECT_EQ(calls[0].number, 6006);
  EXPECT_EQ(calls[1].text, "line 9 near 6006");
  EXPECT_EQ(drain(stream), "Tok Severe error: Error Number 6006.\nline 9 near 6006.\n");
  ERRdestroy(tok);
}

// The label "Fatal error" does not by itself end the process. With the level untouched, both a
// null module and a fresh object return from reports in the eight thousands.
TEST_F(ErrTest, DefaultLevelDoesNotAbortBelowNineThousand) {
  start();
  ERRreport(nullptr, 8999);
  ErrObject *err = ERRnew("orvex");
  ERRreport(err, 8011, "ovl");
  EXPECT_EQ(drain(stream), "Error Fatal error: Top number.\norvex Fatal error: Bad magic in ovl.\n");
  ERRdestroy(err);
}

// ERRformatSigned works without data directory or stream, so this needs no fixture. It returns 1
// for a complete text, 0 for one cut to the buffer and -1 for a refused one, which leaves an empty
// string. With 32 bytes, "cut " and 27 of the 40 letters make 31 characters plus the terminating
// NUL.
TEST(ErrFormat, SignedFormattingTakesOnlyMatchingTexts) {
  char out[32];
  struct Case {
    const char *format;
    const char *signature;
    int result;
    const char *text;
  } cases[] = {
      {"book %s has %d pages", "si", 1, "book x has 7 pages"},
      {"book %s", "si", -1, ""},         // a conversion too few
      {"%d pages", "s", -1, ""},         // another class
      {"%n", "p", -1, ""},               // never a message class
      {"%2$s %1$s", "ss", -1, ""},       // positional
      {"100%% done", "", 1, "100% done"},
      {"cut %s", "s", 0, "cut aaaaaaaaaaaaaaaaaaaaaaaaaaa"},  // 31 characters
      {"%999999999d", "i", -1, ""},      // far longer than any report
  };
  for (const Case &c : cases) {
    // Fills the buffer so that leftovers of the previous case cannot pass for a result and a
    // missing terminator or an untouched buffer shows up in the comparison.
    std::memset(out, '#', sizeof out);
    // The arguments are chosen by signature because the signature is a promise about what the call
    // really passes. Only the format may disagree with it, which is the disagreement the function
    // is meant to detect. A new signature in the table needs its own branch here, or it falls
    // through to the call without arguments.
    int r = std::strcmp(c.signature, "si") == 0
                ? ERRformatSigned(out, sizeof out, c.format, c.signature, "x", 7)
            : std::strcmp(c.signature, "s") == 0
                ? ERRformatSigned(out, sizeof out, c.format, c.signature, std::string(40, 'a').c_str())
            : std::strcmp(c.signature, "ss") == 0 ? ERRformatSigned(out, sizeof out, c.format, c.signature, "a", "b")
            : std::strcmp(c.signature, "i") == 0  ? ERRformatSigned(out, sizeof out, c.format, c.signature, 5)
            : std::strcmp(c.signature, "p") == 0  ? ERRformatSigned(out, sizeof out, c.format, c.signature, out)
                                                  : ERRformatSigned(out, sizeof out, c.format, c.signature);
    EXPECT_EQ(r, c.result) << c.format;
    EXPECT_STREQ(out, c.text) << c.format;
  }
  // A null buffer, a size of 0 and a null format are each refused with -1 even though the
  // signature is empty.
  EXPECT_EQ(ERRformatSigned(nullptr, 4, "x", ""), -1);
  EXPECT_EQ(ERRformatSigned(out, 0, "x", ""), -1);
  EXPECT_EQ(ERRformatSigned(out, sizeof out, nullptr, ""), -1);
}

using ErrDeathTest = ErrTest;

// A report ends the process when its number is equal to or above the module's abort level: 8011
// against 8000, 9000 against 8001, 2131 against 2000, and exactly 4000 in the last check.
TEST_F(ErrDeathTest, ReachingTheAbortLevelDumpsCore) {
  start();
  struct Case {
    int level;
    int number;
  } cases[] = {{8000, 8011}, {8001, 9000}, {2000, 2131}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.number);
    // The block runs in a child process, so the level and the stream set there do not affect the
    // test itself. With the stream off nothing precedes the dump notice, and the pattern can be
    // anchored at the start of stderr.
    EXPECT_DEATH(
        {
          ErrObject *err = ERRnew("orvex");
          ERRsetAbortLevel(err, c.level);
          ERRsetStream(err, nullptr);
          ERRreport(err, c.number, "ovl", 1);
        },
        "^ERR: Dumping core\\.\nCORE DUMP: Intentially dumping core\\.\\.\\.\n");
  }
  // The report itself reaches the stream before the process goes down.
  EXPECT_DEATH(
      {
        ErrObject *err = ERRnew("orvex");
        ERRsetAbortLevel(err, 4000);
        ERRsetStream(err, stderr);
        ERRreport(err, 4000);
      },
      "^orvex Error: Bottom of errors\\.\nERR: Dumping core\\.\nCORE DUMP: ");
}

// A refused entry must not weaken the abort: the level is compared with the number, not with the
// text. The default text is printed first and the dump follows, the same order as for an accepted
// entry.
TEST_F(ErrDeathTest, RefusedTextStillDumpsCoreAtTheAbortLevel) {
  start();
  kit::DataDirBuilder(data).errors(withEntry("8011 %s %n"));
  EXPECT_DEATH(
      {
        ErrObject *err = ERRnew("orvex");
        ERRsetAbortLevel(err, 8000);
        ERRsetStream(err, stderr);
        ERRreport<8011>(err, "ovl");
      },
      "^orvex Fatal error: Error Number 8011\\.\nERR: Dumping core\\.\n");
}

}  // namespace
