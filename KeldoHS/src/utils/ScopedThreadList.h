// A list of T for the scope of one piece of work on a thread (a request):
// the outermost scope opens it and closes it; an inner one uses the open
// list. Current() is null outside every scope.
#pragma once

#include <vector>

template <typename T>
struct ScopedThreadList {
    static std::vector<T>*& Current() {
        thread_local std::vector<T>* list = nullptr;
        return list;
    }
    // True for the scope that opened the list and must close it.
    static bool Open() {
        if (Current()) return false;
        Current() = new std::vector<T>();
        return true;
    }
    static void Close(bool owner) {
        if (!owner) return;
        delete Current();
        Current() = nullptr;
    }
};
