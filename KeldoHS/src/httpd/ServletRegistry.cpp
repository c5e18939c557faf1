#include "httpd/ServletRegistry.h"

#include <mutex>
#include <string>
#include <vector>

#include "httpd/HttpServlet.h"
#include "utils/core/StringConvert.h"

namespace {
struct Node {
    std::string className;
    ServletCreateFunc create;
};

struct Registry {
    std::mutex lock;  // plug-ins loaded later may register while others look up
    std::vector<Node> nodes;
};

// Built on first use, so registrations from any static initialiser find it
// ready; never destroyed, so a connection thread still running at exit
// cannot see it gone.
Registry& GetRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}
}  // namespace

bool ServletRegistry::Register(ServletCreateFunc create, const char* className) {
    if (!create || !className) return false;
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.nodes.push_back(Node{className, create});
    return true;
}

std::unique_ptr<HttpServlet> ServletRegistry::Create(const StdString& className) {
    const std::string name = WideToUtf8(className);
    ServletCreateFunc create = nullptr;
    {
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        for (const Node& n : r.nodes) {
            if (n.className == name) {
                create = n.create;
                break;
            }
        }
    }
    return std::unique_ptr<HttpServlet>(create ? create() : nullptr);
}

void ServletRegistry::Clear() {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.nodes.clear();
}
