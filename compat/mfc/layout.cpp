#include "layout.h"

#include <cstring>

DialogLayout::DialogLayout(HWND parent) : parent_(parent) {}

bool DialogLayout::Parse(const void* data, DWORD size) {
  const BYTE* bytes = static_cast<const BYTE*>(data);
  auto word = [bytes](DWORD index) {
    WORD w;
    std::memcpy(&w, bytes + 2 * index, sizeof(w));
    return static_cast<int>(w);
  };
  DWORD words = size / 2;
  if (words < 1 || word(0) != 0) return false;
  DWORD index = 1;
  for (HWND child = ::GetWindow(parent_, GW_CHILD); child && index + 4 <= words;
       child = ::GetWindow(child, GW_HWNDNEXT), index += 4) {
    Track(child, Rule{word(index), word(index + 1), word(index + 2), word(index + 3)});
  }
  return true;
}

void DialogLayout::Track(HWND child, Rule rule) {
  Item item{child, rule, ChildRect(child), ClientSize()};
  for (Item& existing : items_) {
    if (existing.child == child) {
      existing = item;
      return;
    }
  }
  items_.push_back(item);
}

void DialogLayout::Adjust() {
  SIZE now = ClientSize();
  for (const Item& item : items_) {
    if (!::IsWindow(item.child)) continue;
    int dx = now.cx - item.baseSize.cx;
    int dy = now.cy - item.baseSize.cy;
    int x = item.base.left + dx * item.rule.moveX / 100;
    int y = item.base.top + dy * item.rule.moveY / 100;
    int width = item.base.right - item.base.left + dx * item.rule.growX / 100;
    int height = item.base.bottom - item.base.top + dy * item.rule.growY / 100;
    ::SetWindowPos(item.child, nullptr, x, y, width < 0 ? 0 : width, height < 0 ? 0 : height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

RECT DialogLayout::ChildRect(HWND child) const {
  RECT rect;
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

SIZE DialogLayout::ClientSize() const {
  RECT client;
  ::GetClientRect(parent_, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}
