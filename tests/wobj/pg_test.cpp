/*
** pg_test.cpp
** The application shell on the test's own server: construction, the
** search paths, pixels per point, root-window properties and cut buffer 0
** as other clients see them, events, texts, bitmaps, cursors, the splash
** window, the help request and the X error reports.
*/
#include "wobjkit.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <Xm/Form.h>
#include <Xm/PushB.h>
#include <Xm/Xm.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "err.h"
#include "pgP.h"
#include "strpool.h"

namespace {

using wobjkit::PgTest;

// Output of a command line (standard output only).
std::string run(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  // When popen fails the caller gets the empty string, so the test fails on its comparison or
  // search, not here.
  if (!p) return out;
  char buf[4096];
  // fread may give fewer bytes than asked for, so each piece is appended by its count until a read
  // gives nothing.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command to finish. Its exit status is dropped, so a command that fails
  // shows itself only through what it printed.
  pclose(p);
  return out;
}

//----- construction and the search paths

TEST_F(PgTest, ConstructionMeasuresTheScreenAndLeavesTheShellUnmapped) {
  Pg *p = makePg();
  EXPECT_EQ(p->screenWidth, 1024);
  EXPECT_EQ(p->screenHeight, 768);
  EXPECT_EQ(p->depth, 24);
  EXPECT_EQ(p->ownsContext, 1);
  EXPECT_EQ(p->root, DefaultRootWindow(driver->display()));
  EXPECT_STREQ(p->appName, "orvex");
  EXPECT_STREQ(p->appClass, "Orvex");
  EXPECT_STREQ(p->dataRoot, data.c_str());
  ASSERT_TRUE(XtIsRealized(p->shell));
  // A realized shell has a window, but that window must not be on the screen yet.
  EXPECT_FALSE(kit::isViewable(p->shell));
  // The server runs at 100 dpi: 100 / 72.27 pixels per point (the width
  // in millimetres is rounded by the server).
  EXPECT_NEAR(p->screenPixelsPerPoint, 100 / 72.27, 0.005);
  EXPECT_DOUBLE_EQ(p->fontPixelsPerPoint, p->screenPixelsPerPoint);
  // Pixels of depth 24 are stored in 32 bits, so this number differs from the depth checked above.
  EXPECT_EQ(p->bitsPerPixel(), 32);
}

TEST_F(PgTest, UserSearchPathGetsTheDefaultsDirectoryInFront) {
  makePg();
  // The %N stays as written in the variable; the toolkit puts in the name of the file it looks for
  // when it searches.
  EXPECT_EQ(std::string(OSgetenv("XUSERFILESEARCHPATH")), xdir + "/defaults/C/%N");
  pg.reset();
  // The first instance has already changed the variable. Setting it anew gives the second instance
  // a known value to extend, so the expected path holds the defaults directory once.
  env.set("XUSERFILESEARCHPATH", "/elsewhere/%N");
  makePg();
  EXPECT_EQ(std::string(OSgetenv("XUSERFILESEARCHPATH")), xdir + "/defaults/C/%N:/elsewhere/%N");
}

TEST_F(PgTest, UserSearchPathFollowsTheLocale) {
  // The locale has to be in the environment before makePg, since the path is checked right after
  // construction. Compare the C directory in the test above.
  env.set("LANG", "de_DE");
  makePg();
  EXPECT_EQ(std::string(OSgetenv("XUSERFILESEARCHPATH")), xdir + "/defaults/de_DE/%N");
}

TEST_F(PgTest, ApplicationDefaultsAreThoseAnotherToolkitClientFinds) {
  makePg();
  // appres reads the application's resources as any toolkit client of
  // this environment would, through the extended search path.
  std::string listed = run("appres Orvex orvex 2>/dev/null");
  // Stops with the listing in the message when appres is absent or finds no defaults, so that the
  // loop below does not search an empty text.
  ASSERT_NE(listed.find("opt_spooler"), std::string::npos) << listed;
  for (const char *key : {"opt_spooler", "selectColor", "splashTime", "opt_noconfirm"}) {
    std::string want;
    // The colon belongs to the searched text, so a key cannot match a longer one that begins the
    // same way.
    size_t at = listed.find(std::string("Orvex.") + key + ":");
    ASSERT_NE(at, std::string::npos) << key << " in\n" << listed;
    // The value begins after the colon and its blanks and runs to the end of the line:
    // "Orvex.opt_spooler:", a tab and "lpr" give "lpr". On a last line without a newline, substr
    // cuts the length to what is left.
    size_t start = listed.find_first_not_of(" \t", listed.find(':', at) + 1);
    want = listed.substr(start, listed.find('\n', start) - start);
    char buf[64];
    ASSERT_NE(pg->getResource(key, buf, sizeof buf), nullptr) << key;
    EXPECT_EQ(std::string(buf), want) << key;
  }
}

TEST_F(PgTest, ToolkitOptionsAreTakenFromTheCommandLine) {
  char a0[] = "orvex", a1[] = "-xrm", a2[] = "orvex.opt_spooler: fromxrm", a3[] = "-synchronous",
       a4[] = "guide";
  // The list ends in a null pointer, as that of main does. The strings are arrays because argv
  // holds pointers to writable characters.
  char *argv[] = {a0, a1, a2, a3, a4, nullptr};
  int argc = 5;
  pg = std::make_unique<Pg>("orvex", "Orvex", xdir.c_str(), &argc, argv, false);
  // "-xrm" goes together with its value and "-synchronous" goes alone, so 5 - 3 = 2 arguments
  // remain: the program name and "guide", moved up to index 1.
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[1], "guide");
  char buf[64];
  ASSERT_NE(pg->getResource("opt_spooler", buf, sizeof buf), nullptr);
  // The value from the command line wins over the "lpr" of the application defaults.
  EXPECT_STREQ(buf, "fromxrm");
}

