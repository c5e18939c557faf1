// Class name to new servlet instance for the built-in page classes. Each
// class registers itself before main from a static initialiser of its own:
//
//     REGISTER_SERVLET(ErrorServlet)
//
// in its .cpp file. Lookups are by exact, case-sensitive name.
#pragma once

#include <memory>

#include "utils/core/StdString.h"

class HttpServlet;

using ServletCreateFunc = HttpServlet* (*)();

class ServletRegistry {
public:
    // A null create function is ignored. The result only makes the call
    // happen during static initialisation.
    static bool Register(ServletCreateFunc create, const char* className);
    // A new instance of the first class registered under the name; empty
    // for an unknown name.
    static std::unique_ptr<HttpServlet> Create(const StdString& className);
    static void Clear();
};

#define REGISTER_SERVLET(ClassName)                                                                    \
    namespace {                                                                                        \
    HttpServlet* Create##ClassName() {                                                                 \
        return new ClassName();                                                                        \
    }                                                                                                  \
    const bool g_b##ClassName##Registered = ServletRegistry::Register(&Create##ClassName, #ClassName); \
    }
