// The check of the support portal's login address: not made yet, so no
// thread is started and the address is never found changed.
#pragma once

class DlgMain;

void StartSupportCheck(DlgMain* dlg);
