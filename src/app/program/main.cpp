// Program entry: the model self test runs before any toolkit starts (it needs
// neither a display nor a session bus); everything else is the application.
#include "app/core/ApplicationInfo.h"
#include "app/core/CrashReportingSwitch.h"
#include "app/launch/LaunchArguments.h"
#include "app/launch/ModelSelfTestLaunch.h"
#include "app/models/LocalModelRuntimeServices.h"
#include "app/settings/InterfaceLanguage.h"
#include "app/ui/AppDelegate.h"
#include "platform/concurrency/ThreadPool.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/graphics/ProcessorRendering.h"
#include "platform/paths/XdgPaths.h"

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before anything starts a thread or reads the variables it may set.
    sorvane::platform::preferProcessorRenderingWithoutGraphicsDevice();
    sorvane::platform::dropRelativeBaseDirectoryVariables();
    std::setlocale(LC_ALL, "");
    // The language chosen in the settings, before the first translated text.
    sorvane::app::applyChosenInterfaceLanguage(
        *sorvane::platform::openDefaultsDomain(sorvane::platform::kApplicationDefaultsDomain));
    const std::vector<std::string> arguments(argv, argv + argc);
    sorvane::app::LocalModelRuntimeServices models;

    if (sorvane::app::isModelRuntimeSelfTestLaunch(arguments)) {
        auto defaults = sorvane::platform::openDefaultsDomain(sorvane::platform::kApplicationDefaultsDomain);
        sorvane::app::startCrashReporting(sorvane::app::applicationInfoFromSettings(*defaults), *defaults,
                                          sorvane::app::signalCrashReporter());
        std::exit(sorvane::app::runModelRuntimeSelfTestMode(models, arguments));
    }

    sorvane::app::AppDelegate delegate(models);
    const int status = delegate.run(argc, argv);
    // A page still being built on a worker would otherwise run on while exit
    // destroys the patterns and tables it reads; what it posts back to the
    // main loop must find the loop still there.
    sorvane::concurrency::shutdownSharedThreadPool();
    return status;
}
