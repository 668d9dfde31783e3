#pragma once
// The notice viewer's application: runs the notice dialog once and ends.

#include "mfc.h"

class CpknoticeApp : public CWinApp {
 public:
  CpknoticeApp();
  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

extern CpknoticeApp theApp;
