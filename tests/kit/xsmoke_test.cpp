/*
** xsmoke_test.cpp
** The X harness works end to end: a Motif push button under the test's own
** Xvfb, pressed through XTest from a second connection, runs its callback.
*/
// GoogleTest first: the X headers define None and Bool as macros.
#include <gtest/gtest.h>

#include "xkit.h"

#include <Xm/PushB.h>
#include <Xm/Xm.h>

namespace {

void activated(Widget, XtPointer closure, XtPointer) { ++*static_cast<int *>(closure); }

TEST(XHarness, PushButtonPressedThroughXTestRunsActivate) {
  kit::XDriver driver;
  ASSERT_TRUE(driver.ok()) << "no Xvfb with XTest";

  int argc = 1;
  char name[] = "xsmoke";
  char *argv[] = {name, nullptr};
  XtAppContext app;
  Widget top = XtOpenApplication(&app, "Xsmoke", nullptr, 0, &argc, argv, nullptr,
                                 applicationShellWidgetClass, nullptr, 0);
  ASSERT_NE(top, nullptr);
  XtVaSetValues(top, XmNx, 100, XmNy, 100, nullptr);
  XmString label = XmStringCreateLocalized(const_cast<char *>("Press me"));
  Widget button = XtVaCreateManagedWidget("button", xmPushButtonWidgetClass, top, XmNlabelString,
                                          label, XmNwidth, 200, XmNheight, 80, nullptr);
  XmStringFree(label);
  int count = 0;
  XtAddCallback(button, XmNactivateCallback, activated, &count);
  XtRealizeWidget(top);
  ASSERT_TRUE(kit::pumpUntil(app, [&] { return kit::isViewable(button); }));

  driver.click(button);
  EXPECT_TRUE(kit::pumpUntil(app, [&] { return count > 0; }));
  EXPECT_EQ(count, 1);

  // A second press counts again: the callback runs once per press.
  driver.click(button);
  EXPECT_TRUE(kit::pumpUntil(app, [&] { return count > 1; }));
  EXPECT_EQ(count, 2);

  XtDestroyApplicationContext(app);
}

}  // namespace
