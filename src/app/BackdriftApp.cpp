#include "BackdriftApp.h"

#include "AppInfo.h"
#include "CommandLineText.h"
#include "FirstInstance.h"
#include "InstanceClient.h"
#include "Log.h"
#include "ProgramPaths.h"

#include <cstdio>
#include <dlfcn.h>
#include <unistd.h>

namespace {

// The user interface module: beside the program in a build tree, in <prefix>/lib/backdrift when
// installed.
std::string findModule()
{
    const std::string folder = ProgramPaths::ProgramFolder();
    for (const std::string& candidate :
        {folder + "/" + FirstInstanceModuleName, folder + "/../lib/backdrift/" + FirstInstanceModuleName}) {
        if (::access(candidate.c_str(), R_OK) == 0)
            return candidate;
    }
    return folder + "/" + FirstInstanceModuleName;
}

} // namespace

CBackdriftApp::CBackdriftApp(int& argc, char** argv)
    : m_argc(argc)
    , m_argv(argv)
{
}

const char* CBackdriftApp::GetAppId()
{
    return AppInfo::AppId;
}

bool CBackdriftApp::InitInstance()
{
    LOG_TRACE();
    const std::string commandLine = JoinArgumentsText(m_argc, m_argv);
    const InstancePaths paths = GetInstancePaths();
    CInstanceLock lock;
    CInstanceClient client;
    const InstanceRole role = AcquireOrConnect(paths, lock, client);
    LogMessage("CBackdriftApp::InitInstance(): bAlreadyRunning: %s", role == InstanceRole::First ? "FALSE" : "TRUE");

    if (role != InstanceRole::First) {
        if (role == InstanceRole::Second && client.Forward(commandLine))
            LogMessage("Backdrift found: TRUE");
        else
            LogMessage("Backdrift found: FALSE");
        return false;
    }
    // The lock stays held until this process ends.
    m_exitCode = RunFirstInstance(commandLine);
    return false;
}

int CBackdriftApp::RunFirstInstance(const std::string& commandLine)
{
    const std::string module = findModule();
    // The module's calls into the log and the paths bind to this executable's copies (it exports
    // them), so the process keeps one logger and one trace ring.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto run = handle ? reinterpret_cast<FirstInstanceEntry>(::dlsym(handle, FirstInstanceEntryName)) : nullptr;
    if (run == nullptr) {
        const char* error = ::dlerror();
        LogMessage("ERROR: cannot load the user interface %s: %s", module.c_str(), error ? error : "");
        std::fprintf(stderr, "backdrift: cannot load %s: %s\n", module.c_str(), error ? error : "");
        return 1;
    }
    // The module stays loaded: Qt's own exit handlers may still run code from it.
    return run(&m_argc, m_argv, commandLine.c_str());
}

int CBackdriftApp::ExitInstance()
{
    LOG_TRACE();
    return m_exitCode;
}