TEST_F(PgTest, SynchronousRequestsOnlyWhenAsked) {
  for (bool sync : {false, true}) {
    static char name[] = "orvex";
    char *argv[] = {name, nullptr};
    int argc = 1;
    pg = std::make_unique<Pg>("orvex", "Orvex", xdir.c_str(), &argc, argv, sync);
    // A synchronous connection carries Xlib's after-request function.
    auto previous = XSetAfterFunction(pg->display, nullptr);
    EXPECT_EQ(previous != nullptr, sync) << sync;
    // Reading the function above put a null pointer in its place, so the old one goes back before
    // the connection is used again.
    XSetAfterFunction(pg->display, previous);
    // Ends this instance before the next round builds one. Without it the old instance would live
    // on until the new one had been constructed.
    pg.reset();
  }
}

TEST_F(PgTest, DisplayThatCannotBeOpenedEndsTheProcessWithStatusOne) {
  // In this style the child process starts the test program afresh and runs this test up to the
  // statement, instead of going on from a fork that shares the open X connections.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is matched against the child's stderr, so the statement sends the reports
  // there first. The changed DISPLAY stays in the child and does not reach later tests.
  EXPECT_EXIT(
      {
        ERRsetStream(nullptr, stderr);
        ERRsetHandler(nullptr, nullptr, nullptr);
        setenv("DISPLAY", ":4711", 1);
        makePg();
      },
      ::testing::ExitedWithCode(1), "Pg .*: Cannot open the X display");
}

TEST_F(PgTest, AdoptedConnectionIsLeftAsItWas) {
  // The toolkit must be initialized before an application context can be created.
  XtToolkitInitialize();
  XtAppContext app = XtCreateApplicationContext();
  int argc = 0;
  Display *dpy = XtOpenDisplay(app, nullptr, "other", "Other", nullptr, 0, &argc, nullptr);
  ASSERT_NE(dpy, nullptr);
  // A lambda without captures converts to a plain function pointer, which is what Xlib takes and
  // what can be compared below.
  auto mine = [](Display *, XErrorEvent *) { return 0; };
  XSetErrorHandler(mine);
  // With the variable absent beforehand, any value found after the construction would have come
  // from the adopting instance.
  env.unset("XUSERFILESEARCHPATH");
  {
    // The inner block ends the adopted instance before the checks below, so they cover its
    // destructor as well as its constructor.
    Pg adopted("orvex", "Orvex", dpy, app);
    EXPECT_EQ(adopted.ownsContext, 0);
    EXPECT_EQ(adopted.display, dpy);
    EXPECT_EQ(OSgetenv("XUSERFILESEARCHPATH"), nullptr);
    ASSERT_TRUE(XtIsRealized(adopted.shell));
  }
  // The error handler is still the caller's, and the connection works.
  EXPECT_EQ(XSetErrorHandler(nullptr), static_cast<XErrorHandler>(mine));
  // This round trip would fail if the destructor had closed the connection.
  XSync(dpy, False);
  // Destroying the context also closes the display opened in it.
  XtDestroyApplicationContext(app);
}

//----- pixels per point

TEST_F(PgTest, OldServersMeasureTenPointFonts) {
  Pg *p = makePg();
  Display *d = driver->display();
  // The oracle: the same fonts measured on the driver's connection.
  double sum = 0;
  int loaded = 0;
  // The 100 in these names is the point size in tenths of a point, so both patterns ask for
  // ten-point fonts.
  for (const char *f : {"-*-times-*-*-*-*-*-100-*-*-*-*-*-*", "-*-helvetica-*-*-*-*-*-100-*-*-*-*-*-*"}) {
    XFontStruct *font = XLoadQueryFont(d, f);
    ASSERT_NE(font, nullptr) << f;
    sum += font->ascent + font->descent;
    ++loaded;
    XFreeFont(d, font);
  }
  // The expected value is the mean line height divided by ten points: heights of 14 and 16 pixels
  // would give 30 / 2 / 10 = 1.5. The 9.0 is far from any likely result, so it would stand out if
  // it came back.
  EXPECT_DOUBLE_EQ(PGfontPixelsPerPoint(p->display, 4999, 9.0), sum / loaded / 10.0);
  // 5000 is the first release that gets the third argument back unmeasured; 4999 above is the last
  // one that is measured.
  EXPECT_DOUBLE_EQ(PGfontPixelsPerPoint(p->display, 5000, 9.0), 9.0);

  // Neither family on the font path: 1.0.
  int count = 0;
  // The font path belongs to the whole server, not to one client, so it is kept here and put back
  // at the end for what runs later.
  char **saved = XGetFontPath(d, &count);
  char builtins[] = "built-ins";
  char *only[] = {builtins};
  XSetFontPath(d, only, 1);
  // The server promises no order between requests on different connections. The new path must be
  // in force before p's connection asks for fonts.
  XSync(d, False);
  EXPECT_DOUBLE_EQ(PGfontPixelsPerPoint(p->display, 4000, 9.0), 1.0);
  XSetFontPath(d, saved, count);
  XFreeFontPath(saved);
  // The same holds for the restored path: it has to be in force before another connection relies
  // on it.
  XSync(d, False);
}

//----- the font directory

