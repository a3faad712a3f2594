// CStaticLink: a static text of a dialog shown as a web link. Underlined
// blue text on the dialog's background, a hand pointer, and a click (or the
// space key when the label has the focus) opens Target through the shell;
// after a successful open the text turns purple.
#pragma once

#include <windows.h>

#include <string>

#include "ui/SubclassedControl.h"

class CStaticLink : public SubclassedControl {
 public:
  static constexpr COLORREF kUnvisitedColor = RGB(0, 0, 255);
  static constexpr COLORREF kVisitedColor = RGB(128, 0, 128);

  explicit CStaticLink(const std::string& target = std::string(), bool autoDelete = false);
  ~CStaticLink() override;

  // Opens Target; when it is empty or refused, the string resource whose
  // number is the control's id, then the label's own text. 1 when something
  // was opened; otherwise beeps and returns 0.
  int OpenTarget();
  // Inverts a dotted frame one pixel outside the text: drawn on focus,
  // removed on losing it.
  void DrawFocusFrame();

  std::string Target;
  COLORREF TextColor = kUnvisitedColor;
  HFONT UnderlineFont = nullptr;  // owned; made on the first colour request
  bool AutoDelete = false;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage() override;

 private:
  LRESULT OnColorRequest(HDC dc);
  bool TryOpen(const std::string& text);
  bool OnSetCursor();

  HFONT textFont_ = nullptr;  // the label's own font, before the underlined one
};
