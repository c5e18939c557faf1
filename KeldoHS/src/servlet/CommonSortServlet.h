// "commonsort.cgi": the type counts of the classic library and home result
// pages; the new page set's sort request without its product scopes.
#pragma once

#include "servlet/new/NewCommonSortServlet.h"

class CommonSortServlet : public NewCommonSortServlet {
public:
    CommonSortServlet() { m_productScopes = false; }
};
