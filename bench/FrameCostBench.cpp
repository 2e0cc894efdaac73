// What a frame of the lobby costs against a bare SDL2 + OpenGL window of the
// same size and rate (bench/bare-window, built as ombrix-bare-window), side by
// side in one run: the two alternate, five rounds each, and the medians are
// reported. Cases: the idle Login tab, and the Battles tab of a lobby of 500
// battles, at 1600x900 and 1920x1080.
//   BM_IdleCpu: the built program itself, left idle on the tab; its process
//     CPU (all threads) over five seconds in cores, against the bare window's.
//   BM_ForcedFrame: one frame with everything redrawn, drawn in this process
//     through the program's own frame path (the shell's windows, the lobby
//     view, the renderer, the swap); process CPU per frame against the bare
//     window's CPU per frame, with the renderer's counters per frame (draw
//     calls, buffer uploads, pixels filled in window-fulls).
//   BM_LobbyFrame: the same frame in a plain timing loop, for instruction
//     counts: run under callgrind with LP_NUM_THREADS=0 and
//     --toggle-collect='*DrawLobbyFrame*' (FRAME_COST_ITERATIONS sets the frames).
// Needs a display (xvfb-run -s "-screen 0 1920x1080x24") with the Mesa 4.6
// override, xdotool, and the program built beside the benchmarks.
#include "BenchRenderCore.h"

#include "core/KeyBindings.h"
#include "core/MouseState.h"
#include "desktop/Tavrin.h"
#include "lobby/SecretStore.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/ScriptedLobbyServer.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int kRounds = 5;
constexpr double kRate = 120.0;
constexpr int kBattles = 500;
constexpr int kTabLoginIndex = 0;
constexpr int kTabBattlesIndex = 3;

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double ProcessCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A lobby of `battles` battles, each founded by its own host with two more
// players, on a handful of maps and games.
ombrixtest::ScriptedWorld BigWorld(int battles)
{
    static const char* const maps[] = { "Red Canyon 1.0", "Amber Flats", "Crater Ridge v3", "Dune Sea",
        "Glacier Pass 2" };
    static const char* const games[] = { "Quandor 1.2", "Quandor 1.3", "Ashfall 0.9" };
    ombrixtest::ScriptedWorld world;
    ombrixtest::ScriptedWorld::Channel main { "main", {} };
    for (int i = 0; i < battles; ++i) {
        ombrixtest::ScriptedWorld::Battle battle;
        battle.id = 100 + i;
        battle.founder = "host" + std::to_string(i);
        battle.map = maps[i % 5];
        battle.game = games[i % 3];
        battle.title = "Battle number " + std::to_string(i) + " all welcome";
        battle.maxPlayers = 8 + i % 9;
        battle.members.push_back({ battle.founder, (1u << 22), 0xff0000 });
        for (int m = 0; m < 2; ++m) {
            const std::string name = "player" + std::to_string(i) + "x" + std::to_string(m);
            world.users.push_back({ name, 0 });
            battle.members.push_back({ name, (1u << 22), 0x00ff00 });
        }
        world.users.push_back({ battle.founder, 4 });
        if (i < 40)
            main.users.push_back(battle.founder);
        world.battles.push_back(battle);
    }
    world.channels.push_back(main);
    return world;
}

// The lines the scripted server sends after a login to this world.
std::vector<std::string> LoginLines(const ombrixtest::ScriptedWorld& world, const std::string& self)
{
    std::vector<std::string> lines { "ACCEPTED " + self };
    for (const auto& user : world.users)
        lines.push_back("ADDUSER " + user.name + " XX 0");
    lines.push_back("ADDUSER " + self + " XX 0");
    for (const auto& user : world.users)
        lines.push_back("CLIENTSTATUS " + user.name + " " + std::to_string(user.status));
    for (const auto& battle : world.battles) {
        lines.push_back("BATTLEOPENED " + std::to_string(battle.id) + " 0 0 " + battle.founder + " 127.0.0.1 8452 "
            + std::to_string(battle.maxPlayers) + " 0 0 1234567 " + battle.engineName + "\t" + battle.engineVersion
            + "\t" + battle.map + "\t" + battle.title + "\t" + battle.game);
        for (const auto& member : battle.members)
            if (member.name != battle.founder)
                lines.push_back("JOINEDBATTLE " + std::to_string(battle.id) + " " + member.name);
    }
    lines.push_back("LOGININFOEND");
    return lines;
}

