"""The recent-words file of the real server under many searches: written
behind the answers, it is whole (some list the server held, never half of
one) after a kill -9 at spread moments, read back by the next start, and
after a clean stop it holds the last ten words answered."""

import signal
import tempfile
import unittest

from search_fixture import SearchInstallation, search_path

WORD = "kill\u8bcd%d"


class RecentWordsKill(unittest.TestCase):

    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.inst = SearchInstallation(self.work.name)
        self.addCleanup(self.work.cleanup)
        self.addCleanup(self.inst.stop)
        self.inst.start_with_libraries()
        self.sent = []

    def search(self, word):
        head, _ = self.inst.page_get(search_path(lib="SE", v="V1", q="router", userInput=word))
        self.assertIn(" 200 ", head.split("\r\n")[0])
        self.sent.append(word)

    def file_bytes(self):
        with open(self.inst.root + "userdata/LatelySearchWord.ini", "rb") as f:
            return f.read()

    def assert_whole(self, data):
        """data is a list the server held: up to ten lines, each ended, the
        words sent last first, one after the other as they were sent."""
        text = data.decode("utf-8")
        self.assertTrue(text == "" or text.endswith("\n"), repr(text[-40:]))
        lines = text.split("\n")[:-1]
        self.assertLessEqual(len(lines), 10)
        if not lines:
            return lines
        self.assertIn(lines[0], self.sent)
        newest = self.sent.index(lines[0])
        window = list(reversed(self.sent[max(0, newest - 9):newest + 1]))
        self.assertEqual(lines, window[:len(lines)])
        self.assertEqual(len(lines), min(10, newest + 1))
        return lines

    def restart(self):
        window = self.inst.window
        self.inst.start_with_libraries()
        if window and window.poll() is None:
            window.terminate()
            window.wait(30)

    def kill(self):
        self.inst.server.send_signal(signal.SIGKILL)
        self.inst.server.wait(60)

    def test_killed_at_spread_moments_then_stopped_cleanly(self):
        count = 0
        for searches in (25, 160, 400):
            for _ in range(searches):
                self.search(WORD % count)
                count += 1
            self.kill()
            kept = self.assert_whole(self.file_bytes())
            self.restart()
            # The next start reads the list the file holds.
            self.assertEqual(self.inst.listed_recent_words(), kept)
            # What the kill lost is lost: the list goes on from the file's.
            self.sent = list(reversed(kept))
        for _ in range(40):
            self.search(WORD % count)
            count += 1
        self.inst.server.stdin.write(b"exit\n")
        self.inst.server.stdin.flush()
        self.inst.server.wait(120)
        self.assertEqual(self.assert_whole(self.file_bytes()), list(reversed(self.sent[-10:])))


if __name__ == "__main__":
    unittest.main()
