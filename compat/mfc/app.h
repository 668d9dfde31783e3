#pragma once
// The application object and the program's start: the class library's WinMain calls the one
// CWinApp object's InitInstance and ends the program when it returns FALSE.

#include <windows.h>

#include <memory>

#include "window.h"

inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_RESTART = 0x01;
inline constexpr UINT ID_HELP = 0xE146;

class CWinApp : public CCmdTarget {
 public:
  explicit CWinApp(const wchar_t* appName = nullptr);
  ~CWinApp() override;

  // Registers the program with the restart manager when m_dwRestartManagerSupportFlags asks.
  virtual BOOL InitInstance();
  virtual int ExitInstance();
  // Runs a message loop until WM_QUIT; used only when InitInstance returns TRUE.
  virtual int Run();

  // Names the registry key of the program's profile; nothing is stored by this layer.
  void SetRegistryKey(const wchar_t* company) { m_strRegistryKey = company; }
  HICON LoadIcon(UINT id) const;

  HINSTANCE m_hInstance = nullptr;
  CString m_strAppName;
  CString m_strRegistryKey;
  CWnd* m_pMainWnd = nullptr;
  DWORD m_dwRestartManagerSupportFlags = 0;

 public:
  // The help command; the program ships no help, so there is nothing to show.
  afx_msg void OnHelp() {}

  DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();

// Shell-control support; the program has no shell controls, so there is nothing to keep.
class CShellManager {};

struct CRuntimeClass {
  const char* m_lpszClassName;
  void* (*m_pfnCreateObject)();
};
#define RUNTIME_CLASS(theClass) (&theClass::kRuntimeClass)

// Visual managers draw the class library's own controls; plain dialog controls draw
// themselves, so these hold no drawing of their own.
class CMFCVisualManager {
 public:
  virtual ~CMFCVisualManager() = default;
  static void SetDefaultManager(const CRuntimeClass* managerClass);
  static CMFCVisualManager* GetInstance();
  static const CRuntimeClass kRuntimeClass;
};

class CMFCVisualManagerWindows : public CMFCVisualManager {
 public:
  static const CRuntimeClass kRuntimeClass;
};
