#pragma once

#include <QByteArray>

// The application object: decides whether this process is the first instance or a later start,
// forwards a later start's command line, and runs the main window of the first instance.
class CBackdriftApp
{
public:
    CBackdriftApp(int& argc, char** argv);

    // Runs the whole process; returns when the main window has ended (or at once in a later start).
    bool InitInstance();
    int ExitInstance();
    static const char* GetAppId();

private:
    bool HasDisplay() const;
    int RunFirstInstance(const QByteArray& commandLine);

    int& m_argc;
    char** m_argv;
    int m_exitCode = 0;
};
