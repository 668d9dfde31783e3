#include "pknotice_dlg.h"

#include <shellapi.h>

#include "link_check.h"
#include "notice_tracking.h"
#include "paths.h"

namespace {

CString SettingsPath() {
  CString path;
  path.Format(L"%ls\\bin\\%ls", kRootFolderW, kSettingsFileNameW);
  return path;
}

// rect (screen coordinates) in window's client coordinates.
RECT ToClient(const CWnd& window, RECT rect) {
  window.ScreenToClient(&rect);
  return rect;
}

}  // namespace

BEGIN_MESSAGE_MAP(CpknoticeDlg, CDialogEx)
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDCANCEL, &CpknoticeDlg::OnBnClickedClose)
  ON_STN_CLICKED(IDC_STATIC_PICTURE, &CpknoticeDlg::OnStnClickedPicture)
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CpknoticeDlg::CpknoticeDlg(CWnd* parent)
    : CDialogEx(IDD_PKNOTICE_DIALOG, parent), m_bNoShowAgain(FALSE) {
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

void CpknoticeDlg::DoDataExchange(CDataExchange* dx) {
  CDialogEx::DoDataExchange(dx);
  DDX_Control(dx, IDC_STATIC_PICTURE, m_staticPicture);
  DDX_Check(dx, IDC_CHECK_NOSHOW, m_bNoShowAgain);
  DDX_Control(dx, IDC_CHECK_NOSHOW, m_chkNoShowAgain);
}

BOOL CpknoticeDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  SetWindowPos(nullptr, 0, 0, 831, 710, SWP_NOOWNERZORDER);
  CenterWindow();

  CRect frame;
  GetWindowRect(&frame);
  frame = ToClient(*this, frame);
  m_staticPicture.SetWindowPos(nullptr, frame.left, frame.top + 30, frame.Width() - 10,
                               frame.Height() - 100, SWP_NOOWNERZORDER);
  CRect picture;
  m_staticPicture.GetWindowRect(&picture);
  picture = ToClient(*this, picture);
  m_bitmapCtrl.Create(WS_CHILD | WS_VISIBLE, picture, this);

  // Resizing keeps the picture area's top-left corner where it is now and grows it with the
  // window, so that it never reaches over the close button and the check box; the picture
  // control stays on the static's rectangle.
  if (DialogLayout* layout = GetDynamicLayout()) {
    layout->Track(m_staticPicture.m_hWnd, DialogLayout::Rule{0, 0, 100, 100});
    if (m_bitmapCtrl.m_hWnd) layout->Track(m_bitmapCtrl.m_hWnd, DialogLayout::Rule{0, 0, 100, 100});
  }

  CFileFind finder;
  if (!finder.FindFile(kNoticePicturePath)) {
    // Not shown yet: nothing written, no event sent.
    ::ExitProcess(0);
  }
  m_bitmapCtrl.LoadPicture(kNoticePicturePath);
  return TRUE;
}

void CpknoticeDlg::OnPaint() {
  if (!IsIconic()) {
    CDialogEx::OnPaint();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  int iconWidth = ::GetSystemMetrics(SM_CXICON);
  int iconHeight = ::GetSystemMetrics(SM_CYICON);
  CRect client;
  GetClientRect(&client);
  int x = (client.Width() - iconWidth + 1) / 2;
  int y = (client.Height() - iconHeight + 1) / 2;
  ::DrawIcon(dc, x, y, m_hIcon);
}

HCURSOR CpknoticeDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CpknoticeDlg::OnBnClickedClose() {
  if (m_chkNoShowAgain.SendMessage(BM_GETCHECK) != 0) {
    CString path = SettingsPath();
    wchar_t fileTime[1024] = {};
    ::GetPrivateProfileStringW(kSettingsSectionW, L"noticefiletime", L"", fileTime, 1023, path);
    ::WritePrivateProfileStringW(kSettingsSectionW, L"noticelasttime", fileTime, path);
  }
  CDialog::OnCancel();
}

void CpknoticeDlg::OnStnClickedPicture() {
  wchar_t link[512] = {};
  ::GetPrivateProfileStringW(kSettingsSectionW, L"noticelinkurl", L"", link, 512, SettingsPath());
  if (link[0] == L'\0') return;
  if (std::wcsncmp(link, L"http", 4) != 0) return;
  // The link comes from a file other programs write: only a plain web address may reach the
  // shell, so that it can never start a program or pass it arguments.
  if (!IsOpenableLink(link)) return;
  SendNoticeTracking();
  ::ShellExecuteW(nullptr, L"open", link, nullptr, nullptr, SW_SHOW);
}

BOOL CpknoticeDlg::OnMouseWheel(UINT flags, short delta, CPoint point) {
  if (m_bitmapCtrl.m_hWnd) {
    m_bitmapCtrl.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(flags, static_cast<WORD>(delta)),
                             MAKELPARAM(point.x, point.y));
  }
  return TRUE;
}
