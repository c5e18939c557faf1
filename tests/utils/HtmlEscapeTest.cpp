#include "utils/HtmlEscape.h"

#include <gtest/gtest.h>

#include "utils/core/StringConvert.h"

namespace {
using Fn = StdString (*)(const StdString&);
using InPlace = void (*)(StdString&);

template <InPlace F>
StdString Copy(const StdString& s) {
    StdString t = s;
    F(t);
    return t;
}

struct Case {
    const char* name;
    Fn fn;
    const char16_t* in;
    const char16_t* out;
};

const Case kCases[] = {
    {"LtGtAmp", HtmlEscapeLtGtAmp, u"a<b>&c \"", u"a&lt;b&gt;&amp;c \""},
    {"LtGtAmp entity", HtmlEscapeLtGtAmp, u"&lt;", u"&amp;lt;"},

    {"Basic two spaces", HtmlEscapeBasic, u"a  b", u"a&nbsp;&nbsp;b"},
    {"Basic three spaces", HtmlEscapeBasic, u"a   b", u"a&nbsp;&nbsp;&nbsp;b"},
    {"Basic lt", HtmlEscapeBasic, u"a<b", u"a&lt;b"},
    {"Basic quote", HtmlEscapeBasic, u"say \"hi\"", u"say&nbsp;&quot;hi&quot;"},
    {"Basic signs", HtmlEscapeBasic, u"\u00AE\u00A9\u2122", u"&reg;&copy;&trade;"},
    {"Basic keeps breaks", HtmlEscapeBasic, u"a\r\nb\tc'", u"a\r\nb\tc'"},
    {"Basic wide space kept", HtmlEscapeBasic, u"\u00A0", u"\u00A0"},

    {"Multiline wide spaces first", HtmlEscapeMultiline, u"a\u2003b\u00A0\u2002c", u"a&nbsp;b&nbsp;&nbsp;c"},
    {"Multiline breaks", HtmlEscapeMultiline, u"a\r\nb\nc\rd", u"a<br/>b<br/>c\rd"},
    {"Multiline tab", HtmlEscapeMultiline, u"\t\"", u"&nbsp;&nbsp;&nbsp;&nbsp;&quot;"},

    {"Full plain quote stays", HtmlEscapeFull, u"say \"hi\"", u"say&nbsp;\"hi\""},
    {"Full backslash quote", HtmlEscapeFull, u"a\\\"b", u"a&quot;b"},
    {"Full crlf", HtmlEscapeFull, u"\r\n", u"<br/>"},
    {"Full lone cr", HtmlEscapeFull, u"a\rb", u"a\rb"},
    {"Full tab", HtmlEscapeFull, u"\t", u"&nbsp;&nbsp;&nbsp;&nbsp;"},
    {"Full em space two entities", HtmlEscapeFull, u"\u2003", u"&nbsp;&nbsp;"},
    {"Full wide spaces", HtmlEscapeFull, u"\u00A0\u2002 ", u"&nbsp;&nbsp;&nbsp;"},
    {"Full amp lt gt", HtmlEscapeFull, u"&<>\u00AE", u"&amp;&lt;&gt;&reg;"},

    {"Unescape BR", HtmlUnescapeText, u"a<BR/>b", u"a\r\nb"},
    {"Unescape all br forms", HtmlUnescapeText, u"<br/><Br/><bR/><br />", u"\r\n\r\n\r\n<br />"},
    {"Unescape quot", HtmlUnescapeText, u"&quot;", u"\\\""},
    {"Unescape amp first", HtmlUnescapeText, u"&amp;lt;", u"<"},
    {"Unescape nbsp", HtmlUnescapeText, u"&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;", u"\t   "},
    {"Unescape signs", HtmlUnescapeText, u"&reg;&copy;&trade;&gt;", u"\u00AE\u00A9\u2122>"},

    {"NormalizeSpaces", NormalizeSpaces, u"a\u00A0b\u2002c\u2003d", u"a b c d"},

    {"Collapse three", CollapseSingleNbsp, u"&nbsp;&nbsp;&nbsp;", u"&nbsp;&nbsp; "},
    {"Collapse one", CollapseSingleNbsp, u"a&nbsp;b", u"a b"},
    {"Collapse four", CollapseSingleNbsp, u"&nbsp;&nbsp;&nbsp;&nbsp;", u"&nbsp;&nbsp;&nbsp;&nbsp;"},
    {"Collapse wide", CollapseSingleNbsp, u"\u00A0&nbsp;", u"  "},

    {"Bare ampersands", Copy<EscapeBareAmpersands>, u"a & b &amp; c &#39;", u"a &amp; b &amp; c &#39;"},
    {"Bare alone", Copy<EscapeBareAmpersands>, u"&", u"&amp;"},
    {"Bare at end", Copy<EscapeBareAmpersands>, u"&x", u"&amp;x"},
    {"Bare double", Copy<EscapeBareAmpersands>, u"&&", u"&amp;&amp;"},
    {"Bare empty run", Copy<EscapeBareAmpersands>, u"&;", u"&;"},
    {"Bare entity after bare", Copy<EscapeBareAmpersands>, u"&&lt;", u"&amp;&lt;"},
    {"Bare run ends elsewhere", Copy<EscapeBareAmpersands>, u"&a-b;", u"&amp;a-b;"},

    {"KeepEntities", Copy<HtmlEscapeKeepEntities>, u"  a <b> & &lt; \"x\" it's \u00AE ",
     u"a&nbsp;&lt;b&gt;&nbsp;&amp;&nbsp;&lt;&nbsp;&quot;x&quot;&nbsp;it&#39;s&nbsp;&reg;"},
    {"KeepEntities blanks", Copy<HtmlEscapeKeepEntities>, u"   ", u""},

    {"Trimmed blanks", Copy<HtmlEscapeTrimmed>, u"  ", u""},
    {"Trimmed apostrophe", Copy<HtmlEscapeTrimmed>, u" it's ", u"it&#39;s"},
    {"Trimmed all", Copy<HtmlEscapeTrimmed>, u"<a href=\"x\">&amp;", u"&lt;a href=&quot;x&quot;&gt;&amp;amp;"},
};
}  // namespace

TEST(HtmlEscapeTest, ExactOutputs) {
    for (const Case& c : kCases) EXPECT_EQ(WideToUtf8(c.fn(c.in)), WideToUtf8(c.out)) << c.name;
}

TEST(HtmlEscapeTest, EmptyTextStaysEmpty) {
    for (const Case& c : kCases) EXPECT_EQ(c.fn(StdString()), StdString()) << c.name;
}

TEST(HtmlEscapeTest, ContextEscapes) {
    EXPECT_EQ(EscapeHtmlAttribute(u"a\"b'c<d>&e\r\n\t f"), StdString(u"a&quot;b&#39;c&lt;d&gt;&amp;e&#13;&#10;&#9; f"));
    EXPECT_EQ(EscapeScriptString(u"it's \"x\"\\"), StdString(u"it\\'s \\\"x\\\"\\\\"));
    EXPECT_EQ(EscapeScriptString(u"</script><!--&"), StdString(u"\\u003C/script\\u003E\\u003C!--\\u0026"));
    EXPECT_EQ(EscapeScriptString(u"a\nb\r\t\x01\u2028\u2029\x7F"),
              StdString(u"a\\nb\\r\\t\\u0001\\u2028\\u2029\\u007F"));
    EXPECT_EQ(EscapeScriptString(u"\x4E2D"), StdString(u"\x4E2D"));
    EXPECT_EQ(EscapeHtmlAttribute(StdString()), StdString());
}
