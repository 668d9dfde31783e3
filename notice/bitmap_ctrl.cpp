#include "bitmap_ctrl.h"

#include <objidl.h>  // before gdiplus.h, which needs PROPID
#include <gdiplus.h>

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr wchar_t kMissingText[] = L"Can't found notification file.";

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Removes a bar by giving it an empty range.
void EmptyScrollBar(CWnd* window, int bar) {
  SCROLLINFO info{};
  info.fMask = SIF_RANGE | SIF_PAGE;
  window->SetScrollInfo(bar, &info, TRUE);
}

HBITMAP DecodeWithGdiplus(const CString& path) {
  using namespace Gdiplus;
  GpImage* image = nullptr;
  if (DllExports::GdipLoadImageFromFile(path, &image) != Ok) {
    if (image) DllExports::GdipDisposeImage(image);
    return reinterpret_cast<HBITMAP>(-1);
  }
  GpImage* copy = nullptr;
  if (DllExports::GdipCloneImage(image, &copy) != Ok) {
    if (copy) DllExports::GdipDisposeImage(copy);
    DllExports::GdipDisposeImage(image);
    return reinterpret_cast<HBITMAP>(-1);
  }
  HBITMAP bitmap = nullptr;
  // A metafile is an image but not a bitmap; only a bitmap converts to a bitmap handle.
  ImageType type = ImageTypeUnknown;
  DllExports::GdipGetImageType(copy, &type);
  if (type != ImageTypeBitmap ||
      DllExports::GdipCreateHBITMAPFromBitmap(static_cast<GpBitmap*>(copy), &bitmap,
                                              0xFFFFFFFF) != Ok) {
    bitmap = nullptr;  // transparent pixels above become opaque white
  }
  DllExports::GdipDisposeImage(copy);
  DllExports::GdipDisposeImage(image);
  return bitmap;
}

// Shows scroll bar `bar` over a picture `extent` pixels long of which `visible` are shown.
void ShowScrollRange(CWnd& control, int bar, int extent, int visible) {
  control.ShowScrollBar(bar, TRUE);
  SCROLLINFO info{};
  info.fMask = SIF_RANGE | SIF_PAGE;
  info.nMax = extent - 1;
  info.nPage = static_cast<UINT>(visible);
  control.SetScrollInfo(bar, &info, TRUE);
}

}  // namespace

BEGIN_MESSAGE_MAP(CBitmapCtrl, CWnd)
  ON_WM_PAINT()
  ON_WM_MOUSEWHEEL()
  ON_WM_HSCROLL()
  ON_WM_VSCROLL()
  ON_WM_SIZE()
END_MESSAGE_MAP()

CBitmapCtrl::CBitmapCtrl()
    : m_rcClient{0, 0, 0, 0},
      m_nScrollBarWidth(0),
      m_nXOffset(0),
      m_nYOffset(0),
      m_nBmpWidth(0),
      m_nBmpHeight(0),
      m_hBitmap(nullptr),
      m_bHasHScroll(FALSE),
      m_bHasVScroll(FALSE),
      m_pBackBuffer(nullptr),
      m_pOldBitmap(nullptr) {}

CBitmapCtrl::~CBitmapCtrl() { ReleaseBackBuffer(); }

BOOL CBitmapCtrl::Create(DWORD style, const RECT& rect, CWnd* parent) {
  // Started by every Create and kept until the process ends.
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);

  m_nScrollBarWidth = ::GetSystemMetrics(SM_CXVSCROLL);
  static const CString className = AfxRegisterWndClass(
      CS_HREDRAW | CS_VREDRAW, ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)), nullptr, nullptr);
  BOOL created = CreateEx(WS_EX_CLIENTEDGE, className, nullptr, style, rect.left, rect.top,
                          Width(rect), Height(rect), parent ? parent->m_hWnd : nullptr, nullptr);
  GetClientRect(&m_rcClient);
  RECT window{0, 0, 0, 0};
  if (m_hWnd) GetWindowRect(&window);
  m_sizeWindow = SIZE{Width(window), Height(window)};

  CClientDC dc(this);
  if (!m_dcMem.GetSafeHdc()) CreateBackBuffer(&dc, Width(m_rcClient), Height(m_rcClient));
  m_nXOffset = m_nYOffset = 0;
  m_bHasHScroll = m_bHasVScroll = FALSE;
  m_dcMem.FillSolidRect(&m_rcClient, kWhite);
  return created;
}

void CBitmapCtrl::CreateBackBuffer(CDC* screen, int width, int height) {
  m_dcMem.CreateCompatibleDC(screen);
  m_pBackBuffer = new CBitmap;
  m_pBackBuffer->CreateCompatibleBitmap(screen, width, height);
  m_pOldBitmap = m_dcMem.SelectObject(m_pBackBuffer);
  m_dcMem.SelectStockObject(ANSI_VAR_FONT);
  m_dcMem.SetBkMode(TRANSPARENT);
}

void CBitmapCtrl::ReleaseBackBuffer() {
  if (!m_dcMem.GetSafeHdc()) return;
  m_dcMem.SelectObject(m_pOldBitmap);
  delete m_pBackBuffer;
  m_pBackBuffer = nullptr;
  m_dcMem.DeleteDC();
}

void CBitmapCtrl::LoadPicture(CString path) {
  if (path.Find(L".bmp") >= 0 || path.Find(L".BMP") >= 0) {
    SetBitmap(static_cast<HBITMAP>(::LoadImageW(
        nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE | LR_CREATEDIBSECTION)));
    return;
  }
  HBITMAP bitmap = DecodeWithGdiplus(path);
  if (bitmap == reinterpret_cast<HBITMAP>(-1)) return;  // not loaded: keep what is shown
  SetBitmap(bitmap);
}