// The programs compared; FRAME_COST_PROGRAM and FRAME_COST_BARE_WINDOW point
// at other builds (an older one kept for a before-and-after table).
std::string ProgramPath()
{
    const char* path = std::getenv("FRAME_COST_PROGRAM");
    return path ? path : OMBRIX_PROGRAM;
}

std::string BareWindowPath()
{
    const char* path = std::getenv("FRAME_COST_BARE_WINDOW");
    return path ? path : OMBRIX_BARE_WINDOW;
}

std::string RunCapture(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

struct BareRun {
    double frames { 0.0 };
    double seconds { 0.0 };
    double cpu { 0.0 };
};

// One run of the bare window; zeros when it failed.
BareRun RunBareWindow(int width, int height, double rate, double seconds, long frames = 0)
{
    std::ostringstream command;
    command << BareWindowPath() << " --width " << width << " --height " << height << " --rate " << rate
            << " --seconds " << seconds;
    if (frames > 0)
        command << " --frames " << frames;
    const std::string out = RunCapture(command.str() + " 2>/dev/null");
    BareRun run;
    long count = 0;
    if (std::sscanf(out.c_str(), "bare-window frames=%ld seconds=%lf cpu=%lf", &count, &run.seconds, &run.cpu) == 3)
        run.frames = static_cast<double>(count);
    return run;
}

// CPU seconds (all threads) of a child from /proc.
double ChildCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14)
            utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ProgramLog(const fs::path& dataFolder)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dataFolder / "logs", error))
        if (entry.path().filename().string().rfind("tavrin-", 0) == 0)
            return ReadWhole(entry.path());
    return {};
}

