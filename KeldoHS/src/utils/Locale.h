// A locale as language, country and variant (each possibly empty, in the
// case the caller gave). One object per key lives for the whole process:
// Locale::Get always returns that object, so locales are compared and kept
// by pointer and never copied or freed.
#pragma once

#include <string>

class Locale {
public:
    static const Locale* Get(const std::string& language, const std::string& country, const std::string& variant);
    // "language", "language_country" or "language_country_variant"; all
    // after the second "_" is the variant.
    static const Locale* FromName(const std::string& name);

    std::string GetLanguage() const { return m_language; }
    std::string GetCountry() const { return m_country; }
    std::string GetVariant() const { return m_variant; }
    // language "_" country "_" variant, ASCII lower-case.
    std::string GetKey() const;
    bool IsDefault() const;
    // Without the variant, else without the country, else none.
    const Locale* GetParent() const;

    Locale(const Locale&) = delete;
    Locale& operator=(const Locale&) = delete;

private:
    Locale(const std::string& language, const std::string& country, const std::string& variant);
    static std::string MakeKey(const std::string& language, const std::string& country, const std::string& variant);

    std::string m_language;
    std::string m_country;
    std::string m_variant;
};

// en_us: the bundle of this locale ends every chain of parent bundles.
const Locale* DefaultLocale();
