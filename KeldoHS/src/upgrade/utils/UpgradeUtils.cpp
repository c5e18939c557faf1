#include "upgrade/utils/UpgradeUtils.h"

namespace {
bool IsLetter(char16_t c, char16_t upper) {
    return c == upper || c == static_cast<char16_t>(upper + (u'a' - u'A'));
}
}  // namespace

bool UpgradeUtils::NormalizeVersionLabel(StdString& version) {
    const std::u16string& s = version.Str();
    if (s.size() < 8 || !IsLetter(s[0], u'V') || !IsLetter(s[4], u'R')) return false;
    const bool withRelease = s.size() > 8 && IsLetter(s[8], u'C');
    if (withRelease && s.size() < 11) return false;
    std::u16string label = s.substr(0, withRelease ? 11 : 8);
    label[0] = u'V';
    label[4] = u'R';
    if (withRelease)
        label[8] = u'C';
    else
        label += u"C00";
    version = StdString(label);
    return true;
}
