// A print or search-restriction failure: what() is the message-bundle key
// of the text the user gets, with an argument for its "{0}" (0: none).
#pragma once

#include <stdexcept>
#include <string>

class PrintTopicsError : public std::logic_error {
public:
    explicit PrintTopicsError(const std::string& key, int arg = 0) : std::logic_error(key), m_nArg(arg) {}
    int GetArg() const { return m_nArg; }

private:
    int m_nArg;
};
