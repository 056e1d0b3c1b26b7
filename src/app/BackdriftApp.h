#pragma once

#include <string>

// The application object. It decides whether this process is the first instance or a later
// start before anything else is loaded: a later start forwards its command line and ends without
// loading a single Qt library; only the first instance loads the user interface (the module
// backdrift-gui.so) and runs the main window.
class CBackdriftApp
{
public:
    CBackdriftApp(int& argc, char** argv);

    // Runs the whole process; returns when the main window has ended (or at once in a later start).
    bool InitInstance();
    int ExitInstance();
    static const char* GetAppId();

private:
    int RunFirstInstance(const std::string& commandLine);
    // A later start: hands the command line over; the exit code.
    static int Forward(class CInstanceClient& client, const std::string& commandLine);
    // Says why on stderr and in the log; the exit code of a failed start.
    static int Fail(const std::string& problem);

    int& m_argc;
    char** m_argv;
    int m_exitCode = 0;
};