// The built program on the current display, idle on a tab; process CPU in
// cores over `seconds`, or a negative value when it did not get there.
double ProgramIdleCores(int tab, int width, int height, double rate, double seconds,
    ombrixtest::ScriptedLobbyServer& server)
{
    const fs::path root = fs::temp_directory_path() / ("ombrix-frame-cost-" + std::to_string(getpid()));
    fs::remove_all(root);
    const fs::path home = root / "home";
    fs::create_directories(home / ".config" / "Ombrix");
    {
        std::ofstream ini(home / ".config" / "Ombrix" / "ombrix.ini");
        ini << "[Ombrix]\nwindow_width=" << width << "\nwindow_height=" << height << "\nrate=" << rate << "\n";
    }
    std::map<std::string, std::string> env;
    for (const char* name : { "DISPLAY", "PATH", "MESA_GL_VERSION_OVERRIDE", "MESA_GLSL_VERSION_OVERRIDE",
             "LIBGL_ALWAYS_SOFTWARE", "LP_NUM_THREADS", "XAUTHORITY" })
        if (const char* value = std::getenv(name))
            env[name] = value;
    env["HOME"] = home.string();
    env["XDG_CONFIG_HOME"] = (home / ".config").string();
    env["XDG_DATA_HOME"] = (home / ".local" / "share").string();
    env["SDL_AUDIODRIVER"] = "dummy";
    if (tab == kTabBattlesIndex) {
        env["VARNEL_LOBBY_HOST"] = "127.0.0.1";
        env["VARNEL_LOBBY_PORT"] = std::to_string(server.Port());
        env["VARNEL_LOBBY_USER"] = "carol";
        env["VARNEL_LOBBY_PASSWORD"] = "pw-carol";
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : env)
        envText.push_back(name + "=" + value);
    const std::string assets = (fs::path(OMBRIX_SOURCE_DIR) / "assets").string();
    const std::string output = (root / "output.txt").string();
    const std::string program = ProgramPath();

    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv { const_cast<char*>(program.c_str()), const_cast<char*>("--assets-dir"),
            const_cast<char*>(assets.c_str()), nullptr };
        std::vector<char*> envp;
        for (std::string& entry : envText)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (!freopen(output.c_str(), "w", stdout) || !freopen(output.c_str(), "a", stderr))
            _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    const fs::path data = home / ".local" / "share" / "Ombrix";
    auto waitFor = [&](const std::string& text, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ProgramLog(data).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    double cores = -1.0;
    const std::string xenv = "DISPLAY=" + env["DISPLAY"] + " ";
    if (waitFor("Core.MainLoop()", 120s)) {
        bool ready = true;
        if (tab == kTabBattlesIndex) {
            ready = waitFor("LOGININFOEND", 120s);
            const std::string window = RunCapture(xenv + "xdotool search --sync --pid " + std::to_string(pid)
                + " --name '^Ombrix$' 2>/dev/null | head -1");
            const std::string id = window.substr(0, window.find('\n'));
            ready = ready && !id.empty();
            if (ready)
                RunCapture(xenv + "xdotool windowfocus --sync " + id + " key 4 2>/dev/null");
        }
        // The content scan and the first frames settle first.
        std::this_thread::sleep_for(3s);
        if (ready) {
            const double before = ChildCpuSeconds(pid);
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            const double used = ChildCpuSeconds(pid) - before;
            cores = used / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    fs::remove_all(root);
    return cores;
}

ombrixtest::ScriptedLobbyServer& Server()
{
    static ombrixtest::ScriptedLobbyServer server;
    static bool prepared = false;
    if (!prepared) {
        prepared = true;
        server.AddAccount("carol", "pw-carol");
        server.SetWorld(BigWorld(kBattles));
    }
    return server;
}

void BM_IdleCpu(benchmark::State& state)
{
    const int tab = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    std::vector<double> program, bare;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const BareRun run = RunBareWindow(width, height, kRate, 5.0);
            bare.push_back(run.seconds > 0.0 ? run.cpu / run.seconds : 0.0);
            program.push_back(ProgramIdleCores(tab, width, height, kRate, 5.0, Server()));
        }
    }
    state.counters["program_cores"] = Median(program);
    state.counters["bare_cores"] = Median(bare);
    state.counters["ratio"] = Median(bare) > 0.0 ? Median(program) / Median(bare) : 0.0;
}
BENCHMARK(BM_IdleCpu)
    ->ArgNames({ "tab", "w", "h" })
    ->Args({ kTabLoginIndex, 1600, 900 })
    ->Args({ kTabBattlesIndex, 1600, 900 })
    ->Args({ kTabLoginIndex, 1920, 1080 })
    ->Args({ kTabBattlesIndex, 1920, 1080 })
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The program's frame in this process: a shown window of the size, the core
// with its renderer and mouse, the desktop shell holding the lobby window as
// the application sets it up, logged in to the big lobby on paper.
class LobbyFrame {
public:
    LobbyFrame(int width, int height, int tab)
    {
        const fs::path home = fs::temp_directory_path() / ("ombrix-frame-cost-inproc-" + std::to_string(getpid()));
        fs::create_directories(home);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local" / "share").c_str(), 1);
        // The core's log and state files land in the working folder's runtime folder.
        fs::current_path(home);
        m_render = std::make_unique<BenchRenderCore>(width, height, "ombrix-frame-cost-bench", true);
        if (!m_render->Ready())
            return;
        g_core->mouse = &m_mouse;
        g_core->shell = &m_shell;
        varnellobby::SetDefaultSecretStore(std::make_shared<varnellobby::MemorySecretStore>());
        m_shell.topPanelShown = false;
        m_shell.statusBarShown = false;
        m_shell.panelInput = false;
        m_shell.windows.clear();
        m_shell.drawOrder.clear();
        m_lobby = static_cast<VarnelLobbyWindow*>(m_shell.InsertWindow(std::make_unique<VarnelLobbyWindow>(1)));
        m_lobby->Init();
        m_lobby->showRateFooter = true;
        m_lobby->opaque = true;
        m_lobby->focused = true;
        m_lobby->frameShown = false;
        m_lobby->resizable = false;
        m_lobby->movable = false;
        m_lobby->hasTitleBar = false;
        m_lobby->statusBarShown = false;
        m_lobby->x1 = -1.0;
        m_lobby->y1 = 1.0;
        m_lobby->x2 = 1.0;
        m_lobby->y2 = -1.0;
        m_shell.RaiseWindow(1);
        if (tab == kTabBattlesIndex) {
            m_lobby->lobby.connected = true;
            m_lobby->client.connected = true;
            m_lobby->handshakeReceived = true;
            m_lobby->lobby.loggedIn = true;
            m_lobby->lobby.ownName = "carol";
            for (const std::string& line : LoginLines(BigWorld(kBattles), "carol"))
                m_lobby->HandleServerMessage(line);
        }
        m_lobby->activeTab = tab;
        m_ready = true;
    }
    ~LobbyFrame()
    {
        if (m_ready) {
            for (auto& [id, window] : m_shell.windows)
                window->Deinit();
            m_shell.windows.clear();
            m_shell.drawOrder.clear();
        }
        if (g_core) {
            g_core->shell = nullptr;
            g_core->mouse = nullptr;
        }
        m_render.reset();
        varnellobby::SetDefaultSecretStore(nullptr);
    }
    bool Ready() const { return m_ready; }
    SDL_Window* Window() const { return m_render->Window(); }

private:
    std::unique_ptr<BenchRenderCore> m_render;
    MouseState m_mouse;
    Tavrin m_shell;
    VarnelLobbyWindow* m_lobby { nullptr };
    bool m_ready { false };
};

// One frame as the program's loop draws it, with everything redrawn: the
// frame recorded, cleared, submitted and swapped, finished. Not inlined, for
// callgrind's toggle.
__attribute__((noinline)) void DrawLobbyFrame(SDL_Window* window)
{
    Rend* rend = g_core->rend;
    rend->RequestRedraw();
    rend->BeginFrame();
    g_core->shell->CullAndDrawWindows();
    g_core->shell->DrawStatusBar();
    g_core->shell->DrawNotifications();
    if (rend->EndFrame()) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        rend->SubmitFrame();
        SDL_GL_SwapWindow(window);
    }
    glFinish();
}