void CBitmapCtrl::SetBitmap(HBITMAP bitmap) {
  m_nXOffset = m_nYOffset = 0;
  m_bHasHScroll = m_bHasVScroll = FALSE;
  EmptyScrollBar(this, SB_HORZ);
  EmptyScrollBar(this, SB_VERT);
  GetClientRect(&m_rcClient);
  m_dcMem.FillSolidRect(&m_rcClient, kWhite);
  m_hBitmap = bitmap;
  m_bShowsMissingText = bitmap == nullptr;
  if (!bitmap) {
    m_dcMem.TextOut(0, 0, kMissingText);
    InvalidateRect(nullptr, TRUE);
    return;
  }
  BITMAP info{};
  ::GetObjectW(bitmap, sizeof(info), &info);
  m_nBmpWidth = info.bmWidth;
  m_nBmpHeight = info.bmHeight;
  LayOut();
  Redraw();
}

void CBitmapCtrl::LayOut() {
  bool wider = m_nBmpWidth > Width(m_rcClient);
  if (wider) m_rcClient.bottom -= m_nScrollBarWidth;
  bool taller = m_nBmpHeight > Height(m_rcClient);
  if (taller) {
    m_rcClient.right -= m_nScrollBarWidth;
    if (!wider && m_nBmpWidth > Width(m_rcClient)) {
      wider = true;
      m_rcClient.bottom -= m_nScrollBarWidth;
    }
  }
  if (wider) {
    ShowScrollRange(*this, SB_HORZ, m_nBmpWidth, Width(m_rcClient));
    m_bHasHScroll = TRUE;
  }
  if (taller) {
    ShowScrollRange(*this, SB_VERT, m_nBmpHeight, Height(m_rcClient));
    m_bHasVScroll = TRUE;
  }
}

void CBitmapCtrl::Redraw() {
  m_dcMem.DrawState(CPoint(-m_nXOffset, -m_nYOffset), CSize(m_nBmpWidth, m_nBmpHeight), m_hBitmap,
                    DST_BITMAP, nullptr);
  InvalidateRect(nullptr, TRUE);
}

void CBitmapCtrl::OnPaint() {
  CPaintDC dc(this);
  if (m_dcMem.GetSafeHdc()) {
    dc.BitBlt(0, 0, Width(m_rcClient), Height(m_rcClient), &m_dcMem, 0, 0, SRCCOPY);
  }
}

void CBitmapCtrl::Scroll(int bar, UINT code, UINT position) {
  bool horizontal = bar == SB_HORZ;
  int& offset = horizontal ? m_nXOffset : m_nYOffset;
  switch (code) {
    case SB_LINEUP:  // SB_LINELEFT
    case SB_TOP:     // SB_LEFT: one pixel, not to the start
      offset -= 1;
      break;
    case SB_LINEDOWN:  // SB_LINERIGHT
    case SB_BOTTOM:    // SB_RIGHT: one pixel, not to the end
      offset += 1;
      break;
    case SB_PAGEUP:
      offset -= 20;
      break;
    case SB_PAGEDOWN:
      offset += 20;
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      offset = static_cast<int>(position);
      break;
    default:
      break;
  }
  int limit = horizontal ? m_nBmpWidth - Width(m_rcClient) : m_nBmpHeight - Height(m_rcClient);
  if (offset > limit) offset = limit;
  // Last, so that a picture smaller than the area (a negative limit) stays at 0.
  if (offset < 0) offset = 0;
  SetScrollPos(bar, offset, TRUE);
  Redraw();
}

void CBitmapCtrl::OnHScroll(UINT code, UINT position, CScrollBar* bar) {
  if (bar) return;  // only the window's own bar
  Scroll(SB_HORZ, code, position);
}

void CBitmapCtrl::OnVScroll(UINT code, UINT position, CScrollBar* bar) {
  if (bar) return;
  Scroll(SB_VERT, code, position);
}

BOOL CBitmapCtrl::OnMouseWheel(UINT, short delta, CPoint) {
  if (!m_bHasVScroll) return TRUE;
  m_nYOffset -= delta;
  int limit = m_nBmpHeight - Height(m_rcClient);
  if (m_nYOffset > limit) m_nYOffset = limit;
  if (m_nYOffset < 0) m_nYOffset = 0;
  SetScrollPos(SB_VERT, m_nYOffset, TRUE);
  Redraw();
  return TRUE;
}

void CBitmapCtrl::OnSize(UINT, int, int) {
  if (!m_hWnd || !m_dcMem.GetSafeHdc()) return;
  RECT window;
  GetWindowRect(&window);
  // Showing or hiding a bar changes the client area only; the buffer stays as it is.
  if (Width(window) == m_sizeWindow.cx && Height(window) == m_sizeWindow.cy) return;
  m_sizeWindow = SIZE{Width(window), Height(window)};
  EmptyScrollBar(this, SB_HORZ);
  EmptyScrollBar(this, SB_VERT);
  GetClientRect(&m_rcClient);
  ReleaseBackBuffer();
  CClientDC dc(this);
  CreateBackBuffer(&dc, Width(m_rcClient), Height(m_rcClient));
  if (m_hBitmap || m_bShowsMissingText) {
    SetBitmap(m_hBitmap);
    return;
  }
  m_nXOffset = m_nYOffset = 0;
  m_bHasHScroll = m_bHasVScroll = FALSE;
  m_dcMem.FillSolidRect(&m_rcClient, kWhite);
  InvalidateRect(nullptr, TRUE);
}