// A font directory the server accepts: one font and its fonts.dir.
void fontDir(const std::string &dir) {
  kit::makeDirs(dir);
  std::string font = kit::readFile("/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz");
  // The ASSERT macros return without a value, so this helper has to be a void function.
  ASSERT_FALSE(font.empty());
  // The font is compressed data, so it is written in binary mode and by its size, zero bytes
  // included.
  FILE *f = std::fopen((dir + "/6x13-ISO8859-1.pcf.gz").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(font.data(), 1, font.size(), f);
  std::fclose(f);
  FILE *d = std::fopen((dir + "/fonts.dir").c_str(), "w");
  ASSERT_NE(d, nullptr);
  // fonts.dir begins with the number of entries; each further line gives a file name and the font
  // name it serves. The count has to be raised if a font is added.
  std::fprintf(d, "1\n6x13-ISO8859-1.pcf.gz -misc-fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1\n");
  std::fclose(d);
}

// The font path as another client reads it once pg's requests are done.
std::vector<std::string> serverFontPath(Display *d, Pg *pg) {
  XSync(pg->display, False);
  int count = 0;
  char **path = XGetFontPath(d, &count);
  // The strings are copied before XFreeFontPath releases the list they come from.
  std::vector<std::string> out(path, path + count);
  XFreeFontPath(path);
  return out;
}

TEST_F(PgTest, FontDirectoryIsAddedOnceAndComparedWhole) {
  // The directory has to be complete before makePg, because the construction is what adds it to
  // the path.
  fontDir(xdir + "/fonts");
  makePg();
  std::vector<std::string> path = serverFontPath(driver->display(), pg.get());
  // Exactly one entry more than the path the server was started with.
  ASSERT_EQ(path.size(), kit::Xvfb::fontPath().size() + 1);
  EXPECT_EQ(path.back(), xdir + "/fonts");

  // Another instance with the same X directory changes nothing; nor does
  // the same directory spelt with a trailing slash or from the working
  // directory.
  pg.reset();
  makePg();
  EXPECT_EQ(serverFontPath(driver->display(), pg.get()), path);
  // PGaddFontDir answers 0 when the directory is in the path already, 1 when it was added and -1
  // when it failed.
  EXPECT_EQ(PGaddFontDir(pg.get(), (xdir + "/fonts/").c_str()), 0);
  // From here on the relative names stand for directories under xdir, so "fonts" is the entry
  // already present.
  env.chdir(xdir);
  EXPECT_EQ(PGaddFontDir(pg.get(), "fonts"), 0);
  EXPECT_EQ(serverFontPath(driver->display(), pg.get()), path);

  // An entry that merely begins like the directory names another one.
  fontDir(xdir + "/extra2");
  fontDir(xdir + "/extra");
  // The longer name goes in first. When "extra" follows, the path already holds an entry beginning
  // with it, and a comparison of beginnings alone would wrongly answer 0.
  EXPECT_EQ(PGaddFontDir(pg.get(), "extra2"), 1);
  EXPECT_EQ(PGaddFontDir(pg.get(), "extra"), 1);
  path = serverFontPath(driver->display(), pg.get());
  ASSERT_GE(path.size(), 2u);
  EXPECT_EQ(path[path.size() - 2], xdir + "/extra2");
  EXPECT_EQ(path.back(), xdir + "/extra");
  // Entries carrying attributes name their directory too.
  EXPECT_EQ(PGaddFontDir(pg.get(), "/usr/share/fonts/X11/75dpi"), 0);
}

TEST_F(PgTest, FontPathListThatCannotBeAllocatedLeavesThePath) {
  fontDir(xdir + "/fonts");
  // This X directory has no fonts in it, so the path does not yet hold xdir/fonts and the call
  // below has something to add.
  makePg(tmp.mkdir("nofonts").c_str());
  std::vector<std::string> before = serverFontPath(driver->display(), pg.get());
  // Makes the next allocation fail. It is set right before the call under test, so that no other
  // allocation uses it up.
  OSfailAllocation(1);
  EXPECT_EQ(PGaddFontDir(pg.get(), (xdir + "/fonts").c_str()), -1);
  // Zero ends the forced failures before the checks allocate anything.
  OSfailAllocation(0);
  EXPECT_TRUE(watch.hasReport(8000));
  EXPECT_EQ(serverFontPath(driver->display(), pg.get()), before);
}

//----- properties and cut buffer 0

TEST_F(PgTest, PropertiesAreWhatAnotherClientReads) {
  Pg *p = makePg();
  p->setProperty("ZOP_LOOKUP_BUFFER", "alpha", 5);
  // Nothing is put between the two parts; the blank is the first of the 5 bytes appended. The
  // lengths leave out the terminating zeros.
  p->appendProperty("ZOP_LOOKUP_BUFFER", " beta", 5);
  // xprop is another process with its own connection, so the server must have handled both
  // requests before it starts.
  XSync(p->display, False);
  EXPECT_EQ(run("xprop -root ZOP_LOOKUP_BUFFER"), "ZOP_LOOKUP_BUFFER(STRING) = \"alpha beta\"\n");

  // What another client writes comes back whole, from offset 0.
  Display *d = driver->display();
  Atom atom = XInternAtom(d, "SGML_LOC", False);
  const char text[] = "book=x id=17";
  XChangeProperty(d, driver->root(), atom, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(text), sizeof text - 1);
  XSync(d, False);
  unsigned char *got = nullptr;
  unsigned long count = 0;
  ASSERT_TRUE(p->getProperty("SGML_LOC", &got, &count));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(got), count), text);
  // The buffer comes from Xlib and belongs to the caller after each successful read.
  XFree(got);
  // Reading does not delete.
  ASSERT_TRUE(p->getProperty("SGML_LOC", &got, &count));
  XFree(got);

  p->deleteProperty("SGML_LOC");
  XSync(p->display, False);
  EXPECT_NE(run("xprop -root SGML_LOC").find("not found"), std::string::npos);
  // After a failed read nothing is freed; got still holds the pointer released above.
  EXPECT_FALSE(p->getProperty("SGML_LOC", &got, &count));
}

