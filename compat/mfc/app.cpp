#include "app.h"

#include <memory>

namespace {

CWinApp* g_app = nullptr;
std::unique_ptr<CMFCVisualManager> g_visualManager;

template <typename T>
void* CreateObject() {
  return new T();
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(const wchar_t* appName) {
  if (appName) m_strAppName = appName;
  g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() {
  if (m_dwRestartManagerSupportFlags & AFX_RESTART_MANAGER_SUPPORT_RESTART) {
    ::RegisterApplicationRestart(L"", 0);
  }
  return TRUE;
}

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT id) const {
  return ::LoadIconW(m_hInstance, MAKEINTRESOURCEW(id));
}

CWinApp* AfxGetApp() { return g_app; }

HINSTANCE AfxGetInstanceHandle() {
  return g_app && g_app->m_hInstance ? g_app->m_hInstance : ::GetModuleHandleW(nullptr);
}

const CRuntimeClass CMFCVisualManager::kRuntimeClass = {"CMFCVisualManager",
                                                        &CreateObject<CMFCVisualManager>};
const CRuntimeClass CMFCVisualManagerWindows::kRuntimeClass = {
    "CMFCVisualManagerWindows", &CreateObject<CMFCVisualManagerWindows>};

void CMFCVisualManager::SetDefaultManager(const CRuntimeClass* managerClass) {
  g_visualManager.reset(static_cast<CMFCVisualManager*>(managerClass->m_pfnCreateObject()));
}

CMFCVisualManager* CMFCVisualManager::GetInstance() { return g_visualManager.get(); }
