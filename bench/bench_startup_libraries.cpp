// Start-up with 200 installed libraries of 50 pages each: a first run
// stores the archives, then the median over several starts of the time to
// the listening port and to "init index successfully", each against 1 s.
#include <filesystem>

#include "LibraryBenchSupport.h"

using namespace librarybench;
using namespace server_test;

int main() {
    const int kLibraries = 200, kStarts = 5;
    TempDir work;
    if (!MakePages(work / "pages", 50)) return 1;
    server_test::ServerFixture f;
    for (int i = 0; i < kLibraries; ++i) {
        const std::string id = "lib" + std::to_string(i);
        if (!BuildPackage(work / "pages", f.Root() + "libraries/" + id + ".kpg", id)) return 1;
    }
    Clock::time_point start = Clock::now();
    if (!f.StartServing() || !f.WaitInitIndex(1, 600000)) return 1;
    const double first = Seconds(start);
    f.Console("exit\n");
    f.WaitExit();
    std::vector<double> listening, initialised;
    for (int i = 0; i < kStarts; ++i) {
        while (!f.NextMessage(200).empty()) {
        }
        start = Clock::now();
        if (!f.Restart() || !f.WaitListening()) return 1;
        listening.push_back(Seconds(start));
        if (!f.WaitInitIndex(static_cast<size_t>(i) + 2, 600000)) return 1;
        initialised.push_back(Seconds(start));
        f.Console("exit\n");
        f.WaitExit();
    }
    std::printf("%d libraries of 50 pages; first start (scan, archives written) %.2f s; median of %d starts\n",
                kLibraries, first, kStarts);
    PrintAgainstGoal("start to the listening port", Median(listening), 1.0);
    PrintAgainstGoal("start to \"init index successfully\"", Median(initialised), 1.0);
    return f.LogHas("AllLibrary size is 200") ? 0 : 1;
}
