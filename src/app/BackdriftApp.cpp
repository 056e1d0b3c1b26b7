#include "app/BackdriftApp.h"

#include "app/FirstInstance.h"
#include "base/AppInfo.h"
#include "base/CommandLineText.h"
#include "base/InstanceClient.h"
#include "base/Log.h"
#include "base/ProgramPaths.h"
#include "base/SharedBase.h"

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
    for (const std::string& refused : paths.refused)
        LogMessage(
            LogLevel::Warning, "WARN: the single-instance lock and channel cannot live there: %s", refused.c_str());
    CInstanceLock lock;
    CInstanceClient client;
    const InstanceRole role = AcquireOrConnect(paths, lock, client);
    const bool first = role == InstanceRole::First || role == InstanceRole::FirstWithoutLock;
    LogMessage(LogLevel::Info, "CBackdriftApp::InitInstance(): bAlreadyRunning: %s", first ? "FALSE" : "TRUE");

    switch (role) {
    case InstanceRole::FirstWithoutLock:
        // As when the system refuses a mutex: better a full program than none.
        LogMessage(LogLevel::Warning, "WARN: running without the single-instance lock: %s", lock.Problem().c_str());
        [[fallthrough]];
    case InstanceRole::First:
        // The lock stays held until this process ends.
        m_exitCode = RunFirstInstance(commandLine);
        break;
    case InstanceRole::Second:
        m_exitCode = Forward(client, commandLine);
        break;
    case InstanceRole::Unreachable:
        LogMessage(LogLevel::Info, "Backdrift found: FALSE");
        m_exitCode = Fail("another instance holds " + paths.lock + " but cannot be reached: " + client.Problem());
        break;
    }
    return false;
}

int CBackdriftApp::Forward(CInstanceClient& client, const std::string& commandLine)
{
    switch (client.Forward(commandLine)) {
    case ForwardResult::Done:
        LogMessage(LogLevel::Info, "Backdrift found: TRUE");
        return 0;
    case ForwardResult::Failed:
        // The running instance has reported it (its log, its window); this start says it on stderr
        // for the script or job that ran it.
        LogMessage(LogLevel::Info, "Backdrift found: TRUE");
        LogMessage(
            LogLevel::Error, "ERROR: the command line failed in the running instance: %s", client.Problem().c_str());
        std::fprintf(stderr, "backdrift: %s\n", client.Problem().c_str());
        return 1;
    case ForwardResult::SendFailed:
    case ForwardResult::Lost:
    case ForwardResult::NoAnswer:
    case ForwardResult::NotEnded:
        break;
    }
    return Fail(client.Problem());
}

int CBackdriftApp::Fail(const std::string& problem)
{
    LogMessage(LogLevel::Error, "ERROR: forwarding the command line failed: %s", problem.c_str());
    std::fprintf(stderr, "backdrift: %s\n", problem.c_str());
    return 1;
}

int CBackdriftApp::RunFirstInstance(const std::string& commandLine)
{
    const std::string module = findModule();
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto run = handle ? reinterpret_cast<FirstInstanceEntry>(::dlsym(handle, FirstInstanceEntryName)) : nullptr;
    if (run == nullptr) {
        const char* error = ::dlerror();
        LogMessage(LogLevel::Error, "ERROR: cannot load the user interface %s: %s", module.c_str(), error ? error : "");
        std::fprintf(stderr, "backdrift: cannot load %s: %s\n", module.c_str(), error ? error : "");
        return 1;
    }
    // The module stays loaded: Qt's own exit handlers may still run code from it.
    // The module has its own copy of the base code; it logs and asks for paths through ours, so the
    // process keeps one logger, one trace ring and one open log file.
    return run(&m_argc, m_argv, commandLine.c_str(), &OwnSharedBase());
}

int CBackdriftApp::ExitInstance()
{
    LOG_TRACE();
    return m_exitCode;
}
