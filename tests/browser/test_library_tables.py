"""The library tables of the new home page and the folder actions behind
them in headless Chromium, through the real KeldoHS, with the hostile values
as library names and product types (kpgbuild packages), as versions, names,
product types and addresses of the server list, as folder names and as the
"timestamp" of a folder's table. A small page under the web root takes the
fragments the way the home page's scripts do (jQuery's html()), fires every
handler and link they carry, and records what they call: the values arrive
whole in every attribute, text and script argument, no flag is set and no
dialog opens."""

import os
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import BIN_DIR, Browser, Installation, eventually  # noqa: E402
from hostile_inputs import RAW_FORMS, hostile_inputs, injected_attributes  # noqa: E402

SEPARATOR = "========\t\t\t========="
HANDLERS = ["show_del", "hide_del", "chooseKPGAll", "cancelChooseKPGAll", "kpgModifyIcons", "detail",
            "compareChooseLib", "openSingleLibDialog", "delLib", "kpg_delNoDlLib", "downloadNoDlLib",
            "showProdtypeKpgList", "showKpgInfo", "manage_kpg_add", "SearchOnlineFocus", "customer_chooseKPGAll",
            "customer_cancelChooseKPGAll", "customer_detail", "customer_compareChooseLib", "moveLibtoFolder",
            "customer_delLib", "customer_delNoDlLib", "customer_manage_kpg_add", "vfclick", "virtualclick",
            "kpgModifyPathIcons", "movePathtoFolder", "customer_delPath", "showVirtualFolderDetail",
            "onOpenOrCloseFolder", "onDelLeftNaviFolder", "onRenameLefNaviFolder", "onSpreadOrShutNode",
            "hidePopupTree", "doMoveLibtoFolder"]