// The renderer's cost of the last frame as benchmark counters.
void CountFrame(benchmark::State& state)
{
    const RenderStats& stats = g_core->rend->LastStats();
    state.counters["draws"] = static_cast<double>(stats.drawCalls);
    state.counters["uploads"] = static_cast<double>(stats.vertexUploads + stats.indexUploads);
    state.counters["fills"] = stats.pixelsFilled;
    state.counters["primitives"] = static_cast<double>(stats.primitives);
}

void BM_ForcedFrame(benchmark::State& state)
{
    const int tab = static_cast<int>(state.range(0));
    const int width = static_cast<int>(state.range(1));
    const int height = static_cast<int>(state.range(2));
    std::vector<double> lobby, bare;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const BareRun run = RunBareWindow(width, height, kRate, 3.0);
            bare.push_back(run.frames > 0.0 ? run.cpu / run.frames : 0.0);
            LobbyFrame frame(width, height, tab);
            if (!frame.Ready()) {
                state.SkipWithError("no OpenGL context");
                return;
            }
            // Atlases, buffers and the first layout are not measured.
            DrawLobbyFrame(frame.Window());
            DrawLobbyFrame(frame.Window());
            int frames = 0;
            const double cpuStart = ProcessCpuSeconds();
            const auto start = std::chrono::steady_clock::now();
            while (frames < 3 || std::chrono::steady_clock::now() - start < 2s) {
                DrawLobbyFrame(frame.Window());
                ++frames;
            }
            lobby.push_back((ProcessCpuSeconds() - cpuStart) / frames);
            CountFrame(state);
        }
    }
    state.counters["lobby_cpu_ms"] = Median(lobby) * 1e3;
    state.counters["bare_cpu_ms"] = Median(bare) * 1e3;
    state.counters["ratio"] = Median(bare) > 0.0 ? Median(lobby) / Median(bare) : 0.0;
}
BENCHMARK(BM_ForcedFrame)
    ->ArgNames({ "tab", "w", "h" })
    ->Args({ kTabLoginIndex, 1600, 900 })
    ->Args({ kTabBattlesIndex, 1600, 900 })
    ->Args({ kTabLoginIndex, 1920, 1080 })
    ->Args({ kTabBattlesIndex, 1920, 1080 })
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int64_t CallgrindIterations()
{
    const char* value = std::getenv("FRAME_COST_ITERATIONS");
    return value ? std::max(1L, std::atol(value)) : 20;
}

void BM_LobbyFrame(benchmark::State& state)
{
    LobbyFrame frame(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
        static_cast<int>(state.range(0)));
    if (!frame.Ready()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    DrawLobbyFrame(frame.Window());
    for (auto _ : state)
        DrawLobbyFrame(frame.Window());
    CountFrame(state);
}
BENCHMARK(BM_LobbyFrame)
    ->ArgNames({ "tab", "w", "h" })
    ->Args({ kTabLoginIndex, 1600, 900 })
    ->Args({ kTabBattlesIndex, 1600, 900 })
    ->Iterations(CallgrindIterations())
    ->Unit(benchmark::kMillisecond);

} // namespace
