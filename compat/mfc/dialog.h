#pragma once
// Modal dialogs from a dialog template of the program's resources, with dialog data exchange
// and the dynamic layout of the template's layout resource.

#include <windows.h>

#include "window.h"

class CDialog;

// One data exchange: controls to members (m_bSaveAndValidate TRUE) or members to controls.
class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CDialog* m_pDlgWnd;
};

// Binds control to the dialog's child id (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
// Exchanges value with the check state of check box id.
void DDX_Check(CDataExchange* dx, int id, int& value);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);

  // Runs the dialog modally; the value given to EndDialog, or -1 when it could not be created.
  virtual INT_PTR DoModal();
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  void EndDialog(int result) { ::EndDialog(m_hWnd, result); }

 protected:
  // Applies the dialog's layout resource, then moves the members into the controls.
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange* dx);
  virtual void OnOK();
  virtual void OnCancel();
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT m_nIDTemplate;
  CWnd* m_pParentWnd;

  DECLARE_MESSAGE_MAP()

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool defaultWanted_ = false;
};

class CDialogEx : public CDialog {
 public:
  explicit CDialogEx(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}

 protected:
  afx_msg void OnPaint() { Default(); }

  DECLARE_MESSAGE_MAP()
};
