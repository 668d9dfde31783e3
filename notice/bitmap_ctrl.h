#pragma once
// The scrollable picture control: draws its picture into a back buffer at the current scroll
// offsets; painting only copies the buffer. Scroll bars appear only in the direction in which
// the picture is larger than the visible area.

#include "mfc.h"

class CBitmapCtrl : public CWnd {
 public:
  CBitmapCtrl();
  ~CBitmapCtrl() override;

  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent);
  void LoadPicture(CString path);
  void SetBitmap(HBITMAP bitmap);
  void Redraw();

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* bar);
  afx_msg void OnVScroll(UINT code, UINT position, CScrollBar* bar);
  // Keeps the back buffer and the bars right when the dialog resizes the control.
  afx_msg void OnSize(UINT type, int cx, int cy);

  DECLARE_MESSAGE_MAP()

  RECT m_rcClient;
  int m_nScrollBarWidth;
  int m_nXOffset;
  int m_nYOffset;
  int m_nBmpWidth;
  int m_nBmpHeight;
  HBITMAP m_hBitmap;
  BOOL m_bHasHScroll;
  BOOL m_bHasVScroll;
  CDC m_dcMem;
  CBitmap* m_pBackBuffer;
  HGDIOBJ m_pOldBitmap;

 private:
  void Scroll(int bar, UINT code, UINT position);
  void CreateBackBuffer(CDC* screen, int width, int height);
  void ReleaseBackBuffer();
  void LayOut();

  bool m_bShowsMissingText = false;
  SIZE m_sizeWindow{0, 0};  // the window size the back buffer was made for
};
