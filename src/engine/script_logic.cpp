/*
** script_logic.cpp
** Built-ins of the script language: logic tests, comparisons, IF, SWITCH,
** ARG and EVAL.
*/
#include <cstdlib>
#include <cstring>

#include "err.h"
#include "script.h"
#include "scriptP.h"
#include "str.h"

#include "script.msg"

namespace {

// Implements the logic, comparison and selection functions of the script language. The table at
// the end maps names to functions, and where several names share one function, it picks the
// operation by comparing argv[0] with upper-case names. Arguments arrive already evaluated in
// argv[1] to argv[argc], and the answer goes into the result buffer.
bool named(char **argv, const char *name) { return std::strcmp(argv[0], name) == 0; }

// NOT, ISEMPTY, ISNULL, ISTRUE, ISNUMBER.
void logicTest(char *result, int size, int argc, char **argv) {
  const char *a = SCRarg(argc, argv, 1);
  bool value;
  if (named(argv, "NOT")) value = !SCRisTrue(a);
  else if (named(argv, "ISEMPTY") || named(argv, "ISNULL")) value = *a == '\0';
  else if (named(argv, "ISTRUE")) value = SCRisTrue(a);
  else if (named(argv, "ISNUMBER")) value = SCRisNumber(a);
  else {
    SCRunknownName(argv[0]);
    return;
  }
  SCRputTruth(result, size, value);
}

// a compared with b: negative, 0 or positive.
int compare(const char *a, const char *b, bool exact) {
  // Two numbers compare by value, whatever exact says: 10 is greater than 9 and 1.0 equals 1,
  // which a text comparison would deny. If only one side is a number, both compare as text.
  if (SCRisNumber(a) && SCRisNumber(b)) {
    float d = static_cast<float>(std::atof(a) - std::atof(b));
    return d < 0 ? -1 : d > 0 ? 1 : 0;
  }
  return exact ? std::strcmp(a, b) : STRcompareMapped(STRupperMap, a, b);
}

// AND, OR, XOR, CONTAINS, EQ, LT, LE, GT, GE, NE.
void twoOperands(char *result, int size, int argc, char **argv) {
  const char *a = SCRarg(argc, argv, 1);
  const char *b = SCRarg(argc, argv, 2);
  const bool exact = argc >= 3 && SCRisTrue(SCRarg(argc, argv, 3));
  const char *name = argv[0];
  bool value;
  if (named(argv, "AND")) value = SCRisTrue(a) && SCRisTrue(b);
  else if (named(argv, "OR")) value = SCRisTrue(a) || SCRisTrue(b);
  else if (named(argv, "XOR")) value = SCRisTrue(a) != SCRisTrue(b);
  else if (named(argv, "CONTAINS"))
    value = *b && (exact ? std::strstr(a, b) : STRfindMapped(STRupperMap, a, b)) != nullptr;
  else if (!std::strcmp(name, "EQ")) value = compare(a, b, exact) == 0;
  else if (!std::strcmp(name, "LT")) value = compare(a, b, exact) < 0;
  else if (!std::strcmp(name, "LE")) value = compare(a, b, exact) <= 0;
  else if (!std::strcmp(name, "GT")) value = compare(a, b, exact) > 0;
  else if (!std::strcmp(name, "GE")) value = compare(a, b, exact) >= 0;
  else if (!std::strcmp(name, "NE")) value = compare(a, b, exact) != 0;
  else {
    SCRunknownName(name);
    return;
  }
  SCRputTruth(result, size, value);
}

void scriptIf(char *result, int size, int argc, char **argv) {
  // Only the choice is made here. Both branches were evaluated before the call, so functions in
  // the branch not taken have run too and have raised the volatility.
  SCRputs(result, size, SCRarg(argc, argv, SCRisTrue(SCRarg(argc, argv, 1)) ? 2 : 3));
}

// SWITCH(value, key, result, ..., DEFAULT, default).
void scriptSwitch(char *result, int size, int argc, char **argv) {
  const char *value = SCRarg(argc, argv, 1);
  int pairsEnd = argc;  // last argument of the key/result pairs
  const char *fallback = "";
  // SWITCH(b,a,1,b,2,DEFAULT,x) has argc 7: the fallback is x, pairsEnd is 5, and key b at k = 4
  // yields 2. An empty word also serves as DEFAULT. With fewer than five arguments, DEFAULT is an
  // ordinary key.
  if (argc >= 5) {
    const char *decider = argv[argc - 1];
    if (!*decider || STRcompareMapped(STRupperMap, decider, "DEFAULT") == 0) {
      fallback = argv[argc];
      pairsEnd = argc - 2;
      if (argc % 2 == 0) ERRreport<4357>(nullptr);
    } else {
      ERRreport<4357>(nullptr);
    }
  }
  for (int k = 2; k <= pairsEnd; k += 2) {
    if (STRcompareMapped(STRupperMap, argv[k], value) == 0) {
      // A last key without a result gives an empty string instead of reading on into the DEFAULT
      // word.
      SCRputs(result, size, k + 1 <= pairsEnd ? argv[k + 1] : "");
      return;
    }
  }
  SCRputs(result, size, fallback);
}

// ARG(n, value, ...): the n-th value, from the end when negative, else the
// first true one.
void scriptArg(char *result, int size, int argc, char **argv) {
  const int n = std::atoi(SCRarg(argc, argv, 1));
  const int values = argc - 1;
  if (n >= 1 && n <= values) {
    SCRputs(result, size, argv[n + 1]);
    return;
  }
  // Widened to long because the most negative int has no positive counterpart. ARG(-1,a,b,c) has
  // argc 4 and reads argv[4], which is c.
  if (n < 0 && -static_cast<long>(n) <= values) {
    SCRputs(result, size, argv[argc + 1 + n]);
    return;
  }
  for (int i = 2; i <= argc; i++) {
    if (SCRisTrue(argv[i])) {
      SCRputs(result, size, argv[i]);
      return;
    }
  }
}

// EVAL(text): a second evaluation in an interpreter of its own.
void scriptEval(char *result, int size, int argc, char **argv) {
  ScriptInterpreter *nested = SCRnewWithBuiltins();
  if (!nested) return;
  // The nested run shares the process-wide context, and the volatility it reaches carries over to
  // the caller. Its result is in the caller's buffer before the interpreter goes away.
  SCReval(nested, result, size, SCRarg(argc, argv, 1));
  SCRdestroy(nested);
}

constexpr ScriptBuiltin kRows[] = {
    {"NOT", logicTest},       {"ISEMPTY", logicTest},   {"ISNULL", logicTest},
    {"ISTRUE", logicTest},    {"ISNUMBER", logicTest},  {"AND", twoOperands},
    {"OR", twoOperands},      {"XOR", twoOperands},     {"CONTAINS", twoOperands},
    {"EQ", twoOperands},      {"LT", twoOperands},      {"LE", twoOperands},
    {"GT", twoOperands},      {"GE", twoOperands},      {"NE", twoOperands},
    {"IF", scriptIf},         {"SWITCH", scriptSwitch}, {"ARG", scriptArg},
    {"EVAL", scriptEval},
};

}  // namespace

std::span<const ScriptBuiltin> SCRlogicBuiltins(void) { return kRows; }
