// The user-visible texts of one locale: a properties bundle
// (base + "_" + language [+ "_" + country [+ "_" + variant]] + ".properties")
// with appearance/publicinterface.properties of its folder merged over it,
// and the bundle of the next shorter locale behind it, down to en_us.
// Built once at start-up and only read afterwards, so any thread may read.
#pragma once

#include <memory>
#include <string>

#include "utils/Properties.h"
#include "utils/core/StdString.h"

class Locale;

class MessageBundle {
public:
    MessageBundle(const std::string& basePath, const Locale* locale);
    ~MessageBundle();
    MessageBundle(const MessageBundle&) = delete;
    MessageBundle& operator=(const MessageBundle&) = delete;

    static std::unique_ptr<MessageBundle> CreateForDefaultLocale(const std::string& basePath);

    // This bundle's text, else the first parent's that has the key, else
    // the empty text.
    StdString GetString(const StdString& key) const;
    // The text with every "{0}" replaced by a0, then "{1}" by a1, and so on.
    StdString GetString(const StdString& key, const StdString& a0) const;
    StdString GetString(const StdString& key, const StdString& a0, const StdString& a1) const;
    StdString GetString(const StdString& key, const StdString& a0, const StdString& a1, const StdString& a2) const;
    StdString GetString(const StdString& key, const StdString& a0, const StdString& a1, const StdString& a2,
                        const StdString& a3) const;

    const Locale* GetLocale() const { return m_locale; }
    const MessageBundle* GetParent() const { return m_parent.get(); }
    const PropertiesMap& GetTexts() const { return m_texts; }

private:
    std::unique_ptr<MessageBundle> m_parent;
    const Locale* m_locale;
    PropertiesMap m_texts;
};
