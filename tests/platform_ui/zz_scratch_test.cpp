/*
 * Loads panel 1, draws two 30-point bar plots on control 14, sets several control values and
 * appends a table row, then saves a screenshot. It next builds an error dialog at run time sized
 * to its message, saves that too and prints the measured text width. Nothing is asserted.
 */
#include "tests/platform_ui/ui_test_support.h"
using namespace uitest;
TEST_F(UiTest, ZzScratchShot) {
  int p = Load(1);
  float a[30]; for (int k = 0; k < 30; ++k) a[k] = k * 3.0f;
  PlotY(p, 14, a, 30, VAL_VERTICAL_BAR, 0xFF0000);
  float b[30]; for (int k = 0; k < 30; ++k) b[k] = 90 - k * 2.0f;
  PlotY(p, 14, b, 30, VAL_VERTICAL_BAR, 0x00FF00);
  SetCtrlVal(p, 8, 1); SetCtrlVal(p, 12, 1); SetCtrlVal(p, 2, 230.456); SetCtrlVal(p, 17, 1234);
  InsertTableRows(p, 13, -1, 1, -1);
  DisplayPanel(p);
  seam::GrabPanel(p, "/tmp/ui_shot1.png");
  int q = Track(NewPanel(0, "Error - VKT1 LOAD PROFILE", VAL_AUTO_CENTER, VAL_AUTO_CENTER, 95, 200));
  int t = NewCtrl(q, CTRL_TEXT_MSG, "No response from the analyzer", 18, 20);
  int w = 0; GetCtrlAttribute(q, t, ATTR_WIDTH, &w);
  SetPanelAttribute(q, ATTR_WIDTH, std::max(w, 90) + 40);
  // Centres the 75-wide button: for w = 150 the panel is 190 wide and the left edge is 95 - 37 =
  // 58.
  int b2 = NewCtrl(q, CTRL_COMMAND_BUTTON, "OK", 55, (std::max(w,90)+40)/2 - 37);
  SetCtrlAttribute(q, b2, ATTR_WIDTH, 75);
  DisplayPanel(q);
  seam::GrabPanel(q, "/tmp/ui_shot2.png");
  printf("text width %d\n", w);
}
