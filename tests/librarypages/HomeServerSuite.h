// One KeldoHS for a test suite of the home page and its tables: the task
// files of downloads and the windows looked for stay in folders of the
// suite's own; kpgbuild makes the packages.
#pragma once

#include <sys/stat.h>

#include <memory>

#include "server/ServerFixture.h"
#include "support/KpgFixture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

struct HomeServerSuite {
    HomeServerSuite() {
        chmod(run.Path().c_str(), 0700);
        dataEnv = std::make_unique<ScopedEnv>("XDG_DATA_HOME", data.Path().c_str());
        runEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", run.Path().c_str());
        server = std::make_unique<server_test::ServerFixture>();
        kpg = std::make_unique<KpgFixture>();
    }
    ~HomeServerSuite() {
        server.reset();
        kpg.reset();
        runEnv.reset();
        dataEnv.reset();
    }
    std::string Libraries() const { return server->Root() + "libraries/"; }
    // Starts the server and waits for the start-up index work; the port,
    // or 0.
    int Start() {
        const int port = server->StartServing();
        if (port == 0 || !server->WaitInitIndex()) return 0;
        return port;
    }

    TempDir data, run;
    std::unique_ptr<ScopedEnv> dataEnv, runEnv;
    std::unique_ptr<server_test::ServerFixture> server;
    std::unique_ptr<KpgFixture> kpg;
};
