#include "shell/application.h"
#include "shell/commandline.h"
#include "startup/allocator.h"
#include "startup/startup.h"

int main(int argc, char** argv)
{
    tavlo::setUpAllocator();
    // Help and version need no display: answer them before the GUI exists.
    if (const std::optional<int> code = tavlo::answerWithoutWindow(argc, argv))
        return *code;
    TavloApplication app(argc, argv);
    return tavlo::runProgram(app, QCoreApplication::arguments());
}
