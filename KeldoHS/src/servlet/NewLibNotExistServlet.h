// The new page set's library-does-not-exist page; the classic page until
// its own layout is built.
#pragma once

#include "servlet/LibNotExistServlet.h"

class NewLibNotExistServlet : public LibNotExistServlet {};