TEST_F(PgTest, PropertyReadsStopAt65536Bytes) {
  Pg *p = makePg();
  std::string big(70000, 'x');
  // Index 65535 is the last byte within the limit. Finding the 'y' there shows that the read began
  // at offset 0 and stopped right behind it.
  big[65535] = 'y';
  p->setProperty("ZOP_HISTORY_BUFFER", big.data(), static_cast<int>(big.size()));
  unsigned char *got = nullptr;
  unsigned long count = 0;
  ASSERT_TRUE(p->getProperty("ZOP_HISTORY_BUFFER", &got, &count));
  EXPECT_EQ(count, 65536u);
  EXPECT_EQ(got[65535], 'y');
  XFree(got);
}

TEST_F(PgTest, PropertiesOfNamesNeverInternedAreLeftAlone) {
  Pg *p = makePg();
  p->deleteProperty("ORVEX_NEVER_SEEN");
  unsigned char *got = nullptr;
  unsigned long count = 0;
  EXPECT_FALSE(p->getProperty("ORVEX_NEVER_SEEN_EITHER", &got, &count));
  XSync(p->display, False);
  // With True as its last argument XInternAtom looks a name up without creating it, so None shows
  // that neither call above made the atom. Atoms last as long as the server, so these two names
  // must not be interned anywhere else on it.
  EXPECT_EQ(XInternAtom(driver->display(), "ORVEX_NEVER_SEEN", True), static_cast<Atom>(None));
  EXPECT_EQ(XInternAtom(driver->display(), "ORVEX_NEVER_SEEN_EITHER", True), static_cast<Atom>(None));
  // An empty property reads as nothing, and so does one of another type.
  p->setProperty("ZOP_LOOKUP_BUFFER", "", 0);
  // The property exists here, but with a length of 0, and the read still answers false.
  EXPECT_FALSE(p->getProperty("ZOP_LOOKUP_BUFFER", &got, &count));
  Display *d = driver->display();
  // The name and the 8-bit format are the usual ones; only the type is UTF8_STRING where the
  // readable properties have STRING.
  XChangeProperty(d, driver->root(), XInternAtom(d, "ZOP_HISTORY_BUFFER", False),
                  XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>("abc"), 3);
  XSync(d, False);
  EXPECT_FALSE(p->getProperty("ZOP_HISTORY_BUFFER", &got, &count));
}

TEST_F(PgTest, CutBufferZeroIsWhatAnotherClientFetches) {
  Pg *p = makePg();
  const char text[] = "chapter 3\nsection 2";
  p->storeCutBuffer(text, sizeof text - 1);
  XSync(p->display, False);
  int n = 0;
  char *got = XFetchBytes(driver->display(), &n);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got, static_cast<size_t>(n)), text);
  XFree(got);
  // xprop prints a newline as a backslash and an n, hence the doubled backslash in the expected
  // text.
  EXPECT_NE(run("xprop -root CUT_BUFFER0").find("\"chapter 3\\nsection 2\""), std::string::npos);
}

//----- events

TEST_F(PgTest, LastEventTimeIsThatOfTheLastDispatchedEvent) {
  Pg *p = makePg();
  // The shell of p stays unmapped, so the test needs a window of its own on the same connection to
  // receive events.
  Widget top = XtVaAppCreateShell("probe", "Orvex", topLevelShellWidgetClass, p->display, XtNwidth,
                                  100, XtNheight, 100, nullptr);
  XtRealizeWidget(top);
  // XSelectInput replaces this client's whole mask for the window. StructureNotifyMask is
  // therefore named as well, or the shell would no longer hear of its own mapping and size.
  XSelectInput(p->display, XtWindow(top), ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);
  ASSERT_TRUE(kit::pumpUntil(p->context, [&] { return kit::isViewable(top); }));
  driver->sendPress(XtWindow(top), 5, 5, 1, 120000, 120250);
  // The press carries time 120000 and the release 120250, so the condition holds once the later of
  // the two has been dispatched.
  ASSERT_TRUE(kit::pumpUntil(p->context, [&] { return p->lastEventTime() == 120250; }));
  XtDestroyWidget(top);
}

TEST_F(PgTest, WorkProceduresRunUntilRemoved) {
  Pg *p = makePg();
  int runs = 0;
  // Returning False keeps a work procedure registered; True would make the toolkit drop it after
  // one run, and the wait for three runs would fail.
  auto proc = [](XtPointer c) -> Boolean {
    ++*static_cast<int *>(c);
    return False;
  };
  XtWorkProcId id = p->addWorkProc(proc, &runs);
  ASSERT_TRUE(kit::pumpUntil(p->context, [&] { return runs >= 3; }));
  p->removeWorkProc(id);
  // The count is taken after the removal, so a single further run during the idle pumping would
  // show.
  int seen = runs;
  kit::pumpIdle(p->context);
  EXPECT_EQ(runs, seen);
}

TEST_F(PgTest, MainLoopRunsUntilTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Pg *p = makePg();
        static int runs = 0;
        p->addWorkProc(
            [](XtPointer) -> Boolean {
              // The third run proves that the loop calls the procedure again and again. _exit
              // leaves the child at once, with a status different from the 1 used should mainLoop
              // return.
              if (++runs == 3) _exit(42);
              return False;
            },
            nullptr);
        p->mainLoop();
        _exit(1);  // the loop never comes back
      },
      ::testing::ExitedWithCode(42), "");
}

