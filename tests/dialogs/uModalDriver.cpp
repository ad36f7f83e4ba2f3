#include "tests/dialogs/uModalDriver.h"

#include <memory>

namespace {

// One QApplication for the program, gone before the process ends (with what Qt cached).
class TAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "tessaly_test";
        static char* argv[] = {name, nullptr};
        FApp = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { FApp.reset(); }

private:
    std::unique_ptr<QApplication> FApp;
};

[[maybe_unused]] auto* const GEnvironment =
    ::testing::AddGlobalTestEnvironment(new TAppEnvironment);

} // namespace
