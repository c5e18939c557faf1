#include "servlet/NewLibNotExistServlet.h"

#include "httpd/ServletRegistry.h"

REGISTER_SERVLET(NewLibNotExistServlet)
