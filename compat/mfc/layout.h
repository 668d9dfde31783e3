#pragma once
// The dynamic layout of a dialog: each tracked child is placed again at every size change,
// moved and grown by percentages of the change of the parent's client size since its baseline.

#include <windows.h>

#include <vector>

class DialogLayout {
 public:
  struct Rule {
    int moveX, moveY, growX, growY;  // percentages, 0 to 100
  };

  explicit DialogLayout(HWND parent);

  // Reads a layout resource: a 16-bit version (0), then four 16-bit percentages per child, in
  // the children's creation order. False on an unknown version or a short resource.
  bool Parse(const void* data, DWORD size);

  // Tracks child with rule, taking its current rectangle and the current client size as its
  // baseline; replaces an earlier rule of the same child.
  void Track(HWND child, Rule rule);

  // Places every tracked child for the current client size.
  void Adjust();

 private:
  struct Item {
    HWND child;
    Rule rule;
    RECT base;      // in the parent's client coordinates
    SIZE baseSize;  // the parent's client size at the baseline
  };
  RECT ChildRect(HWND child) const;
  SIZE ClientSize() const;

  HWND parent_;
  std::vector<Item> items_;
};
