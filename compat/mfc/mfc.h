#pragma once
// Our small stand-in for the class library the viewer is written against: only what it uses,
// over user32 and GDI.

#include "app.h"
#include "clock.h"
#include "dialog.h"
#include "file_find.h"
#include "gdi.h"
#include "layout.h"
#include "text.h"
#include "window.h"
