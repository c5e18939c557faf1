"""The new home page (/newindex.cgi) in headless Chromium over the real
KeldoHS with kpgbuild libraries of two products, the online double as the
library service, keldomsg as the shell's window and a fake zenity answering
the choosers. Every step ends without a script error.

- The main road: each menu entry opens its tab and loads its content (the
  browser's back button steps back a tab); the product menu narrows the
  library table; screenshots of every tab under build/screenshots/.
- Every handler name of the served page and of the fragments its scripts
  load (tables, folder trees, the move pop-up, the other documents pane,
  the details, the annotations) is defined.
- A package added through the chooser shows its progress, then its row.
- Folders: created, renamed, opened and closed (saved in LibTree.xml), a
  library moved into one, the folder deleted.
- A library's details layer, a deletion; the clean-up layer; the other
  documents pane with a folder added; the annotations tab's table.
- The assistant entry posts 2113, login and settings post 4028 and 4032;
  the header's search lists hits of several libraries; the online search
  lists the double's packages; the upgrade entry opens the patch dialog;
  the return link asks for /index.cgi?jumpto=old.
- Hostile values in the page's parameters and in its address's fragment
  set no flag and open no dialog."""

import os
import re
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "searchpages"))

from browser_support import (BIN_DIR, FakeZenity, Installation, PageSteps, build_package, eventually,  # noqa: E402
                             shared_browser)
from hostile_inputs import hostile_inputs  # noqa: E402
from test_shell_action_pages import ShellWindowLog  # noqa: E402
from test_upgrade_centre_pages import (Environment, KeldoWisp, OnlineDouble, catalogue_package, library,  # noqa: E402
                                       save_account, start_server)

SHOTS = os.path.join(BIN_DIR, "..", "screenshots")
WORD = "harbour"
LIBRARIES = [("RTA", "1.0", "Router", "V100", "Router Guide A"), ("RTB", "1.0", "Router", "V200", "Router Guide B"),
             ("SWA", "1.0", "Switch", "V100", "Switch Guide A")]

# Every name a handler calls, from the page and the fragments it loads; a
# name with a dot is a path from window.
HANDLERS = r"""
var done = arguments[arguments.length - 1];
var names = {};
function collect(root) {
  var all = root.querySelectorAll("*");
  for (var i = 0; i < all.length; ++i) {
    var attrs = all[i].attributes;
    for (var a = 0; a < attrs.length; ++a) {
      var name = attrs[a].name, code = attrs[a].value;
      if (name === "href" && code.indexOf("javascript:") === 0) code = code.substring(11);
      else if (name.indexOf("on") !== 0) continue;
      code = code.replace(/'(?:\\.|[^'\\])*'|"(?:\\.|[^"\\])*"|&quot;.*?&quot;/g, "''");
      var re = /(^|[^\w.$])([A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)*)\s*\(/g, m;
      while ((m = re.exec(code))) names[m[2]] = true;
    }
  }
}
collect(document);
var urls = arguments[0];
var left = urls.length;
if (!left) setTimeout(finish, 0);
urls.forEach(function (url) {
  $.ajax({url: url, type: "POST", dataType: "text", success: function (text) {
    collect(new DOMParser().parseFromString("<body>" + text + "</body>", "text/html"));
  }, complete: function () { if (--left === 0) finish(); }});
});
var BUILTIN = {"void": 1, "return": 1, "if": 1, "alert": 1, "confirm": 1};
function finish() {
  var missing = Object.keys(names).filter(function (n) {
    if (BUILTIN[n]) return false;
    var at = window;
    var parts = n.split(".");
    for (var i = 0; i < parts.length; ++i) {
      if (at === undefined || at === null) return true;
      at = at[parts[i]];
    }
    return typeof at !== "function";
  });
  done({names: Object.keys(names).length, missing: missing});
}
"""


def shot(name):
    os.makedirs(SHOTS, exist_ok=True)
    return os.path.join(SHOTS, "home-" + name + ".png")


