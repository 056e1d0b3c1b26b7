#include "app/BackdriftApp.h"
#include "base/CommandLineText.h"

int main(int argc, char** argv)
{
    // Answered before the application looks for a running instance or opens its log.
    if (const InfoOption info = FindInfoOption(argc, argv); info != InfoOption::None)
        return AnswerInfoOption(info, stdout);
    CBackdriftApp app(argc, argv);
    app.InitInstance();
    return app.ExitInstance();
}
