#pragma once
// The real application in a temporary start folder: the generated media, every COM port leading
// nowhere (the machine's own serial ports stay out of the tests, the search for the ergometer
// finds nothing), the message boxes scripted, before the application and inside it. A fixture
// that needs the fake clock declares it itself (it is installed before SetUp).

#include "app/pelora.h"
#include "app/peloraapp.h"
#include "foundation/globals.h"
#include "platform/sys/clock.h"
#include "platform/ui/messagebox.h"
#include "support/media.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace apptest {

struct AppInFolder : ::testing::Test {
    testsupport::TempDir dir;
    platform::ui::ScriptedMessageBoxes boxes;
    std::unique_ptr<PeloraApp> app;
    // Lines of "dynavor.ini" section options, set before SetUp (e.g. "autodetect=false\n").
    std::string linkOptions;

    // The folder, with nothing started yet: a fixture adds its files and then calls start().
    void SetUp() override
    {
        boxes.install();
        ASSERT_TRUE(testsupport::writeMediaTo(dir.file("Data")));
        std::string ports = linkOptions.empty() ? "[ports]\n" : "[options]\n" + linkOptions + "[ports]\n";
        for (int n = 1; n <= 20; ++n) {
            ports += "COM" + std::to_string(n) + "=" + dir.file("no-port") + "\n";
        }
        dir.write("dynavor.ini", ports);
        setProgramFolders();
        g_startTime = platform::sys::nowMs();
    }
    void TearDown() override { app.reset(); }

    // The application made with these command-line words.
    void start(std::vector<std::string> words = {"window"})
    {
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        app = std::make_unique<PeloraApp>(argv.data());
        // The running program's boxes are scripted too.
        platform::ui::setMessageBoxService(&boxes);
    }
};

} // namespace apptest
