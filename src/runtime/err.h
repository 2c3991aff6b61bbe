/*
** err.h
** Error modules and numbered messages.
** Every failure worth telling is reported here by message number.
*/
#ifndef ORVEX_ERR_H
#define ORVEX_ERR_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <tuple>
#include <type_traits>

/* An error module: a name printed first on every report line, an abort
** level and an optional context callback. Plain memory; ERRdestroy frees. */
struct ErrObject;

/* Writes extra text about the module's current state into buffer (at most
** capacity characters); the report prints it on a line of its own. */
typedef void (*ErrContextFn)(ErrObject *err, void *data, int number, char *buffer, int capacity);

/* The process-wide report handler: data, module name (null for a newline),
** the labelled text "label: text." and the message number. */
typedef void (*ErrHandlerFn)(void *data, const char *module, const char *text, int number);

//----- modules

/* New module with the default abort level 8001. Caller destroys. A null or
** empty name is complained about on stderr; an empty name still gives a
** module (a null one gives a module named ""). Null only when out of memory. */
ErrObject *ERRnew(const char *name);
/* Frees the module; null is ignored. */
void ERRdestroy(ErrObject *err);
/* Reports of a severity at or above level abort the process (default
** 8001); a null err is ignored. */
void ERRsetAbortLevel(ErrObject *err, int level);
/* Installs the context callback; a null err is ignored. */
void ERRsetContext(ErrObject *err, ErrContextFn fn, void *data);
/* Module name of err ("Error" for null). Belongs to the module. */
const char *ERRmoduleName(const ErrObject *err);

//----- message files

/* Error and message file paths; null selects the data directory's default
** (path kinds 52 and 53). Returns 0, or -1 when the path does not fit. */
int ERRsetErrorFile(const char *path);
int ERRsetMessageFile(const char *path);

/* Looks number up in the error file ("Error Number %d" when absent) and
** returns its text; *severity is the number truncated to thousands. The
** text lives in one process-wide buffer that the next lookup overwrites.
** Out-parameters may be null. */
const char *ERRlookupError(ErrObject *err, int number, const char **text, int *severity);
/* The same from the message file ("Message %d" when absent). */
const char *ERRlookupMessage(ErrObject *err, int number, const char **text, int *severity);
/* The same from any file in this format, with the caller's default format
** (null: "Message %d"), which takes the number as its one int argument. */
const char *ERRlookupInFile(ErrObject *err, const char *file, const char *defaultFormat,
                            int number, const char **text);

//----- formatting

/* Formats a looked-up text with arguments of the classes named by
** signature (letters as for ERRreportSigned) into dst (size bytes, always
** terminated), but only when the text's conversions take exactly those
** classes. 1 when formatted whole, 0 when formatted but cut to size - 1
** characters, -1 when the text does not take the arguments or its output
** would be far longer than any report (dst = ""). */
int ERRformatSigned(char *dst, int size, const char *format, const char *signature, ...);
int ERRvformatSigned(char *dst, int size, const char *format, const char *signature,
                     va_list args);

//----- reporting

/* Length that printf would produce for format and arguments (at most
** INT_MAX). A conversion letter printf does not know is reported (severity
** 6000) and counted as printf copies it. Wide fields and precisions are
** counted, not printed, so a huge one costs nothing; only a %Lg of more than
** 1100 significant digits may count a little short. */
int ERRmeasure(const char *format, ...);
int ERRvmeasure(const char *format, va_list args);