TEST_F(PgTest, BellRingsCountTimes) {
  Pg *p = makePg();
  Display *d = driver->display();
  // The version numbers go in as those of the headers and come back as those of the server, so
  // they must be initialized.
  int opcode, event, error, major = XkbMajorVersion, minor = XkbMinorVersion;
  ASSERT_TRUE(XkbQueryExtension(d, &opcode, &event, &error, &major, &minor));
  XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(d, False);
  auto bells = [&] {
    int n = 0;
    XSync(d, False);
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      // All Xkb events share one event type, so the kind has to be read from xkb_type.
      if (e.type == event && reinterpret_cast<XkbEvent *>(&e)->any.xkb_type == XkbBellNotify) ++n;
    }
    return n;
  };
  p->bell(50, 3);
  // The bell requests may still wait in p's output buffer, and the driver would then wait for
  // bells the server was not asked for.
  p->flush();
  int rung = 0;
  // bells() removes what it counts, so the sum is kept in rung: the three bells may come in over
  // several rounds, such as 1 and then 2.
  ASSERT_TRUE(kit::waitFor([&] { return (rung += bells()) >= 3; }));
  p->bell(50, 0);
  p->bell(50, -2);
  p->flush();
  kit::pumpIdle(p->context);
  // Adding what is still queued catches bells from the counts 0 and -2 as well as a late fourth
  // one from the first call.
  EXPECT_EQ(rung + bells(), 3);
}

//----- texts

TEST_F(PgTest, CachedTextsKeepTheirPointer) {
  Pg *p = makePg();
  const char *ok = p->stringById(1, true);
  EXPECT_STREQ(ok, "OK");
  // This compares the pointers, not the texts: a caller may keep the address of a cached text.
  EXPECT_EQ(p->stringById(1, true), ok);
  // A look-up of another number does not disturb the cached one, and a
  // call without the flag finds it too.
  EXPECT_STREQ(p->stringById(2, false), "Cancel");
  EXPECT_EQ(p->stringById(1, false), ok);
  EXPECT_STREQ(ok, "OK");
  // A number that has no text still gives a usable string made from the number.
  EXPECT_STREQ(p->stringById(9999, true), "Message 9999");
}

TEST_F(PgTest, UncachedTextsBeforeAnyCacheComeFromTheFile) {
  Pg *p = makePg();
  EXPECT_STREQ(p->stringById(16, false), "orvex");
  // The cache is still absent, so a look-up without the flag does not build it.
  EXPECT_EQ(p->uiCache, nullptr);
  EXPECT_STREQ(p->stringById(5, false), "Yes");
}

//----- bitmaps

class PgBitmaps : public PgTest {
 protected:
  void SetUp() override {
    PgTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before its files are used.
    if (HasFatalFailure()) return;
    box = wobjkit::xbm("box", 8, 4, {"########", "#......#", "#......#", "########"});
    tmp.write("DataRoot/bitmaps/box.bm", box);
    tmp.write("DataRoot/icons/flag.bm", wobjkit::xbm("flag", 4, 2, {"##..", "##.."}));
    tmp.write("DataRoot/icons/star.bm", wobjkit::xbm("star", 3, 3, {".#.", "###", ".#."}));
    tmp.write("elsewhere/dot.xbm", wobjkit::xbm("dot", 2, 2, {"#.", ".#"}));
  }
  std::string box;
};

TEST_F(PgBitmaps, CandidateFilesInOrder) {
  Pg *p = makePg();
  struct Case {
    const char *name;
    std::string path;
    int width, height;
  } cases[] = {
      {"dot", tmp.file("elsewhere/dot.xbm"), 2, 2},  // the given file
      {"box", tmp.file("elsewhere/none.xbm"), 8, 4}, // not a file: the bitmaps directory
      {"flag", "", 4, 2},                            // the icons directory
      {"Star", "", 3, 3},                            // the icons directory, name in lower case
  };
  for (const Case &c : cases) {
    PgBitmap *b = nullptr;
    // An empty path in the table stands for no path at all and is passed as a null pointer.
    ASSERT_TRUE(p->bitmap(c.name, c.path.empty() ? nullptr : c.path.c_str(), &b, 0, 0)) << c.name;
    EXPECT_EQ(b->width, c.width) << c.name;
    EXPECT_EQ(b->height, c.height) << c.name;
    // With both colours 0 no coloured copy is made, and pixmap names the same pixmap as bitmap.
    EXPECT_EQ(b->pixmap, b->bitmap) << c.name;
  }
  // Falling back to another directory is no error, not even when the given file does not exist.
  EXPECT_TRUE(watch.reports.empty());
}

TEST_F(PgBitmaps, MissingAndUnreadableBitmapsAreReported) {
  Pg *p = makePg();
  PgBitmap *b = nullptr;
  EXPECT_FALSE(p->bitmap("nothing", nullptr, &b, 0, 0));
  ASSERT_EQ(watch.numbers(), std::vector<int>{6150});
  EXPECT_NE(watch.reports[0].text.find("nothing"), std::string::npos);
  watch.clearReports();
  tmp.write("DataRoot/bitmaps/broken.bm", "this is no bitmap\n");
  EXPECT_FALSE(p->bitmap("broken", nullptr, &b, 0, 0));
  ASSERT_EQ(watch.numbers(), std::vector<int>{6150});
  // This file is found but cannot be read as a bitmap, so the report names its full path and not
  // just the bitmap's name.
  EXPECT_NE(watch.reports[0].text.find(data + "/bitmaps/broken.bm"), std::string::npos);
}

