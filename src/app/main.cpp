#include "BackdriftApp.h"

int main(int argc, char** argv)
{
    CBackdriftApp app(argc, argv);
    app.InitInstance();
    return app.ExitInstance();
}
