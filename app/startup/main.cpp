#include "shell/application.h"
#include "startup/startup.h"

int main(int argc, char** argv)
{
    TavloApplication app(argc, argv);
    return tavlo::runProgram(app, QCoreApplication::arguments());
}