TEST_F(PgBitmaps, FirstColouredCopyIsKept) {
  Pg *p = makePg();
  PgBitmap *b = nullptr;
  ASSERT_TRUE(p->bitmap("box", nullptr, &b, 0xff0000, 0x0000ff));
  ASSERT_NE(b->pixmap, b->bitmap);
  Pixmap first = b->pixmap;
  PgBitmap *again = nullptr;
  ASSERT_TRUE(p->bitmap("box", nullptr, &again, 0x00ff00, 0xffffff));
  // The other colours lead neither to a second entry nor to a new copy, so pixmaps already in use
  // stay valid.
  EXPECT_EQ(again, b);
  EXPECT_EQ(again->pixmap, first);
  ASSERT_TRUE(p->bitmap("box", nullptr, &again, 0, 0));
  EXPECT_EQ(again->pixmap, first);
  // The copy holds the first colours: set bits red, clear bits blue.
  XSync(p->display, False);
  // Pixel (0, 0) lies on the outline of the box, a set bit; pixel (1, 1) lies inside it, a clear
  // bit.
  EXPECT_EQ(kit::pixelAt(driver->display(), first, 0, 0), 0xff0000u);
  EXPECT_EQ(kit::pixelAt(driver->display(), first, 1, 1), 0x0000ffu);
  Window r;
  int x, y;
  unsigned w, h, bw, depth;
  XGetGeometry(driver->display(), first, &r, &x, &y, &w, &h, &bw, &depth);
  // The copy has the depth of the screen, where a plain bitmap has depth 1.
  EXPECT_EQ(depth, 24u);
}

//----- cursors

TEST_F(PgBitmaps, CursorsComeFromTheFontThePreferenceOrABitmap) {
  // The preference key is the cursor's name followed by "Cursor", so "watch" is looked up as
  // watchCursor. The value may name another cursor or a bitmap.
  tmp.write("home/.Xzop", "orvex.watchCursor: hand\norvex.crossCursor: box\n");
  Pg *p = makePg();
  Display *d = driver->display();
  PgCursor *watchCursor = nullptr;
  ASSERT_TRUE(p->cursor("watch", &watchCursor));
  PgCursor *again = nullptr;
  ASSERT_TRUE(p->cursor("watch", &again));
  EXPECT_EQ(again, watchCursor);
  XSync(p->display, False);

  Cursor hand = XCreateFontCursor(d, XC_hand1);
  // Cursor ids are valid across the whole server, so the driver can show a cursor that p's
  // connection made, once the XSync above has passed.
  EXPECT_EQ(kit::cursorImage(d, watchCursor->cursor), kit::cursorImage(d, hand));
  Cursor arrow = XCreateFontCursor(d, XC_arrow);
  PgCursor *arrowCursor = nullptr;
  ASSERT_TRUE(p->cursor("arrow", &arrowCursor));
  XSync(p->display, False);
  EXPECT_EQ(kit::cursorImage(d, arrowCursor->cursor), kit::cursorImage(d, arrow));
  // Without this check the equalities above would also hold if every cursor gave the same image.
  EXPECT_NE(kit::cursorImage(d, arrowCursor->cursor), kit::cursorImage(d, hand));

  // "cross" is replaced by the bitmap box: hot spot in its middle.
  PgCursor *crossCursor = nullptr;
  ASSERT_TRUE(p->cursor("cross", &crossCursor));
  XSync(p->display, False);
  std::vector<unsigned long> boxImage = kit::cursorImage(d, crossCursor->cursor);
  ASSERT_GE(boxImage.size(), 4u);
  // The last four numbers of an image are width, height and the hot spot's x and y. For the 8 by 4
  // box the middle is 8 / 2 = 4 and 4 / 2 = 2.
  EXPECT_EQ(boxImage[boxImage.size() - 4], 8u);
  EXPECT_EQ(boxImage[boxImage.size() - 3], 4u);
  EXPECT_EQ(boxImage[boxImage.size() - 2], 4u);
  EXPECT_EQ(boxImage[boxImage.size() - 1], 2u);
  // The box was never asked for by bitmap() here, so its entry in the pool came from the cursor
  // look-up.
  EXPECT_NE(STPget(p->bitmaps, "box"), 0);

  PgCursor *none = nullptr;
  EXPECT_FALSE(p->cursor("no_such_cursor", &none));
  EXPECT_TRUE(watch.hasReport(6150));
  XFreeCursor(d, hand);
  XFreeCursor(d, arrow);
}

TEST_F(PgTest, BusyCursorOnTheRootWindowHasNoNesting) {
  Pg *p = makePg();
  Display *d = driver->display();
  // Over the bare root window. (This server shows any cursor defined on
  // the root as a blank image, so a change is what can be seen.)
  driver->moveTo(3, 3);
  std::vector<unsigned long> plain = kit::cursorShown(d);
  ASSERT_FALSE(plain.empty());
  p->busyOn();
  p->busyOn();
  XSync(p->display, False);
  driver->moveTo(4, 4);
  EXPECT_NE(kit::cursorShown(d), plain);
  p->busyOff();  // one off undoes every on
  XSync(p->display, False);
  driver->moveTo(3, 3);
  EXPECT_EQ(kit::cursorShown(d), plain);
}

//----- the splash window

