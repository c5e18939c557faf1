// "/SearchKey.cgi": the quick search of the shell's search box ("query", an
// XML hit list under userdata/) and the drop-down of the classic search box
// pages, in the classic page set's style.
#pragma once

#include "servlet/new/NewSearchKeyServlet.h"

class SearchKeyServlet : public NewSearchKeyServlet {
public:
    SearchKeyServlet() : NewSearchKeyServlet(kClassicStyle) {}
};