class HomePageInBrowser(PageSteps, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.env = Environment(cls.work.name)
        cls.inst = cls.double = cls.wisp = None
        try:
            work = cls.work.name
            cls.zenity = FakeZenity(os.path.join(work, "bin"))
            cls.double = OnlineDouble(work)
            cls.inst = Installation()
            for lib_id, version, product, product_version, name in LIBRARIES:
                cls.package(cls.inst.root + "libraries/" + lib_id.lower() + ".kpg", lib_id, version, product,
                            product_version, name)
            cls.added = cls.package(os.path.join(work, "added.kpg"), "ADD", "1.0", "Added", "V1", "Added Guide")
            cls.folder = os.path.join(work, "my documents")
            os.makedirs(cls.folder)
            with open(os.path.join(cls.folder, "notes.txt"), "w") as f:
                f.write("a %s of my own\n" % WORD)
            packages = []
            for lib_id, name in (("ONA", "Online Switch One"), ("ONB", "Online Switch Two")):
                path = library(work, os.path.join(cls.double.files, lib_id.lower() + ".kpg"), lib_id, "01", "Switch",
                               "V100R001C00", name)
                packages.append(catalogue_package(lib_id, "01", "Switch", "V100R001C00", name,
                                                  cls.double.url("http", "/files/" + os.path.basename(path)),
                                                  os.path.getsize(path), False, ""))
            cls.double.set_catalogue(packages)
            start_server(cls.inst, cls.double, classic=False, env=cls.zenity.env())
            if not eventually(lambda: all(cls.registered(l[0]) for l in LIBRARIES), 120, 0.2):
                raise RuntimeError("the libraries were not installed:\n" + cls.inst.log()[-3000:])
            cls.shell = ShellWindowLog(cls.inst.window)
            cls.wisp = KeldoWisp(work, cls.inst.port)
            cls.browser = shared_browser()
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for part in (cls.inst, cls.wisp, cls.double):
            if part:
                part.stop()
        cls.env.restore()
        cls.work.cleanup()

    @classmethod
    def package(cls, out, lib_id, version, product, product_version, name):
        pages = os.path.join(cls.work.name, "pages-" + lib_id)
        os.makedirs(pages, exist_ok=True)
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write("<html><head><title>%s</title></head><body><p>The %s of %s.</p></body></html>" %
                    (name, WORD, name))
        fields = ["productType=" + product, "productVersion=" + product_version, "libName=" + name,
                  "issueDate=2021-01-01"]
        return build_package(pages, out, lib_id, version, ["--build-index"] + [a for f in fields for a in ("--field", f)])

    @classmethod
    def registered(cls, lib_id):
        _, body = cls.inst.get("/newKpgManaAction.cgi?action=showContent")
        return ("libid=\"%s\"" % lib_id) in body.decode("utf-8", "replace")

    # Helpers over the page.
    def open_home(self, query=""):
        self.browser.open(self.inst.url("/newindex.cgi" + query), "#kpg_cnt_left")
        self.assertTrue(eventually(lambda: self.js("return document.readyState") == "complete"))

    def click(self, css):
        self.js("var el = document.querySelector(arguments[0]); el.click();", css)

    def shown(self, css):
        return self.js("var el = document.querySelector(arguments[0]);"
                       "return !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';",
                       css)

    def count(self, css):
        return self.js("return document.querySelectorAll(arguments[0]).length;", css)

    def accept_confirm(self):
        self.wait(lambda: self.alert_open(), "no confirmation was asked")
        self.driver.switch_to.alert.accept()

    def alert_open(self):
        from selenium.common.exceptions import NoAlertPresentException
        try:
            self.driver.switch_to.alert
            return True
        except NoAlertPresentException:
            return False

    def open_tab(self, entry, box, content):
        self.click(entry)
        self.wait(lambda: self.shown("#" + box), box + " did not open")
        self.wait(lambda: self.count("#" + box + " " + content) > 0, box + " has no " + content)
        self.assertTrue(self.js("return document.querySelector(arguments[0]).classList.contains('kpg_navi_current');",
                                entry))

    def lib_rows(self, table):
        return self.js("return Array.prototype.map.call(document.querySelectorAll(arguments[0] + ' tr[libid]'),"
                       "function (r) { return r.getAttribute('libid'); }).filter(function (i) { return i; });", table)

    # The tests, in the order they run.
    def test_1_main_road(self):
        self.open_home()
        # The default tab: the custom tree with every library.
        self.wait(lambda: self.shown("#kpg_def_manager"), "the custom tree is not open")
        self.wait(lambda: set(l[0] for l in LIBRARIES) <= set(self.lib_rows("#kpg_def_mana_local_list")),
                  "the custom table lacks libraries")
        self.browser.screenshot(shot("custom-tree"))
        self.open_tab("#kpg_manage_app", "kpg_manage", "#kpg_mana_local_list tr[libid]")
        self.assertEqual(sorted(self.lib_rows("#kpg_mana_local_list")), sorted(l[0] for l in LIBRARIES))
        self.browser.screenshot(shot("library-management"))
        # The product menu narrows the table to one product, then to a version.
        self.wait(lambda: self.count(".kpg_file_navi_list .kpg_left_menu_lv1") == 2, "no product menu")
        self.js("var t = Array.prototype.filter.call(document.querySelectorAll('.kpg_menu_lv1_txt_b'),"
                "function (d) { return d.textContent === 'Router'; })[0]; t.parentNode.click();")
        self.wait(lambda: sorted(self.lib_rows("#kpg_mana_local_list")) == ["RTA", "RTB"], "the menu did not narrow")
        self.js("var t = Array.prototype.filter.call(document.querySelectorAll('.kpg_menu_lv2_txt'),"
                "function (d) { return d.textContent === 'V200'; })[0]; t.click();")
        self.wait(lambda: self.lib_rows("#kpg_mana_local_list") == ["RTB"], "the version did not narrow")
        self.open_tab("#navi_kpg_other_manage", "kpg_other_manage", "#kpg_local_list")
        self.browser.screenshot(shot("other-documents"))
        self.open_tab("#navi_kpg_annotate", "kpg_annotate", ".kpg_note_table_and_pagination")
        self.browser.screenshot(shot("annotations"))
        # Back steps through the tabs.
        self.driver.back()
        self.wait(lambda: self.shown("#kpg_other_manage") and not self.shown("#kpg_annotate"), "back did not step")
        self.assertIn("kpg_other_manage", self.driver.current_url)

    def test_2_every_handler_defined(self):
        self.open_home("?navi=kpg_manage")
        self.wait(lambda: self.count("#kpg_mana_local_list tr[libid]") > 0, "no library table")
        fragments = ["/newKpgManaAction.cgi?action=showNaviAndCont", "/newHomeAdm.cgi?action=loadLibs&folderId=",
                     "/newHomeAdm.cgi?action=loadNavi", "/newHomeAdm.cgi?action=loadtreeInfo",
                     "/newHomeAdm.cgi?action=query_libs_all&type=1", "/newOtherManageContent.cgi",
                     "/admLibDetails.cgi?page=newindex&libId=RTA&libVer=1.0",
                     "/newNoteAction.cgi?action=queryToolBarAndContent&pageNum=1&rowPerPage=15",
                     "/newNoteAction.cgi?action=queryNavi"]
        found = self.driver.execute_async_script(HANDLERS, fragments)
        self.assertGreater(found["names"], 60)
        self.assertEqual(found["missing"], [])
        # The clean-up page runs in a frame of its own, with its own scripts.
        self.click("#kpg_manage .icon_kpg_clear")
        self.wait(lambda: self.shown("#layer_popup iframe.layer_frame"), "the clean-up layer did not open")
        self.driver.switch_to.frame(self.driver.find_element("css selector", "#layer_popup iframe"))
        try:
            self.wait(lambda: self.count("#oldVersion") == 1, "the clean-up page did not load")
            self.assertEqual(self.driver.execute_async_script(HANDLERS, [])["missing"], [])
        finally:
            self.driver.switch_to.default_content()

    def test_3_package_added(self):
        self.open_home("?navi=kpg_manage")
        self.wait(lambda: self.count("#kpg_mana_local_list tr[libid]") > 0, "no library table")
        self.zenity.choose([self.added])
        self.js("window.seenPercent = []; var seen = window.seenPercent;"
                "new MutationObserver(function (records) { records.forEach(function (r) {"
                "if (r.attributeName === 'data-percent' && r.target.closest('#kpg_manage'))"
                "seen.push(r.target.getAttribute('data-percent')); }); }).observe(document.body,"
                "{subtree: true, attributes: true, attributeFilter: ['data-percent']});")
        self.click("#kpg_manage .icon_kpg_addKPG")
        self.wait(lambda: "ADD" in self.lib_rows("#kpg_mana_local_list"), "the added package has no row", 90)
        # A quick copy may show no figure between its start and its end.
        self.assertTrue(self.js("return window.seenPercent;"), "no progress was shown")
        self.assertFalse(self.shown("#kpg_manage .kpg_upload_bar"))

    def folder_item(self, name):
        return ("Array.prototype.filter.call(document.querySelectorAll('#kpg_left_navi_customer_tree li.kpg_def_item'),"
                "function (li) { var n = li.querySelector('.kpg_f_name'); return n && n.textContent === %r; })[0]"
                % name)

    @staticmethod
    def read(path):
        with open(path, encoding="utf-8") as f:
            return f.read()

    def tree_text(self):
        return self.read(self.inst.root + "appearance/LibTree.xml")

    def type_into(self, css, text):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.common.keys import Keys
        box = self.driver.find_element(By.CSS_SELECTOR, css)
        # Not clear(): it leaves the box, which ends an edit in place.
        box.send_keys(Keys.CONTROL + "a")
        box.send_keys(text + Keys.ENTER)

    def test_4_folders(self):
        self.open_home()
        self.wait(lambda: self.count("#kpg_def_mana_local_list tr[libid]") > 0, "no custom table")
        self.click("#kpg_cus_create_icon")
        self.wait(lambda: self.count("#kpg_left_navi_customer_tree input.kpg_def_new_name") == 1, "no name box")
        self.type_into("#kpg_left_navi_customer_tree input.kpg_def_new_name", "Routers")
        self.wait(lambda: self.js("return !!" + self.folder_item("Routers")), "the folder was not created")
        # Renamed in place.
        self.js("%s.querySelector('.kpg_def_edit').click();" % self.folder_item("Routers"))
        self.type_into("#kpg_left_navi_customer_tree li.kpg_def_editing input.kpg_def_r_name", "My routers")
        self.wait(lambda: self.js("return !!" + self.folder_item("My routers")), "the folder was not renamed")
        self.wait(lambda: 'name="My routers"' in self.tree_text(), "the new name was not saved")
        # A library moved into it through the pop-up tree.
        self.click("#kpg_cus_behavior")
        self.wait(lambda: self.count("#kpg_def_mana_local_list tr[libid='RTA'] a[onclick*=moveLibtoFolder]") == 1,
                  "no move link")
        self.click("#kpg_def_mana_local_list tr[libid='RTA'] a[onclick*=moveLibtoFolder]")
        self.wait(lambda: self.count("#kpg_move_popup #mtree li") > 0, "no move pop-up")
        self.js("Array.prototype.filter.call(document.querySelectorAll('#mtree li'), function (li) {"
                "return li.textContent === 'My routers'; })[0].click();")
        self.click("#kpg_move_popup .pop_up_tree_btm input")
        row_of_folder = ("var f = Array.prototype.filter.call(document.querySelectorAll("
                         "'#kpg_def_mana_local_list tr.new_kpg_folder_table'), function (r) {"
                         "return r.textContent.replace(/\\u00a0/g, ' ').indexOf('My routers') >= 0; })[0];")
        self.wait(lambda: self.js(row_of_folder + "var l = document.querySelector("
                                  "'#kpg_def_mana_local_list tr[libid=\"RTA\"]');"
                                  "return !!f && !!l && l.classList.contains('child-of-' + f.id);"),
                  "the library is not in the folder")
        # Closed and opened in the table: the state is saved.
        self.js(row_of_folder + "f.querySelector('.expander').click();")
        self.wait(lambda: not self.shown("#kpg_def_mana_local_list tr[libid='RTA']"), "the folder did not close")
        self.wait(lambda: 'status="collapsed"' in self.tree_text(), "the closed state was not saved")
        self.js(row_of_folder + "f.querySelector('.expander').click();")
        self.wait(lambda: self.shown("#kpg_def_mana_local_list tr[libid='RTA']"), "the folder did not open")
        self.wait(lambda: 'status="collapsed"' not in self.tree_text(), "the open state was not saved")
        # The folder chosen in the menu lists its library alone.
        self.js("%s.click();" % self.folder_item("My routers"))
        self.wait(lambda: self.lib_rows("#kpg_def_mana_local_list") == ["RTA"], "the folder's table is not shown")
        self.browser.screenshot(shot("folder"))
        # Deleted: the library stays installed, back at the top.
        self.js("%s.querySelector('.kpg_def_del').click();" % self.folder_item("My routers"))
        self.accept_confirm()
        self.wait(lambda: not self.js("return !!" + self.folder_item("My routers")), "the folder was not deleted")
        self.wait(lambda: "My routers" not in self.tree_text(), "the folder stayed in the tree")
        self.assertTrue(self.registered("RTA"))

    def test_5_details_and_deletion(self):
        self.open_home("?navi=kpg_manage")
        self.wait(lambda: self.count("#kpg_mana_local_list tr[libid='SWA']") == 1, "no library table")
        self.click("#kpg_mana_local_list tr[libid='SWA'] a[onclick*='detail(']")
        self.wait(lambda: self.shown("#layer_popup #kpg_contentend"), "the details layer did not open")
        self.assertIn("Switch Guide A", self.js("return document.getElementById('layer_popup').textContent;"))
        self.browser.screenshot(shot("details"))
        self.click("#layer_popup #closeBtn")
        self.wait(lambda: not self.shown("#layer_popup"), "the details layer did not close")
        # The choose-all box ticks every row; a row unticked unticks it.
        self.click("#kpg_mana_local_list thead input[type=checkbox]")
        ticked = "return document.querySelectorAll('#kpg_mana_local_list tbody input:checked').length;"
        self.assertEqual(self.js(ticked), self.count("#kpg_mana_local_list tbody tr[libid]"))
        self.click("#kpg_mana_local_list tbody tr[libid] input[type=checkbox]")
        self.assertFalse(self.js("return document.querySelector('#kpg_mana_local_list thead input').checked;"))
        self.click("#kpg_mana_local_list thead input[type=checkbox]")
        self.click("#kpg_mana_local_list thead input[type=checkbox]")
        self.assertEqual(self.js(ticked), 0)
        # Deleting with nothing ticked says so and deletes nothing.
        self.click("#kpg_manage .icon_kpg_del")
        self.wait(self.alert_open, "no word on the empty choice")
        self.driver.switch_to.alert.accept()
        # The refresh reloads the library set; the table comes back whole.
        before = len(self.browser.requests())
        self.click("#kpg_manage .icon_kpg_refresh")
        self.wait(lambda: sum("/admLibDel.cgi" in u for u in self.browser.requests()[before:]) >= 2, "no refresh")
        self.wait(lambda: "SWA" in self.lib_rows("#kpg_mana_local_list") and
                  any("action=showNaviAndCont" in u or "/newKpgManaAction.cgi" in u
                      for u in self.browser.requests()[before:]), "the table was not shown again")
        self.click("#kpg_mana_local_list tr[libid='SWA'] a[onclick*='delLib(']")
        self.accept_confirm()
        self.wait(lambda: "SWA" not in self.lib_rows("#kpg_mana_local_list"), "the library's row stayed")
        self.assertFalse(self.registered("SWA"))

    def test_5_clean_up_layer(self):
        self.open_home("?navi=kpg_manage")
        self.click("#kpg_manage .icon_kpg_clear")
        self.wait(lambda: self.shown("#layer_popup iframe.layer_frame"), "the clean-up layer did not open")
        self.driver.switch_to.frame(self.driver.find_element("css selector", "#layer_popup iframe"))
        try:
            self.wait(lambda: self.count("#oldVersion") == 1 and self.count("#closeBtn") == 1,
                      "the clean-up page did not load: " + self.js("return document.body ? document.body.innerHTML"
                                                                    ".substring(0, 500) : '';"))
        finally:
            self.driver.switch_to.default_content()
        self.browser.screenshot(shot("clean-up"))
        self.driver.switch_to.frame(self.driver.find_element("css selector", "#layer_popup iframe"))
        try:
            # Later: the click takes the frame away under the running script.
            self.js("setTimeout(function () { document.getElementById('closeBtn').click(); }, 0);")
        finally:
            self.driver.switch_to.default_content()
        self.wait(lambda: not self.shown("#layer_popup"), "the clean-up layer did not close")

    def test_6_other_documents_folder_added(self):
        self.open_home("?navi=kpg_other_manage")
        self.wait(lambda: self.count("#kpg_other_manage #kpg_local_list") == 1, "no other documents pane")
        self.zenity.choose(self.folder)
        self.click("#kpg_other_manage .icon_kpg_addKPG")
        self.wait(lambda: "my documents" in self.js("return document.getElementById('kpg_local_list').textContent;"),
                  "the folder has no row", 60)
        # Its details in the layer, their handlers defined.
        self.wait(lambda: self.count("#kpg_local_list a[onclick*=showVirtualFolderDetail]") == 1, "no details link")
        self.click("#kpg_local_list a[onclick*=showVirtualFolderDetail]")
        self.wait(lambda: "my documents" in self.js("return document.getElementById('layer_popup').textContent;"),
                  "the folder's details did not open")
        self.assertTrue(self.shown("#layer_popup"))
        self.assertEqual(self.driver.execute_async_script(HANDLERS, [])["missing"], [])
        self.browser.screenshot(shot("folder-details"))
        self.js("layer_close();")
        self.wait(lambda: not self.shown("#layer_popup"), "the details layer did not close")
        # Deleted through its row.
        self.click("#kpg_local_list a[onclick*=delLib]")
        self.accept_confirm()
        self.wait(lambda: "my documents" not in self.js(
            "return document.getElementById('kpg_local_list').textContent;"), "the folder's row stayed")

    def test_7_shell_messages(self):
        self.open_home()
        wisp = sum(1 for line in list(self.shell.lines) if line.startswith("post msg=2113 "))
        self.js("Array.prototype.filter.call(document.querySelectorAll('#kpg_cnt_left [navi_name=kpgwisp]'),"
                "function () { return true; })[0].click();")
        self.wait(lambda: sum(1 for line in list(self.shell.lines) if line.startswith("post msg=2113 ")) == wisp + 1,
                  "the assistant was not asked for")
        self.assertTrue(self.shown("#kpg_keldowisp"))
        self.assertFalse(self.shown("#kpg_def_manager"))
        settings = self.shell.count("post msg=4032 w=0 l=0")
        self.click("#uploadSetWay")
        self.wait(lambda: self.shell.count("post msg=4032 w=0 l=0") == settings + 1, "settings were not asked for")
        logins = self.shell.count("post msg=4028 w=80 l=0")
        self.click(".kpg_login_region a")
        self.wait(lambda: self.shell.count("post msg=4028 w=80 l=0") == logins + 1, "the login was not asked for")

    def test_7_header_search(self):
        self.open_home()
        self.type_into("#kpg_query_home", WORD)
        self.wait(lambda: "newhomeSearch.cgi" in self.driver.current_url, "the search did not go to every library")
        self.wait(lambda: self.js("return document.readyState") == "complete", "no result page")
        text = self.js("return document.body.textContent;")
        hits = [name for _, _, _, _, name in LIBRARIES[:2] if name in text]
        self.assertEqual(len(hits), 2, text[:2000])
        self.browser.screenshot(shot("search"))

    def test_8_online_search_and_patch_dialog(self):
        save_account(self.inst)
        self.open_home("?navi=kpg_manage")
        self.click("#OnlineFile")
        self.wait(lambda: self.shown("#productType"), "the online box is not shown")
        self.js("document.getElementById('productType').value = 'Switch';")
        self.click("#kpg_srh_online_sumbit")
        self.wait(lambda: self.shown("#online-search-layer"), "the online layer did not open")
        self.wait(lambda: self.count("#online-query-grid tbody tr") >= 2, "the online search listed nothing", 60)
        text = self.js("return document.getElementById('online-query-grid').textContent;")
        self.assertIn("Online Switch One", text)
        self.assertIn("Online Switch Two", text)
        self.browser.screenshot(shot("online-search"))
        # Both downloaded: the assistant gets them, they become libraries.
        self.js("document.querySelectorAll('#online-query-grid tbody input.hsgrid-box').forEach(function (b) {"
                " b.click(); });")
        self.click(".online_btns input")
        self.wait(lambda: len(self.wisp.record().get("reports", [])) == 2, "the assistant got no tasks", 120)
        self.wait(lambda: self.registered("ONA") and self.registered("ONB"), "the packages were not installed", 120)
        self.js("QueryLibs.closeLayer();")
        self.wait(lambda: self.shown("#kpg_manage"), "the tab did not come back")
        self.click("#kpg_manage .icon_kpg_upgrade")
        self.wait(lambda: self.shown("#patchlib-dialog-form"), "the patch dialog did not open")
        self.browser.screenshot(shot("patch-dialog"))

    def test_8_hand_overs_of_other_pages(self):
        # The home search result's hand-over: the online layer searches the
        # text (the login test before wants no account yet).
        save_account(self.inst)
        self.open_home("?navi=kpg_manage&method=search&searchflag=cloud&msk=Switch")
        self.wait(lambda: self.count("#online-query-grid tbody tr") >= 2, "the handed-over search listed nothing", 60)
        # The back-home tip of the layer: "got it" ends the tips for good.
        self.wait(lambda: self.shown("#online-search-layer .back_home_tip"), "no back-home tip")
        self.click("#online-search-layer .back_tip_know")
        self.wait(lambda: re.search(r'<isneedtip value="false"\s*/>', self.read(self.inst.root + "config.xml")),
                  "the tip's end was not saved")
        # The old-version clean-up's hand-over opens its layer.
        self.open_home("?navi=kpg_manage&method=newdelallold")
        self.wait(lambda: self.shown("#layer_popup iframe.layer_frame"), "the clean-up layer did not open")
        # The upgrade list's: the patch dialog.
        self.open_home("?navi=kpg_manage&method=upgrade_patch")
        self.wait(lambda: self.shown("#patchlib-dialog-form"), "the patch dialog did not open")

    def test_8_late_table_answer_is_dropped(self):
        # Folders clicked in quick succession: an earlier folder's answer
        # that comes last does not replace the table of the last one.
        self.open_home()
        self.wait(lambda: self.count("#kpg_def_mana_local_list tr") > 0, "the table is empty")
        shown = self.js("var held = [], real = home_call;"
                        "home_call = function (url, data, done) { held.push([data.timestamp, done]); };"
                        "customer_loadTable('older'); customer_loadTable('');"
                        "home_call = real;"
                        "held[1][1](held[1][0] + HOME_SEPARATOR + '<tr id=\"newer\"><td>newer</td></tr>');"
                        "held[0][1](held[0][0] + HOME_SEPARATOR + '<tr id=\"older\"><td>older</td></tr>');"
                        "return [!!document.getElementById('newer'), !!document.getElementById('older')];")
        self.assertEqual(shown, [True, False])

    def test_8_hostile_values(self):
        names = [v for v in hostile_inputs() if len(v) <= 200]
        for i, value in enumerate(names):
            self.inst.page_get("/newHomeAdm.cgi?action=createFolder&parentFolderId=&folderName=" +
                          urllib.parse.quote("%d %s" % (i, value), safe=""))
        self.open_home()
        self.wait(lambda: self.count("#kpg_left_navi_customer_tree li.kpg_def_item") >= len(names),
                  "the folders are not listed")
        self.js("Array.prototype.forEach.call(document.querySelectorAll('#kpg_left_navi_customer_tree li'),"
                "function (li) { li.click(); });")
        self.click("#kpg_cus_behavior")
        self.wait(lambda: self.count("#kpg_def_mana_local_list a[onclick*=moveLibtoFolder]") > 0, "no move link")
        self.click("#kpg_def_mana_local_list a[onclick*=moveLibtoFolder]")
        self.wait(lambda: self.count("#kpg_move_popup #mtree li") > len(names), "no move pop-up")
        shown = self.js("return document.getElementById('kpg_left_navi_customer_tree').textContent;")
        for i, value in enumerate(names):
            if "\n" not in value and "\r" not in value:
                self.assertIn("%d %s" % (i, value.strip()), shown.replace("\u00a0", " "))
        self.assertTrue(self.browser.no_script_ran())
        for value in hostile_inputs():
            if len(value) > 2000:
                continue
            q = urllib.parse.quote(value, safe="")
            self.browser.open(self.inst.url("/newindex.cgi?navi=%s&method=%s&msk=%s&msl=%s#%s" % (q, q, q, q, q)),
                              "#kpg_cnt_left")
            self.assertTrue(eventually(lambda: self.js("return document.readyState") == "complete"))
            self.assertTrue(self.browser.no_script_ran(), value)

    def test_9_return_link(self):
        self.open_home()
        before = len(self.browser.requests())
        self.click("#kpg_return area")
        self.wait(lambda: any(re.search(r"/index\.cgi\?jumpto=old$", u) for u in self.browser.requests()[before:]),
                  "the return link did not ask for the classic page")


if __name__ == "__main__":
    unittest.main()