TEST_F(PgTest, SplashIsCentredUnderItsTitleAndEndsOnRequest) {
  Pg *p = makePg();
  // With a second argument of 0 the splash stays up until endSplash.
  p->showSplash(42, 0);
  XSync(p->display, False);
  Display *d = driver->display();
  Window w = kit::findTopLevel(d, "orvex");
  ASSERT_NE(w, 0u);
  Window r;
  int x, y;
  unsigned width, height, border, depth;
  ASSERT_TRUE(XGetGeometry(d, w, &r, &x, &y, &width, &height, &border, &depth));
  EXPECT_EQ(width, 360u);
  EXPECT_EQ(height, 180u);
  EXPECT_EQ(border, 4u);
  // The position is that of the inner size alone, (332, 294); the border of 4 is not part of the
  // sum.
  EXPECT_EQ(x, (1024 - 360) / 2);
  EXPECT_EQ(y, (768 - 180) / 2);
  char *icon = nullptr;
  ASSERT_TRUE(XGetIconName(d, w, &icon));
  EXPECT_STREQ(icon, "orvex");
  XFree(icon);
  Window transientFor = 0;
  ASSERT_TRUE(XGetTransientForHint(d, w, &transientFor));
  // The window names itself as the one it is transient for.
  EXPECT_EQ(transientFor, w);
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d, w, &a));
  EXPECT_EQ(a.backing_store, WhenMapped);
  // The window is left to the window manager, which is why the title, the icon name and the
  // protocols matter.
  EXPECT_FALSE(a.override_redirect);
  Atom *protocols = nullptr;
  int count = 0;
  ASSERT_TRUE(XGetWMProtocols(d, w, &protocols, &count));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(protocols[0], XInternAtom(d, "WM_DELETE_WINDOW", False));
  XFree(protocols);
  // The picture: its frame is black, the space inside white.
  EXPECT_EQ(kit::pixelAt(d, w, 1, 1), BlackPixel(d, DefaultScreen(d)));
  EXPECT_EQ(kit::pixelAt(d, w, 20, 20), WhitePixel(d, DefaultScreen(d)));
  // The build line is drawn in the band at the bottom.
  bool inked = false;
  // Looks along row 180 - 17 = 163 from x = 14 and stops at the first black pixel. The search
  // starts past the frame, whose black would otherwise count as text.
  for (int i = 14; i < 200 && !inked; ++i)
    inked = kit::pixelAt(d, w, i, 180 - 17) == BlackPixel(d, DefaultScreen(d));
  EXPECT_TRUE(inked);

  p->endSplash();
  XSync(p->display, False);
  EXPECT_EQ(kit::findTopLevel(d, "orvex"), 0u);
}

TEST_F(PgTest, SplashEndWaitsForTheSplashTime) {
  tmp.write("home/.Xzop", "orvex.splashTime: 2\n");
  Pg *p = makePg();
  p->showSplash(0, 0);
  // The clock starts after the splash is up, so it measures just the wait inside endSplash.
  auto start = std::chrono::steady_clock::now();
  p->endSplash();
  auto waited = std::chrono::steady_clock::now() - start;
  // The splash went up at most a second before the clock's next tick.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  // A splash time of 2 counted in whole clock seconds gives a wait between 1 and 2 seconds; the
  // bounds add 100 ms of slack below and 500 ms above.
  EXPECT_LE(waited, std::chrono::milliseconds(2500));
}

TEST_F(PgTest, TimedSplashDispatchesEventsAndGoesAwayByItself) {
  Pg *p = makePg();
  Widget top = XtVaAppCreateShell("probe", "Orvex", topLevelShellWidgetClass, p->display, XtNwidth,
                                  100, XtNheight, 100, nullptr);
  XtRealizeWidget(top);
  ASSERT_TRUE(kit::pumpUntil(p->context, [&] { return kit::isViewable(top); }));
  struct Seen {
    Display *driver;
    int presses = 0;
    bool splashUp = false;
  } seen{driver->display()};
  // A lambda with captures could not serve as a toolkit callback, so its state comes in through
  // the client data.
  auto press = [](Widget, XtPointer c, XEvent *e, Boolean *) {
    Seen *s = static_cast<Seen *>(c);
    if (e->type != ButtonPress) return;
    ++s->presses;
    // Asked from inside the dispatch and on the driver's connection, this tells whether the splash
    // was on the screen at that moment.
    s->splashUp = kit::findTopLevel(s->driver, "orvex") != 0;
  };
  XtAddEventHandler(top, ButtonPressMask, False, press, &seen);
  kit::pumpIdle(p->context);
  // Nothing is pumped between this press and showSplash, so only the splash's own event loop can
  // dispatch it.
  driver->sendPress(XtWindow(top), 3, 3, 1, 2000, 2001);
  p->showSplash(7, 1);
  XSync(p->display, False);
  // The press was dispatched while the splash was up, and it is gone now.
  EXPECT_EQ(seen.presses, 1);
  EXPECT_TRUE(seen.splashUp);
  EXPECT_EQ(kit::findTopLevel(driver->display(), "orvex"), 0u);
  XtDestroyWidget(top);
}

TEST_F(PgTest, NameCopiesThatCannotBeMadeEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The error module takes the first two allocations, the names the next two.
  struct Case {
    // The number counts allocations from the OSfailAllocation call on. One more allocation ahead
    // of the names would shift both cases.
    long nth;
    const char *what;
  } cases[] = {{3, "Pg class instance name"}, {4, "Pg class name"}};
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          ERRsetStream(nullptr, stderr);
          ERRsetHandler(nullptr, nullptr, nullptr);
          OSfailAllocation(c.nth);
          makePg();
        },
        ::testing::ExitedWithCode(1), std::string("Pg .*: Out of memory: cannot allocate ") + c.what)
        << c.what;
  }
}

TEST_F(PgTest, SplashLeavesOtherWindowsEventsQueued) {
  Pg *p = makePg();
  Widget top = XtVaAppCreateShell("probe", "Orvex", topLevelShellWidgetClass, p->display, XtNwidth,
                                  100, XtNheight, 100, nullptr);
  XtRealizeWidget(top);
  ASSERT_TRUE(kit::pumpUntil(p->context, [&] { return kit::isViewable(top); }));
  int presses = 0;
  auto count = [](Widget, XtPointer c, XEvent *e, Boolean *) {
    if (e->type == ButtonPress) ++*static_cast<int *>(c);
  };
  XtAddEventHandler(top, ButtonPressMask, False, count, &presses);
  kit::pumpIdle(p->context);
  driver->sendPress(XtWindow(top), 3, 3, 1, 1000, 1001);
  // The press is in the application's queue before the splash goes up.
  XSync(p->display, False);
  // Makes sure that the press has really arrived; otherwise the test would pass without a queued
  // event to lose.
  ASSERT_GT(XPending(p->display), 0);
  // An untimed splash must leave the queued press for the application's loop, which dispatches it
  // below while the splash is still up.
  p->showSplash(1, 0);
  EXPECT_TRUE(kit::pumpUntil(p->context, [&] { return presses == 1; }));
  p->endSplash();
  XtDestroyWidget(top);
}

