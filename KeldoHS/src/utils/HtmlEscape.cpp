#include "utils/HtmlEscape.h"

namespace {
struct Step {
    const char16_t* from;
    const char16_t* to;
};

template <size_t N>
StdString Apply(StdString text, const Step (&steps)[N]) {
    for (const Step& s : steps) text.ReplaceAll(s.from, s.to);
    return text;
}

const Step kLtGtAmp[] = {{u"&", u"&amp;"}, {u"<", u"&lt;"}, {u">", u"&gt;"}};

const Step kBasic[] = {
    {u"&", u"&amp;"},   {u"<", u"&lt;"},       {u">", u"&gt;"},        {u"  ", u"&nbsp;&nbsp;"}, {u" ", u"&nbsp;"},
    {u"\"", u"&quot;"}, {u"\u00AE", u"&reg;"}, {u"\u00A9", u"&copy;"}, {u"\u2122", u"&trade;"},
};

const Step kWideSpaces[] = {{u"\u00A0", u" "}, {u"\u2002", u" "}, {u"\u2003", u" "}};

const Step kBreaks[] = {{u"\r\n", u"<br/>"}, {u"\n", u"<br/>"}, {u"\t", u"&nbsp;&nbsp;&nbsp;&nbsp;"}};

const Step kFull[] = {
    {u"&", u"&amp;"},         {u"<", u"&lt;"},        {u">", u"&gt;"},
    {u"  ", u"&nbsp;&nbsp;"}, {u" ", u"&nbsp;"},      {u"\\\"", u"&quot;"},
    {u"\u00AE", u"&reg;"},    {u"\u00A9", u"&copy;"}, {u"\u2122", u"&trade;"},
    {u"\u00A0", u"&nbsp;"},   {u"\u2002", u"&nbsp;"}, {u"\u2003", u"&nbsp;&nbsp;"},
    {u"\r\n", u"<br/>"},      {u"\n", u"<br/>"},      {u"\t", u"&nbsp;&nbsp;&nbsp;&nbsp;"},
};

const Step kUnescape[] = {
    {u"<br/>", u"\r\n"},      {u"<BR/>", u"\r\n"},     {u"<Br/>", u"\r\n"},
    {u"<bR/>", u"\r\n"},      {u"<br/>", u"\n"},       {u"&nbsp;&nbsp;&nbsp;&nbsp;", u"\t"},
    {u"&amp;", u"&"},         {u"&lt;", u"<"},         {u"&gt;", u">"},
    {u"&nbsp;&nbsp;", u"  "}, {u"&quot;", u"\\\""},    {u"&reg;", u"\u00AE"},
    {u"&copy;", u"\u00A9"},   {u"&trade;", u"\u2122"}, {u"&nbsp;", u" "},
};

bool IsEntityUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'#';
}

void AppendHex4(std::u16string& out, char16_t c) {
    static const char16_t kHex[] = u"0123456789ABCDEF";
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
}
}  // namespace

StdString HtmlEscapeLtGtAmp(const StdString& text) {
    return Apply(text, kLtGtAmp);
}

StdString HtmlEscapeBasic(const StdString& text) {
    if (text.IsEmpty()) return text;
    return Apply(text, kBasic);
}

StdString HtmlEscapeMultiline(const StdString& text) {
    if (text.IsEmpty()) return text;
    return Apply(Apply(Apply(text, kWideSpaces), kBasic), kBreaks);
}

StdString HtmlEscapeFull(const StdString& text) {
    if (text.IsEmpty()) return text;
    return Apply(text, kFull);
}

StdString HtmlUnescapeText(const StdString& text) {
    if (text.IsEmpty()) return text;
    return Apply(text, kUnescape);
}

StdString NormalizeSpaces(const StdString& text) {
    if (text.IsEmpty()) return text;
    return Apply(text, kWideSpaces);
}

StdString CollapseSingleNbsp(const StdString& text) {
    if (text.IsEmpty()) return text;
    const std::u16string s = NormalizeSpaces(text).Str();
    static const std::u16string kNbsp = u"&nbsp;";
    std::u16string out;
    size_t i = 0;
    // Pairs are taken left to right and kept; a single one becomes a space.
    while (i < s.size()) {
        if (s.compare(i, 6, kNbsp) == 0) {
            if (s.compare(i + 6, 6, kNbsp) == 0) {
                out += kNbsp + kNbsp;
                i += 12;
            } else {
                out.push_back(u' ');
                i += 6;
            }
        } else {
            out.push_back(s[i++]);
        }
    }
    return StdString(std::move(out));
}

void EscapeBareAmpersands(StdString& text) {
    std::u16string& s = text.Str();
    size_t pos = 0;
    while ((pos = s.find(u'&', pos)) != std::u16string::npos) {
        size_t end = pos + 1;
        while (end < s.size() && IsEntityUnit(s[end])) ++end;
        if (end < s.size() && s[end] == u';') {
            pos = end;  // an entity reference stays
            continue;
        }
        s.replace(pos, 1, u"&amp;");
        pos = end + 4;  // the unit that ended the run, after the inserted "amp;"
    }
}

void HtmlEscapeKeepEntities(StdString& text) {
    text.Trim();
    if (text.IsEmpty()) return;
    EscapeBareAmpersands(text);
    static const Step kSteps[] = {
        {u"<", u"&lt;"},       {u">", u"&gt;"},        {u"\"", u"&quot;"},      {u" ", u"&nbsp;"},
        {u"\u00AE", u"&reg;"}, {u"\u00A9", u"&copy;"}, {u"\u2122", u"&trade;"}, {u"'", u"&#39;"},
    };
    text = Apply(text, kSteps);
}

void HtmlEscapeTrimmed(StdString& text) {
    text.Trim();
    if (text.IsEmpty()) return;
    static const Step kSteps[] = {
        {u"&", u"&amp;"}, {u"<", u"&lt;"}, {u">", u"&gt;"}, {u"\"", u"&quot;"}, {u"'", u"&#39;"},
    };
    text = Apply(text, kSteps);
}

StdString EscapeHtmlAttribute(const StdString& text) {
    std::u16string out;
    for (char16_t c : text.Str()) {
        switch (c) {
            case u'&': out += u"&amp;"; break;
            case u'<': out += u"&lt;"; break;
            case u'>': out += u"&gt;"; break;
            case u'"': out += u"&quot;"; break;
            case u'\'': out += u"&#39;"; break;
            case u'\r': out += u"&#13;"; break;
            case u'\n': out += u"&#10;"; break;
            case u'\t': out += u"&#9;"; break;
            default: out.push_back(c);
        }
    }
    return StdString(std::move(out));
}

StdString EscapeScriptString(const StdString& text) {
    std::u16string out;
    for (char16_t c : text.Str()) {
        switch (c) {
            case u'\\': out += u"\\\\"; break;
            case u'\'': out += u"\\'"; break;
            case u'"': out += u"\\\""; break;
            case u'\n': out += u"\\n"; break;
            case u'\r': out += u"\\r"; break;
            case u'\t': out += u"\\t"; break;
            case u'<':
            case u'>':
            case u'&':
            case 0x2028:
            case 0x2029: AppendHex4(out, c); break;
            default:
                if (c < 0x20 || c == 0x7F)
                    AppendHex4(out, c);
                else
                    out.push_back(c);
        }
    }
    return StdString(std::move(out));
}
