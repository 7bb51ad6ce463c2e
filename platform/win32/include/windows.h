#pragma once
// The Windows API as far as this system uses it. Each family lives in its own header, as on Windows.

#include "fileapi.h"
#include "guiddef.h"
#include "ioapiset.h"
#include "securitybaseapi.h"
#include "winbase.h"
#include "windef.h"
#include "winerror.h"
#include "winreg.h"
