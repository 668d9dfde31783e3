#include "pknotice_app.h"

#include <commctrl.h>

#include "pknotice_dlg.h"

BEGIN_MESSAGE_MAP(CpknoticeApp, CWinApp)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CpknoticeApp theApp;

CpknoticeApp::CpknoticeApp() { m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_RESTART; }

BOOL CpknoticeApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_WIN95_CLASSES;
  ::InitCommonControlsEx(&controls);

  CWinApp::InitInstance();

  CShellManager* shellManager = new CShellManager;
  CMFCVisualManager::SetDefaultManager(RUNTIME_CLASS(CMFCVisualManagerWindows));

  SetRegistryKey(L"Local AppWizard-Generated Applications");

  CpknoticeDlg dialog;
  m_pMainWnd = &dialog;
  dialog.DoModal();

  delete shellManager;
  m_pMainWnd = nullptr;
  // No message loop: the program ends once the dialog has closed.
  return FALSE;
}
