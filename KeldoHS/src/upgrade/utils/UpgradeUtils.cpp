#include "upgrade/utils/UpgradeUtils.h"

#include <string>

namespace {
bool IsLetter(char16_t c, char16_t upper) {
    return c == upper || c == static_cast<char16_t>(upper + (u'a' - u'A'));
}

// One number of a version label: units [pos, pos + len).
struct LabelPart {
    size_t pos;
    size_t len;
    int lowerCode;  // a's number is the lesser; +20 when it is the greater
};

// Compares the parts in turn as texts; 20 when all are equal.
int CompareParts(const std::u16string& a, const std::u16string& b, const LabelPart* parts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        int c = a.compare(parts[i].pos, parts[i].len, b, parts[i].pos, parts[i].len);
        if (c != 0) return c < 0 ? parts[i].lowerCode : parts[i].lowerCode + 20;
    }
    return 20;
}

bool IsReleaseLabel(const std::u16string& s) {
    return s.size() >= 13 && IsLetter(s[0], u'R') && IsLetter(s[4], u'C') && IsLetter(s[7], u'L');
}

bool IsDraftLabel(const std::u16string& s) {
    return s.size() == 7 && s.compare(0, 6, u"Draft ") == 0 && s[6] >= u'A' && s[6] <= u'Z';
}

bool IsNumberedLabel(const std::u16string& s) {
    return s.size() >= 2 && s.compare(0, 2, u"01") >= 0 && s.compare(0, 2, u"99") <= 0;
}

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// Units that a[i..] and b[j..] have in common from their starts.
size_t CommonRun(const std::u16string& a, size_t i, const std::u16string& b, size_t j) {
    size_t n = 0;
    while (i + n < a.size() && j + n < b.size() && FoldAscii(a[i + n]) == FoldAscii(b[j + n])) ++n;
    return n;
}

int CompareOrdinal(const std::u16string& p, const std::u16string& q) {
    int c = p.compare(q);
    return c < 0 ? 14 : (c == 0 ? 20 : 34);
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

int UpgradeUtils::ProductVersionCompare(const StdString& a, const StdString& b) {
    // "VxxxRxxxCxx" after normalising copies: V 2-4, R 6-8, C 10-11.
    static const LabelPart kVersionParts[] = {{1, 3, 10}, {5, 3, 11}, {9, 2, 12}};
    // "RxxxCxxLxxxxx": R 2-4, C 6-7, L 12-13.
    static const LabelPart kReleaseParts[] = {{1, 3, 11}, {5, 2, 12}, {11, 2, 13}};
    StdString la = a, lb = b;
    if (NormalizeVersionLabel(la) && NormalizeVersionLabel(lb))
        return CompareParts(la.Str(), lb.Str(), kVersionParts, 3);
    if (IsReleaseLabel(a.Str()) && IsReleaseLabel(b.Str())) return CompareParts(a.Str(), b.Str(), kReleaseParts, 3);
    return 4;
}

int UpgradeUtils::LibVersionCompare(const StdString& p, const StdString& q) {
    const std::u16string& ps = p.Str();
    const std::u16string& qs = q.Str();
    const bool pDraft = IsDraftLabel(ps), qDraft = IsDraftLabel(qs);
    const bool pNumbered = !pDraft && IsNumberedLabel(ps), qNumbered = !qDraft && IsNumberedLabel(qs);
    if ((!pDraft && !pNumbered) || (!qDraft && !qNumbered)) return 6;
    if (pDraft == qDraft) return CompareOrdinal(ps, qs);
    return pDraft ? 14 : 34;
}

int UpgradeUtils::GetLongestCommonSubstring(const StdString* first, const StdString* second, int& start) {
    start = 0;
    if (!first || !second) return -1;
    const std::u16string& a = first->Str();
    const std::u16string& b = second->Str();
    size_t best = 0, bestStart = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // From the end of second back to its start, so that a repeat of the
        // text kept moves the start to its earlier occurrence.
        for (size_t j = b.size(); j-- > 0;) {
            const size_t n = CommonRun(a, i, b, j);
            if (n == 0) continue;
            if (n > best || (n == best && CommonRun(b, j, b, bestStart) >= n)) {
                best = n;
                bestStart = j;
            }
        }
    }
    start = static_cast<int>(bestStart);
    return static_cast<int>(best);
}
