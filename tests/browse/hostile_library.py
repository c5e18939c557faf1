"""The hostile library of the browse tests: kpgbuild over the search pages'
hostile folder with hostile-navi.xml beside this file, whose topic ids and
titles, like the library's name and home page, carry quotes, backslashes,
</script>, event handlers and javascript: addresses. Any of them sets
window.kpgXss if it ever runs."""

import os
import sys
import urllib.parse
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "browser"))
sys.path.insert(0, os.path.join(HERE, "..", "searchpages"))

from browser_support import build_package, eventually  # noqa: E402
from hostile_inputs import RAW_FORMS, hostile_inputs, injected_attributes  # noqa: E402,F401

LIB, VERSION = "HB", "1.0"
NAVI = os.path.join(HERE, "hostile-navi.xml")
# (A field value starting with "<" is taken as XML by kpgbuild.)
NAME = "\"'\\ </script><script>window.kpgXss=1</script><img src=x onerror=window.kpgXss=1>"
HOME_PAGE = "javascript:window.kpgXss=1//'\"</script><svg onload=window.kpgXss=1>"


def topics():
    """(id, url, txt) of every topic of the navigation, in tree order."""
    return [(t.get("id"), t.get("url"), t.get("txt")) for t in ElementTree.parse(NAVI).getroot().iter("topic")]


def build_hostile_package(out):
    return build_package(os.path.join(HERE, "..", "searchpages", "pages", "hostile"), out, LIB, VERSION,
                         ["--navi", NAVI, "--field", "libName=" + NAME, "--field", "homePage=" + HOME_PAGE])


def nothing_ran(driver):
    """True when no dialog is open and no hostile value set its flag, in
    the page or its topic frame."""
    from selenium.common.exceptions import NoAlertPresentException
    try:
        driver.switch_to.alert.dismiss()
        return False
    except NoAlertPresentException:
        pass
    return driver.execute_script(
        "var f = document.getElementById('kpg_contentFrame'); var w = null;"
        " try { w = f && f.contentWindow; } catch (e) {}"
        " return typeof window.kpgXss == 'undefined' && !(w && typeof w.kpgXss != 'undefined');")


def open_hostile_library(test, browser, inst, entry):
    """Opens the hostile library on entry ("/newkpg.cgi" or "/kpg.cgi"),
    opens its folder and clicks every topic: titles show as text, ids stay
    as they are, nothing runs. Then the request values of the table."""
    d = browser.driver
    js = d.execute_script
    base = inst.url("%s?fe=0&lib=%s&v=%s" % (entry, LIB, VERSION))
    listed = topics()
    browser.open(base, "#kpg_rootUL li")
    js("document.querySelector('#kpg_rootUL li[hib=\"2\"] img').click();")
    test.assertTrue(browser.wait_css("li[hib=\"2.1\"]"))
    # The server's tree writes blanks as no-break spaces.
    test.assertEqual(js("return Array.prototype.map.call(document.querySelectorAll('#kpg_rootUL a'),"
                        " function (a) { return a.textContent.replace(/\\u00a0/g, ' '); });"),
                     [t[2] for t in listed])
    test.assertEqual(js("return Array.prototype.map.call(document.querySelectorAll('#kpg_rootUL li'),"
                        " function (li) { return li.getAttribute('id'); });"), [t[0] for t in listed])
    for n in range(len(listed)):
        js("document.querySelectorAll('#kpg_rootUL a')[arguments[0]].click();", n)
        test.assertTrue(eventually(lambda: js(
            "try { return document.getElementById('kpg_contentFrame').contentWindow.location.href; }"
            " catch (e) { return ''; }").find(listed[n][1]) >= 0), listed[n][1])
        test.assertTrue(nothing_ran(d), listed[n])
    # The values that try to leave a script string; the byte checks take the whole table.
    for value in [h for h in hostile_inputs() if any(m in h for m in ("\\", "</", "\n", "\u2028", "%u"))]:
        v = urllib.parse.quote(value, safe="")
        browser.open("%s&id=%s&noteId=%s&homepage=%s" % (base, v, v, v), "#kpg_rootUL li")
        test.assertTrue(nothing_ran(d), value)
        if entry == "/newkpg.cgi":
            test.assertEqual(js("return g_topicId;"), value)
