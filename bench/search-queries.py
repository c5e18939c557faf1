#!/usr/bin/env python3
"""The query lists of bench/search-page.sh, drawn from a manual's own text:
70 % single words, 15 % neighbouring word pairs, 10 % misspelt words (one
letter dropped, changed or added) and 5 % pairs of made-up words that find
nothing; every query distinct across all lists, each list shuffled.

  search-queries.py PAGES OUT QUERIES REPS PEER_QUERIES SERVER... -- RUN...

writes OUT/<server>-<run>-<rep>.txt (request paths, one a line; QUERIES for
runs ending in 8, a sixth of it for the others, at most PEER_QUERIES for the
server "theirs", kiwix-serve) and OUT/first-<server>-<rep>.txt (six words
of the text: the first search after a start and the five after it)."""

import glob
import html
import random
import re
import sys
import urllib.parse


def main():
    pages, out, per_run, reps, peer = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    rest = sys.argv[6:]
    servers, runs = rest[:rest.index("--")], rest[rest.index("--") + 1:]
    texts = []
    for name in sorted(glob.glob(pages + "/**/*.html", recursive=True)):
        text = open(name, encoding="utf-8", errors="replace").read()
        text = re.sub(r"(?s)<(script|style|title)[^>]*>.*?</\1>", " ", text)
        words = re.findall(r"[A-Za-z]{3,}", html.unescape(re.sub(r"<[^>]*>", " ", text)))
        if len(words) > 3:
            texts.append([w.lower() for w in words])
    known = {w for t in texts for w in t}
    rng = random.Random(20261216)
    letters = "abcdefghijklmnopqrstuvwxyz"

    def misspelt(word):
        i = rng.randrange(len(word))
        kind = rng.randrange(3)
        if kind == 0:
            return word[:i] + word[i + 1:]
        if kind == 1:
            return word[:i] + rng.choice(letters) + word[i + 1:]
        return word[:i] + rng.choice(letters) + word[i:]

    def nonsense():
        return "".join(rng.choice(letters) for _ in range(rng.randrange(5, 9)))

    def query(kind):
        page = rng.choice(texts)
        at = rng.randrange(len(page) - 1)
        if kind < 70:
            return page[at]
        if kind < 85:
            return page[at] + " " + page[at + 1]
        if kind < 95:
            word = page[at] if len(page[at]) > 4 else page[at] + page[at + 1]
            wrong = misspelt(word)
            return wrong if wrong not in known else None
        a, b = nonsense(), nonsense()
        return a + " " + b if a not in known and b not in known else None

    seen = set()

    def distinct(n):
        found = []
        while len(found) < n:
            q = query(rng.randrange(100))
            if q and q not in seen:
                seen.add(q)
                found.append(q)
        rng.shuffle(found)
        return found

    quote = urllib.parse.quote
    for rep in range(1, reps + 1):
        for run in runs:
            size = per_run if run.endswith("8") else max(200, per_run // 6)
            one = run.startswith("one")
            for who in servers:
                if who == "theirs":
                    # The peer answers many times slower: a part of the list
                    # gives its rate and latencies in a bearable time.
                    form = "/search?content=py1&pattern={q}" if one else "/search?pattern={q}"
                    qs = distinct(min(size, peer))
                else:
                    form = ("/newlibSearch.cgi?lib=PY1&v=1&q={q}&userInput={q}" if one
                            else "/newhomeSearch.cgi?q={q}&userInput={q}")
                    qs = distinct(size)
                with open("%s/%s-%s-%d.txt" % (out, who, run, rep), "w") as f:
                    f.write("".join(form.format(q=quote(q)) + "\n" for q in qs))
        # Words of the text alone: the first search and those after it of
        # one kind, so that what differs is the start.
        for who in servers:
            firsts = []
            while len(firsts) < 6:
                q = query(0)
                if q not in seen:
                    seen.add(q)
                    firsts.append(q)
            with open("%s/first-%s-%d.txt" % (out, who, rep), "w") as f:
                f.write("".join(quote(q) + "\n" for q in firsts))
    print("%d pages, %d distinct words" % (len(texts), len(known)), file=sys.stderr)


if __name__ == "__main__":
    main()