# Stands in for the home page: its handlers record their string arguments.
TABLES_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><title>tables</title>
<script>
window.calls = [];
%s.forEach(function (name) {
  window[name] = function () {
    window.calls.push([name].concat(Array.prototype.map.call(arguments, function (a) {
      return typeof a === "string" ? a : null;
    })));
    return false;
  };
});
</script>
<script src="/js/jquery-1.4.2.js"></script>
</head><body>
<div id="menu"></div><table id="table"></table><table id="custom"></table><div id="navi"></div><div id="move"></div>
</body></html>""" % repr(HANDLERS).replace("'", '"')

# The fragments fetched and put in place as the home page's scripts do.
INSERT = """
var done = arguments[arguments.length - 1], urls = arguments[0], sep = arguments[1];
$.get(urls[0], function (menuAndTable) {
  var parts = menuAndTable.split(sep);
  $("#menu").html(parts[0]);
  $("#table").html(parts[1]);
  $.get(urls[1], function (custom) {
    $("#custom").html(custom.substring(custom.indexOf(sep) + sep.length));
    $.get(urls[2], function (navi) {
      $("#navi").html(navi);
      $.get(urls[3], function (move) { $("#move").html(move); done(true); });
    });
  });
});
"""

# Every handler the markup carries, and every script link, run once.
FIRE = """
var all = document.querySelectorAll("#menu *, #table *, #custom *, #navi *, #move *");
var fired = 0;
Array.prototype.forEach.call(all, function (el) {
  ["mouseover", "mouseout", "dblclick", "focus", "blur"].forEach(function (t) {
    if (el.getAttribute("on" + t) !== null) { el.dispatchEvent(new MouseEvent(t)); fired++; }
  });
  var href = el.tagName == "A" ? (el.getAttribute("href") || "") : "";
  if (el.getAttribute("onclick") !== null) {
    fired++;
    // A link to a page would open it: its handler alone runs.
    if (el.tagName == "A" && href.indexOf("javascript:") != 0) el.onclick.call(el, new MouseEvent("click"));
    else el.dispatchEvent(new MouseEvent("click", {cancelable: true}));
  } else if (href.indexOf("javascript:") == 0) {
    el.click();
    fired++;
  }
});
return fired;
"""


def same_text(a):
    """Texts as an XML file hands them back: line ends as line feeds."""
    return a.replace("\r\n", "\n").replace("\r", "\n") if isinstance(a, str) else a


def no_lt(value):
    # kpgbuild reads a field value starting with "<" as XML content.
    return "x" + value if value.startswith("<") else value


class LibraryTablesInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.values = hostile_inputs()
        cls.work = tempfile.TemporaryDirectory()
        cls.inst = Installation()
        try:
            cls._prepare()
            if not cls.inst.start():
                raise RuntimeError("KeldoHS did not start")
            # The start-up scan installs the packages.
            ids = ["H%02d" % i for i in range(len(cls.values))]
            if not eventually(lambda: all(('id="%s"' % i) in cls.fragment("/newKpgManaAction.cgi?action=showContent")
                                          for i in ids), 120, 0.2):
                raise RuntimeError("the packages were not installed:\n" + cls.inst.log()[-3000:])
            if not cls.inst.wait_index_ready():
                raise RuntimeError("the start-up index work did not end:\n" + cls.inst.log()[-3000:])
            for value in cls.values:
                body = cls.fragment("/newHomeAdm.cgi?action=createFolder&folderName=" + cls.quote(value))
                if not body.isdigit():
                    raise RuntimeError("createFolder answered %r" % body)
            cls.browser = Browser()
        except Exception:
            cls.inst.stop()
            cls.work.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.inst.stop()
        cls.work.cleanup()

    @classmethod
    def _prepare(cls):
        pages = os.path.join(cls.work.name, "pages")
        os.makedirs(pages)
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write("<html><head><title>Home</title></head><body>home</body></html>")
        for i, value in enumerate(cls.values):
            argv = [os.path.join(BIN_DIR, "kpgbuild"), "--src", pages, "--out",
                    cls.inst.root + "libraries/h%02d.kpg" % i, "--id", "H%02d" % i, "--version", "1.0", "--name",
                    value, "--field", "productType=" + no_lt(value), "--field", "productVersion=" + no_lt(value)]
            done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=60)
            if done.returncode != 0:
                raise RuntimeError("kpgbuild failed: " + done.stdout)
        # Every value in every attribute of the server list; even items are
        # offered (downloading every fourth), odd ones only kept on file.
        items = []
        for i, value in enumerate(cls.values):
            attrs = {"libid": "S%02d" % i, "libversion": value, "libname": value, "browseurl": value,
                     "downloadurl": value if i % 2 == 0 else "", "productversion": value,
                     "downloadstatus": "1" if i % 4 == 0 else "0", "date": value, "producttype": value}
            items.append("<item %s/>" % " ".join("%s=%s" % (k, cls.xml_attr(v)) for k, v in attrs.items()))
        os.makedirs(cls.inst.root + "userdata", exist_ok=True)
        with open(cls.inst.root + "userdata/serverliblist.xml", "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8" ?><liblist>%s</liblist>' % "".join(items))
        cls.inst.add_web_file("libtables.html", TABLES_PAGE)

    @staticmethod
    def xml_attr(value):
        return quoteattr(value, {"\n": "&#10;", "\r": "&#13;", "\t": "&#9;"})

    @staticmethod
    def quote(value):
        return urllib.parse.quote(value, safe="")

    @classmethod
    def fragment(cls, path):
        head, body = cls.inst.page_get(path)
        return body.decode("utf-8")

    def fragments(self):
        return {
            "menu and table": "/newKpgManaAction.cgi?action=showNaviAndCont",
            "custom table": "/newHomeAdm.cgi?action=loadLibs&folderId=&timestamp=" + self.quote(self.values[0]),
            "navigation": "/newHomeAdm.cgi?action=loadNavi",
            "move pop-up": "/newHomeAdm.cgi?action=loadtreeInfo",
        }

    def test_fragment_bytes_hold_the_values_only_escaped(self):
        for name, path in self.fragments().items():
            with self.subTest(name):
                head, body = self.inst.page_get(path)
                self.assertIn("Content-Type: text/plain;charset=utf-8", head)
                self.assertIn("X-Content-Type-Options: nosniff", head)
                text = body.decode("utf-8")
                if name == "custom table":
                    # The echoed timestamp is the reply's own text, not markup.
                    self.assertTrue(text.startswith(self.values[0] + SEPARATOR))
                    text = text[len(self.values[0] + SEPARATOR):]
                for raw in RAW_FORMS:
                    self.assertNotIn(raw, text)
                self.assertEqual(injected_attributes(text), [])

    def test_inserted_fragments_run_no_value_and_keep_every_value_whole(self):
        d = self.browser.driver
        d.set_script_timeout(60)
        self.browser.open(self.inst.url("/libtables.html"), "#menu")
        self.assertTrue(eventually(lambda: d.execute_script("return typeof jQuery;") == "function", 10))
        before = len(self.browser.script_errors())
        self.assertTrue(d.execute_async_script(INSERT, list(self.fragments().values()), SEPARATOR))
        self.assertTrue(eventually(lambda: d.execute_script(
            "return Array.prototype.every.call(document.images, function (i) { return i.complete; });"), 20))
        self.assertGreater(d.execute_script(FIRE), 100)
        # The script links run on their own turn.
        self.assertTrue(eventually(lambda: any(c[0] == "openSingleLibDialog" or c[0] == "onSpreadOrShutNode"
                                               for c in d.execute_script("return window.calls;")), 10))
        self.assertTrue(self.browser.no_script_ran())
        self.assertEqual([e for e in self.browser.script_errors()[before:] if "favicon" not in e], [])
        # The running downloads' icon is there.
        self.assertTrue(d.execute_script("var icons = document.querySelectorAll('img.downloading_icon');"
                                         "return icons.length > 0 && Array.prototype.every.call(icons,"
                                         " function (i) { return i.naturalWidth == 16; });"))

        calls = [[same_text(a) for a in c] for c in d.execute_script("return window.calls;")]
        values = [same_text(v) for v in self.values]
        for i, value in enumerate(values):
            with self.subTest(value=value):
                server = "S%02d" % i
                # Table rows and their controls: attributes and arguments whole.
                self.assertEqual(same_text(d.execute_script(
                    "return document.querySelector('#table tr[libid=\"' + arguments[0] + '\"]').getAttribute('libver');",
                    server)), value)
                self.assertIn(["kpg_delNoDlLib", server, value, ""], calls)
                if i % 2 == 0:
                    self.assertIn(["downloadNoDlLib", server, value, None], calls)
                    self.assertEqual(same_text(d.execute_script(
                        "return document.querySelector('#table tr[libid=\"' + arguments[0] + '\"] td[data-dlurl]')"
                        ".getAttribute('data-dlurl');", server)), value)
                self.assertIn(["customer_delNoDlLib", server, value, ""], calls)
                # Installed libraries: name as title and as text.
                library = "H%02d" % i
                title, text = d.execute_script(
                    "var a = document.querySelector('#table tr[libid=\"' + arguments[0] + '\"] a.kpg_lib_a');"
                    "return [a.getAttribute('title'), a.textContent];", library)
                # The package reader may fold the blanks of a profile text.
                self.assertEqual(same_text(title), same_text(text))
                self.assertEqual(" ".join(title.split()), " ".join(value.split()))
                self.assertIn(["detail", library, "1.0"], calls)
                # Folder names in the navigation and the move pop-up.
                names = d.execute_script("return Array.prototype.map.call(document.querySelectorAll("
                                         "'#navi span.kpg_f_name'), function (s) { return s.getAttribute('title'); });")
                self.assertIn(value, [same_text(n) for n in names])
        # Product types reach the menu's calls escaped twice, whole.
        types = {same_text(d.execute_script("return unescape(unescape(arguments[0]));", c[1]))
                 for c in calls if c[0] == "showProdtypeKpgList"}
        for value in values:
            self.assertIn(value, types)
            self.assertIn(same_text(no_lt(value)), types)
        # For a person to look at: build/screenshots/library-tables.png.
        shots = os.path.join(BIN_DIR, "..", "screenshots")
        os.makedirs(shots, exist_ok=True)
        self.assertTrue(self.browser.screenshot(os.path.join(shots, "library-tables.png")))

    def test_the_echoed_timestamp_opened_alone_is_text(self):
        d = self.browser.driver
        for value in self.values:
            with self.subTest(value=value):
                self.browser.open(self.inst.url("/newHomeAdm.cgi?action=loadLibs&folderId=&timestamp=" +
                                                self.quote(value)))
                self.assertEqual(d.execute_script("return document.contentType;"), "text/plain")
                self.assertTrue(self.browser.no_script_ran())


if __name__ == "__main__":
    unittest.main()
