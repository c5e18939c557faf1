"""The package of the page tests: pages written here (kpgbuild takes names
of a-z 0-9 . - _ only; odd names come in through --add)."""

import os

from browser_support import build_package

LONG_PAGE = ("<html><head><title>Long</title></head><body>" +
             "".join("<p>Paragraph %d of filler text that pushes the hit down.</p>" % i for i in range(300)) +
             "<p id=\"hit\">Configure the router here.</p></body></html>")

HOSTILE_PAGE = """<html><head><title>Hostile</title>
<meta http-equiv="refresh" content="3;url=/postMessage.cgi?from=refresh"></head><body>
<p id="harmless"></p>
<script>document.getElementById('harmless').textContent = 'package script ran';</script>
<script>fetch('/refreshData.cgi?from=fetch');
fetch('/skin.cgi?from=noreferrer', {referrerPolicy: 'no-referrer'});</script>
<img id="broken" src="missing.png" onerror="fetch('/pluginManager.cgi?from=handler')">
<script src="own.js"></script>
<a id="jslink" href="javascript:fetch('/noteaction.cgi?from=jslink')">script link</a>
<a id="norefer" rel="noreferrer" href="/addnote.cgi?from=norefer">no referrer</a>
<img src="http://example.invalid/pixel.png">
<script src="http://example.invalid/evil.js"></script>
</body></html>"""

OWN_SCRIPT = "fetch('/markaction.cgi?from=ownfile');\n"

# The state-changing paths the hostile page tries, by the way it tries.
HOSTILE_PATHS = ["/refreshData.cgi", "/skin.cgi", "/pluginManager.cgi", "/markaction.cgi", "/noteaction.cgi"]


def make_package(folder, out):
    pages = os.path.join(folder, "pages")
    os.makedirs(pages, exist_ok=True)
    files = {
        "index.html": "<html><head><title>Home</title></head><body><p>The router guide.</p></body></html>",
        "long.html": LONG_PAGE,
        "hostile.html": HOSTILE_PAGE,
        "own.js": OWN_SCRIPT,
        "doc.pdf": "%PDF-1.4\n% test\n%%EOF\n",
        "image.png": "\x89PNG fake",
    }
    for name, text in files.items():
        with open(os.path.join(pages, name), "w", encoding="latin-1") as f:
            f.write(text)
    return build_package(pages, out, "L", "V")