TEST_F(PgTest, UnreadableSplashShowsNothing) {
  Pg *p = makePg();
  std::remove((data + "/bitmaps/orvex.ab").c_str());
  p->showSplash(1, 0);
  // The missing picture gives exactly one report and the call returns, so the program can go on
  // without a splash.
  ASSERT_EQ(watch.numbers(), std::vector<int>{2120});
  EXPECT_NE(watch.reports[0].text.find(data + "/bitmaps/orvex.ab"), std::string::npos);
  XSync(p->display, False);
  EXPECT_EQ(kit::findTopLevel(driver->display(), "orvex"), 0u);
}

//----- help

struct HelpCall {
  std::string app, path;
  void *data = nullptr;
  int calls = 0;
};

int helpHook(void *data, const char *appName, const char *path) {
  HelpCall *h = static_cast<HelpCall *>(data);
  // Both texts are copied into strings, so the checks do not depend on how long the caller keeps
  // them.
  h->app = appName;
  h->path = path;
  ++h->calls;
  return 1;
}

TEST_F(PgTest, HelpRequestNamesTheWidgetPath) {
  Pg *p = makePg();
  Widget dialog = XtVaCreatePopupShell("dialog", transientShellWidgetClass, p->shell, nullptr);
  Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, dialog, nullptr);
  Widget ok = XtVaCreateManagedWidget("ok", xmPushButtonWidgetClass, form, nullptr);
  p->addHelpCallback(ok);
  p->addHelpCallback(form);  // a manager is left alone
  // XtCallbackHasNone means that the form does have a help callback list and that it is empty.
  EXPECT_EQ(XtHasCallbacks(form, XmNhelpCallback), XtCallbackHasNone);
  ASSERT_EQ(XtHasCallbacks(ok, XmNhelpCallback), XtCallbackHasSome);

  // Without a hook the request goes to the root window for a help viewer.
  XtCallCallbacks(ok, XmNhelpCallback, nullptr);
  const char want[] = "command='view' client='orvex' book='orvex' keyname='ID' keyvalue='orvex,dialog,form,ok'";
  unsigned char *got = nullptr;
  unsigned long count = 0;
  XSync(p->display, False);
  Atom atom = XInternAtom(driver->display(), "HELP_REQUEST", False);
  Atom type;
  int format;
  unsigned long after;
  // Read straight through Xlib so that type and length are seen as stored. The 1024 counts units
  // of 4 bytes, enough for 4096 bytes.
  ASSERT_EQ(XGetWindowProperty(driver->display(), driver->root(), atom, 0, 1024, False, XA_STRING,
                               &type, &format, &count, &after, &got),
            Success);
  ASSERT_EQ(count, sizeof want);  // with its terminating zero
  EXPECT_EQ(std::string(reinterpret_cast<char *>(got), count), std::string(want, sizeof want));
  XFree(got);

  HelpCall call;
  p->setHelpHook(helpHook, &call);
  // The earlier request is removed first, so a property found at the end could only come from the
  // second call.
  p->deleteProperty("HELP_REQUEST");
  XtCallCallbacks(ok, XmNhelpCallback, nullptr);
  EXPECT_EQ(call.calls, 1);
  EXPECT_EQ(call.app, "orvex");
  EXPECT_EQ(call.path, "orvex,dialog,form,ok");
  XSync(p->display, False);
  // With the hook in place, which answered 1, nothing was written to the root window.
  EXPECT_FALSE(p->getProperty("HELP_REQUEST", &got, &count));
}

//----- X errors

TEST_F(PgTest, XErrorsAreReportedAndTheProgramGoesOn) {
  Pg *p = makePg();
  // No client has made a window with this id. The request itself returns at once; the error
  // arrives with the XSync that follows.
  XMapWindow(p->display, 0x7fffff);
  XSync(p->display, False);
  EXPECT_TRUE(watch.takeXError("BadWindow"));
  // The connection is still good.
  p->setProperty("SGML_LOC", "x", 1);
  unsigned char *got = nullptr;
  unsigned long count = 0;
  EXPECT_TRUE(p->getProperty("SGML_LOC", &got, &count));
  XFree(got);
}

class PgDepth8 : public PgTest {
 protected:
  // The base fixture asks for the depth through this virtual function, so the tests of this class
  // get an 8-bit screen.
  int depth() const override { return 8; }
};

TEST_F(PgDepth8, EightBitScreen) {
  Pg *p = makePg();
  EXPECT_EQ(p->depth, 8);
  // Here storage and depth agree, unlike the 32 bits used for depth 24.
  EXPECT_EQ(p->bitsPerPixel(), 8);
  PgBitmap *b = nullptr;
  ASSERT_TRUE(p->bitmap("orvex", (data + "/bitmaps/orvex.ab").c_str(), &b,
                        BlackPixel(p->display, p->screen), WhitePixel(p->display, p->screen)));
  XSync(p->display, False);
  // The picture has its black frame at (0, 0) and white space at (20, 20), so both colours of the
  // copy are checked at this depth.
  EXPECT_EQ(kit::pixelAt(driver->display(), b->pixmap, 0, 0), BlackPixel(p->display, p->screen));
  EXPECT_EQ(kit::pixelAt(driver->display(), b->pixmap, 20, 20), WhitePixel(p->display, p->screen));
}

}  // namespace
