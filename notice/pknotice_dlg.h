#pragma once
// The notice dialog: the picture, the do-not-show-again box and the close button.

#include "bitmap_ctrl.h"
#include "mfc.h"
#include "resource.h"

class CpknoticeDlg : public CDialogEx {
 public:
  explicit CpknoticeDlg(CWnd* parent = nullptr);

  enum { IDD = IDD_PKNOTICE_DIALOG };

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;

  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnBnClickedClose();
  afx_msg void OnStnClickedPicture();
  // The wheel reaches the dialog from the focused button; the picture scrolls with it.
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);

  DECLARE_MESSAGE_MAP()

  HICON m_hIcon;
  CBitmapCtrl m_bitmapCtrl;
  CStatic m_staticPicture;
  BOOL m_bNoShowAgain;
  CButton m_chkNoShowAgain;
};
