// The class between the base of the settings pages and the library's
// page; it adds nothing.
#pragma once

#include "KeldoHSDll/dlg/CTempleteDlgBase.h"

class CTempleteDlg : public CTempleteDlgBase {};