/* Reports a numbered message; err may be null. UNCHECKED: the looked-up
** text is used as the printf format of whatever arguments follow, so a
** damaged or mistranslated text can read past them or write through them.
** Only for callers outside the catalogues; every module uses the checked
** form ERRreport<N>(err, args...) below. */
void ERRreport(ErrObject *err, int number, ...);
void ERRvreport(ErrObject *err, int number, va_list args);
/* Reports a numbered message whose arguments have the classes named by
** signature, one letter an argument (see errcheck::classLetter below; null
** reads as ""). The looked-up text is used as the format only when its
** conversions take exactly those classes, one for one and in order ('*'
** widths and precisions take an int; "%%" takes nothing). A text asking
** for anything else (%n, a positional "%N$", a conversion too many or too
** few, another class, a conversion of no message class such as %y, %a,
** %m or a wide %ls, a text cut after "%") is
** not used: the report carries the text of a missing entry, "Error Number
** <number>", and goes on as usual (label, handler, stream, context, abort
** level); nothing else is said of the refusal. ERRreport<N> calls this
** with the signature of the catalogue's types. */
void ERRreportSigned(ErrObject *err, int number, const char *signature, ...);
/* Reports a literal text with an explicit severity (number 0). */
void ERRreportText(ErrObject *err, int severity, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

/* Report stream (stderr after initialisation); null switches it off. */
void ERRsetStream(ErrObject *err, FILE *stream);
/* Installs the process-wide handler; null removes it. */
void ERRsetHandler(ErrObject *err, ErrHandlerFn fn, void *data);
/* Installed handler and data; result 1. */
int ERRgetHandler(ErrObject *err, ErrHandlerFn *fn, void **data);
/* Passes "\n" to the handler (module null, number 0) and writes it to the stream. */
void ERRnewline(void);

/* Severity label of a number ("" below 2000 and before initialisation).
** Belongs to the error state. */
const char *ERRlabel(int number);

//----- checked reports
//
// Each module lists the numbers it reports in its catalogue "<module>.msg",
// one line a number with the C types of the arguments the code passes:
//
//     ERR_MESSAGE(2131, const char *, int)
//     ERR_MESSAGE(6010)
//
// and reports them with ERRreport<2131>(err, name, line). A number missing
// from the catalogue does not compile, nor do arguments of other types; the
// message test checks every catalogue against the conversions of the texts
// in data/config/C/errors.txt. At run time the report hands the types on as
// a signature, so that a text of another locale's file that does not take
// them is refused rather than used as a format (ERRreportSigned). Numbers
// shared by the whole system are in "err.msg", which this header includes.

template <int N> struct ErrMessage;  // declared by ERR_MESSAGE only

namespace errcheck {
// The class of an argument after the default promotions of a variadic call.
template <class T, class = void> struct Promote { using type = std::decay_t<T>; };
template <class T>
struct Promote<T, std::enable_if_t<std::is_integral_v<std::decay_t<T>> &&
                                   (sizeof(std::decay_t<T>) < sizeof(int))>> {
  using type = int;
};
template <class T>
struct Promote<T, std::enable_if_t<std::is_same_v<std::decay_t<T>, float>>> { using type = double; };
template <class T>
struct Promote<T, std::enable_if_t<std::is_same_v<std::decay_t<T>, char *>>> {
  using type = const char *;
};
template <class T>
struct Promote<T, std::enable_if_t<std::is_same_v<std::decay_t<T>, unsigned char *> ||
                                   std::is_same_v<std::decay_t<T>, const unsigned char *>>> {
  using type = const char *;
};
template <class T>
struct Promote<T, std::enable_if_t<std::is_enum_v<std::decay_t<T>>>> { using type = int; };
template <class T> using promote_t = typename Promote<T>::type;

// The letter of an argument's class after promotion, as ERRreportSigned
// reads signatures: i int, u unsigned, l long, L unsigned long, q long long,
// Q unsigned long long, f double, F long double, s string, p pointer; 0 for
// a type no printf conversion takes.
template <class T> constexpr char classLetter() {
  using P = promote_t<T>;
  if constexpr (std::is_same_v<P, const char *>) return 's';
  else if constexpr (std::is_pointer_v<P> || std::is_null_pointer_v<P>) return 'p';
  else if constexpr (std::is_same_v<P, long double>) return 'F';
  else if constexpr (std::is_floating_point_v<P>) return 'f';
  else if constexpr (std::is_same_v<P, bool>) return 'i';
  else if constexpr (std::is_integral_v<P>) {
    constexpr bool s = std::is_signed_v<P>;
    if constexpr (sizeof(P) == sizeof(int)) return s ? 'i' : 'u';
    else if constexpr (sizeof(P) == sizeof(long) && std::is_same_v<std::make_signed_t<P>, long>)
      return s ? 'l' : 'L';
    else if constexpr (sizeof(P) == sizeof(long long)) return s ? 'q' : 'Q';
    else return 0;
  } else {
    return 0;
  }
}

// The signature of a catalogue entry's argument tuple, a C string.
template <class Tuple> struct Signature;
template <class... T> struct Signature<std::tuple<T...>> {
  static_assert(((classLetter<T>() != 0) && ...), "a message argument must be a printf class");
  static constexpr char text[] = {classLetter<T>()..., '\0'};
};
}  // namespace errcheck

#define ERR_MESSAGE(number, ...) \
  template <> struct ErrMessage<number> { using Args = std::tuple<__VA_ARGS__>; };

template <int N, class... A> inline void ERRreport(ErrObject *err, A... args) {
  using Declared = typename ErrMessage<N>::Args;
  using Passed = std::tuple<errcheck::promote_t<A>...>;
  static_assert(std::is_same_v<Declared, Passed>,
                "arguments do not match the message catalogue");
  ERRreportSigned(err, N, errcheck::Signature<Declared>::text, args...);
}

#include "err.msg"

#endif
