// The log state, its record sink and per-run file, the printf-style entry
// Core::Printf with its level and category rules, and the command registry.
// Relies on Paths for the logs folder and TextUtil for formatting.
#include "core/Log.h"

#include "core/Core.h"
#include "core/Paths.h"
#include "core/TextUtil.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// Keeps the program's log in memory and on disk and runs console commands. The entry points end in
// WriteRecord, which under the log mutex numbers a record, adds it to the ring and sends its
// formatted line to the echo and the file. Logging works before Start, which adds the file, the
// echo setting and the larger ring, and after Shutdown, which closes the file. Core::Printf also
// mirrors its text to the info-log sink. Sinks, word splitters and command callbacks are copied
// under a lock and called after its release, so they may log themselves.
struct LogState {
    bool started { false };
    // Applies to records written before Start, which raises it; those early records stay in the
    // ring.
    std::size_t capacity { 1000 };
    std::deque<LogRecord> records;
    std::map<std::string, ConsoleCommand> commands;
    // Can name a file that was never opened, so a set path does not prove that a log exists;
    // `file` tells that.
    std::string filePath;
    std::FILE* file { nullptr };
    bool echo { false };
    // Starts at 1 so that NewestSequence can return 0 for an empty ring.
    std::uint64_t nextSequence { 1 };
    std::uint64_t frame { 0 };
    std::chrono::steady_clock::time_point origin { std::chrono::steady_clock::now() };
    // Lines written to the file since the last flush; zero lets FlushIfDue return without touching
    // the disk.
    int unflushed { 0 };
    std::chrono::steady_clock::time_point lastFlush { std::chrono::steady_clock::now() };
    // Not recursive: a function that locks it must not be called by code that already holds it, or
    // the thread waits on itself.
    std::mutex mutex;

    // Not part of the record state: guarded by their own mutex so the info-log
    // mirror and the word splitter are never called under the log mutex.
    std::mutex hookMutex;
    // Set and read together with its context under hookMutex, so a sink never gets another sink's
    // context.
    Log::InfoLogSink infoLogSink { nullptr };
    void* infoLogContext { nullptr };
    Log::WordSplitter wordSplitter;
};

// Deliberately never destroyed: threads and static destructors may still log
// while the process exits.
LogState& State()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // it also serves callers that run before this file's own static initialisers.
    static LogState* state = new LogState;
    return *state;
}

// The state exists from static initialisation on, so the time origin is the
// program's start rather than the first record's.
[[maybe_unused]] const bool s_stateCreatedAtStart = (State(), true);

// Keywords must be lower case, because ClassifyCategory searches a lower-cased copy of the
// message.
struct CategoryKeyword {
    const char* keyword;
    const char* category;
};

// First match wins, so the order matters ("image" before "rend", and so on).
constexpr std::array<CategoryKeyword, 31> kCategoryKeywords { {
    { "startup begin:", "Engine" },
    { "startup profile:", "Engine" },
    { "shader", "Shaders" },
    { "texture", "Textures" },
    { "image", "Textures" },
    { "opengl", "OpenGL" },
    { "gl_", "OpenGL" },
    { "rend", "Renderer" },
    { "renderer", "Renderer" },
    { "coresdl", "Engine" },
    { "sdl_", "Engine" },
    { "window", "Engine" },
    { "keyboard", "Input" },
    { "mouse", "Input" },
    { "joystick", "Input" },
    { "input", "Input" },
    { "filesystem", "Filesystem" },
    { "path", "Filesystem" },
    { "file", "Filesystem" },
    { "varnel map", "Terrain" },
    { "terrain", "Terrain" },
    { "audio", "Audio" },
    { "recorder", "Audio" },
    { "network", "Networking" },
    { "stream", "Networking" },
    { "rtc", "Networking" },
    { "tavrin", "UI" },
    { "glwindow", "UI" },
    { "ui", "UI" },
    { "vehicle", "Units" },
    { "unit", "Units" },
} };

// Made once per thread: every record carries it.
const std::string& ThreadIdText()
{
    thread_local const std::string text = [] {
        std::ostringstream out;
        out << std::this_thread::get_id();
        return out.str();
    }();
    return text;
}

bool EchoRequested()
{
    const char* value = std::getenv("PELLAN_LOG_STDOUT");
    if (!value)
        return false;
    const std::string text(value);
    if (text == "1")
        return true;
    // Case is ignored, so "TRUE" and "On" also turn the echo on; other values leave it off.
    const std::string lowered = ToLower(text);
    return lowered == "true" || lowered == "on";
}

// Opens a new log file without ever truncating an existing one: when another
// run started in the same second, a numeric suffix is added.
std::FILE* OpenNewLogFile(const std::filesystem::path& folder, const std::string& stem, std::string& chosenPath)
{
    constexpr int kMaxSuffix = 1000;
    // The first try uses the plain name, the later ones "-1" up to "-999".
    for (int suffix = 0; suffix < kMaxSuffix; ++suffix) {
        std::string name = stem;
        if (suffix > 0) {
            name += '-';
            name += std::to_string(suffix);
        }
        name += ".log";
        const std::string path = (folder / name).string();
        // Private to the user: the log holds chat, private messages and server text.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another try; a missing folder or a denied permission
            // would fail in the same way for every suffix.
            if (errno == EEXIST)
                continue;
            chosenPath = (folder / (stem + ".log")).string();
            return nullptr;
        }
        std::FILE* file = ::fdopen(fd, "w");
        if (!file) {
            ::close(fd);
            // The descriptor is closed here because no stream took it over; the empty file stays
            // on disk under this path.
            chosenPath = path;
            return nullptr;
        }
        chosenPath = path;
        return file;
    }
    // All the names were taken. The plain name is still reported, so that FilePath has something
    // to show.
    chosenPath = (folder / (stem + ".log")).string();
    return nullptr;
}

void WriteRecord(Log::Level level, std::string_view category, std::string_view message,
    const char* file, const char* function, std::uint32_t line)
{
    LogState& state = State();
    // Fetched before the lock, which keeps the first call's text formatting on each thread out of
    // the locked section.
    std::string thread = ThreadIdText();
    std::lock_guard lock(state.mutex);

    LogRecord record;
    // Taken under the mutex together with the append, so the order in the ring is the order of the
    // sequence numbers.
    record.sequence = state.nextSequence++;
    record.frame = state.frame;
    // Start moves the origin, so a record from before it can carry a larger time than a later one.
    // Order records by sequence, not by seconds.
    const auto elapsed = std::chrono::steady_clock::now() - state.origin;
    record.seconds = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
    record.level = level;
    record.category = category.empty() ? std::string("Engine") : std::string(category);
    // Every record passes here, so nothing a server, an archive or a tool put
    // into a message can forge a line or flood the log.
    record.message = ShownText(message, kLogMessageMaxBytes);
    record.file = file ? file : "";
    record.function = function ? function : "";
    record.line = line;
    record.thread = std::move(thread);

    // Makes room before the append, so the ring does not exceed its capacity: at 4096 records, the
    // next one pushes out the oldest.
    while (!state.records.empty() && state.records.size() >= state.capacity)
        state.records.pop_front();
    state.records.push_back(record);
    // The reference stays valid because the mutex is held and nothing below changes the ring.
    const LogRecord& stored = state.records.back();

    // Echo and file share this one line; thread, source position and sequence number are kept in
    // the ring only.
    const std::string text = Log::FormatRecord(stored);
    if (state.echo) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    if (state.file) {
        std::fwrite(text.data(), 1, text.size(), state.file);
        std::fputc('\n', state.file);
        // Warnings, errors and the start-up markers are flushed at once so a
        // crash still leaves them on disk; otherwise every 16th line flushes
        // (and the main loop's once-a-second check catches the rest).
        const bool urgent = stored.level >= Log::Level::Warning
            || stored.message.find("Startup begin:") != std::string::npos
            || stored.message.find("Startup profile:") != std::string::npos;
        // Fifteen ordinary lines count up to 15 and the sixteenth makes 16 > 15 and flushes. An
        // urgent line skips the count, and its flush also writes out the lines waiting before it.
        if (urgent || ++state.unflushed > 15) {
            std::fflush(state.file);
            state.unflushed = 0;
            state.lastFlush = std::chrono::steady_clock::now();
        }
    }
}

} // namespace

void Log::Start()
{
    LogState& state = State();
    std::filesystem::path folder;
    {
        std::lock_guard lock(state.mutex);
        if (state.started)
            return;
    }
    // The paths may log nothing, but resolve them before taking the mutex so
    // that resolution can never wait on the log.
    folder = Paths::LogsDir();

    std::unique_lock lock(state.mutex);
    // Checked again because the mutex was free while the folder was resolved, and another thread
    // may have finished Start meanwhile; without this a second file would be opened.
    if (state.started)
        return;
    state.capacity = 4096;
    state.origin = std::chrono::steady_clock::now();
    state.echo = EchoRequested();

    // The folder is claimed like every private folder (0700, this user's, not
    // a link); one that cannot be claimed gets no log file, and says so.
    std::string refusal;
    // An empty folder skips the claim and leaves the refusal text empty, which is why the warning
    // below asks for a folder that is not empty.
    const bool folderClaimed = !folder.empty() && EnsurePrivateFolder(folder, refusal);

    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

    std::string path;
    if (folderClaimed) {
        // The path is filled in even when opening fails and null comes back.
        state.file = OpenNewLogFile(folder, std::string("tavrin-") + stamp, path);
    } else {
        path = (folder / (std::string("tavrin-") + stamp + ".log")).string();
    }
    state.filePath = path;
    state.unflushed = 0;
    state.lastFlush = std::chrono::steady_clock::now();
    // Set even without a file: ring and echo work on, and another Start does nothing until
    // Shutdown.
    state.started = true;
    // Must be released before the Write below, which locks the same mutex and would otherwise
    // block this thread for good.
    lock.unlock();
    if (!folderClaimed && !folder.empty()) {
        const std::string message = "(WW) logs folder refused: " + refusal + "; this run writes no log file";
        Write(Level::Warning, "Filesystem", message, {});
        // Also sent to standard error, since the record itself can reach no file in this run.
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
    }
}

void Log::Write(Level level, std::string_view category, std::string_view message, const std::source_location& where)
{
    WriteRecord(level, category, message, where.file_name(), where.function_name(), where.line());
}

void Log::WriteF(Level level, std::string_view category, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteFV(level, category, format, args);
    va_end(args);
}

void Log::WriteFV(Level level, std::string_view category, const char* format, va_list args)
{
    const std::string text = FormatString(format, args);
    // The default source position is taken at this call, so records from WriteF and WriteFV name
    // this function and not their caller.
    Write(level, category, text);
}

Log::Level Log::ClassifyLevel(std::string_view message)
{
    const std::string lower = ToLower(message);
    auto has = [&lower](const char* needle) { return lower.find(needle) != std::string::npos; };
    // The blanks are part of the patterns: "Texture load failed" is an error, while "Failed to
    // load" at the start of a message stays Info. Errors are tested first, so "(WW) fallback
    // failed" is an error and not a warning.
    if (has("<error>") || has(" error ") || has(" failed"))
        return Level::Error;
    if (has("(ww)") || has(" warning") || has(" fallback"))
        return Level::Warning;
    return Level::Info;
}

std::string Log::ClassifyCategory(std::string_view message, std::string_view defaultCategory)
{
    const std::string lower = ToLower(message);
    for (const CategoryKeyword& entry : kCategoryKeywords) {
        // Matches anywhere, also inside a longer word, so "profile" counts as "file". "Texture
        // file missing" becomes Textures because that keyword stands earlier in the table.
        if (lower.find(entry.keyword) != std::string::npos)
            return entry.category;
    }
    return defaultCategory.empty() ? std::string("Engine") : std::string(defaultCategory);
}

void Log::WriteLegacyFV(std::string_view defaultCategory, const char* format, va_list args)
{
    const std::string text = FormatString(format, args);
    // Both rules see the finished text, so words that came in through the arguments, such as a
    // file name, count as much as those in the format.
    Write(ClassifyLevel(text), ClassifyCategory(text, defaultCategory), text);
}

void Log::Debug(std::string_view category, std::string_view message, const std::source_location& where)
{
    Write(Level::Debug, category, message, where);
}

void Log::Info(std::string_view category, std::string_view message, const std::source_location& where)
{
    Write(Level::Info, category, message, where);
}

std::string Log::FormatRecord(const LogRecord& record)
{
    char seconds[64];
    // Padded to nine characters to keep the columns aligned: 12.5 seconds in frame 42 gives "[
    // 12.500] [F42] [Info] [Engine] " before the message.
    std::snprintf(seconds, sizeof seconds, "%9.3f", record.seconds);
    std::string line;
    line.reserve(48 + record.category.size() + record.message.size());
    line += "[";
    line += seconds;
    line += "] [F";
    line += std::to_string(record.frame);
    line += "] [";
    line += LevelName(record.level);
    line += "] [";
    line += record.category;
    line += "] ";
    line += record.message;
    return line;
}

const char* Log::LevelName(Level level)
{
    switch (level) {
    case Level::Trace:
        return "Trace";
    case Level::Debug:
        return "Debug";
    case Level::Info:
        return "Info";
    case Level::Warning:
        return "Warning";
    case Level::Error:
        return "Error";
    case Level::Critical:
        return "Critical";
    }
    return "Info";
}

std::vector<LogRecord> Log::GetRecords()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // A full copy, which the caller may keep and read without the lock; VisitRecords avoids the
    // cost of copying.
    return { state.records.begin(), state.records.end() };
}

void Log::Clear()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Touches only the ring: lines already in the file stay, and NewestSequence returns 0 until
    // the next record.
    state.records.clear();
}

void Log::SetFrame(std::uint64_t frame)
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.frame = frame;
}

std::uint64_t Log::Frame()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.frame;
}

void Log::Flush()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.file) {
        std::fflush(state.file);
        state.unflushed = 0;
        state.lastFlush = std::chrono::steady_clock::now();
    }
}

void Log::FlushIfDue(std::chrono::steady_clock::time_point now)
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // The caller's time is compared with the last flush of any kind, so an urgent record's flush
    // also postpones this one.
    if (!state.file || state.unflushed == 0 || now - state.lastFlush < std::chrono::seconds(1))
        return;
    std::fflush(state.file);
    state.unflushed = 0;
    state.lastFlush = now;
}

void Log::Shutdown()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.file) {
        std::fflush(state.file);
        std::fclose(state.file);
        state.file = nullptr;
    }
    state.unflushed = 0;
    // Allows a later Start to open a new file. Until then records still go to the ring, and to
    // standard output if the echo is on; the old path stays readable.
    state.started = false;
}

std::string Log::FilePath()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.filePath;
}

bool Log::FileOpen()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.file != nullptr;
}

bool Log::IsStarted()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.started;
}

void Log::VisitRecords(const std::function<void(const std::deque<LogRecord>&)>& visitor)
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // An empty function is skipped, since calling it would throw std::bad_function_call.
    if (visitor)
        visitor(state.records);
}

std::uint64_t Log::NewestSequence()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    return state.records.empty() ? 0 : state.records.back().sequence;
}

void Log::SetInfoLogSink(InfoLogSink sink, void* context)
{
    LogState& state = State();
    std::lock_guard lock(state.hookMutex);
    state.infoLogSink = sink;
    state.infoLogContext = context;
}

void Log::MirrorToInfoLog(const char* format, va_list args)
{
    LogState& state = State();
    InfoLogSink sink = nullptr;
    void* context = nullptr;
    {
        std::lock_guard lock(state.hookMutex);
        // The pair is copied and then called without the lock, so a sink may replace itself.
        // Another thread may still be about to call the old sink just after it is detached, so its
        // context must outlive such a call.
        sink = state.infoLogSink;
        context = state.infoLogContext;
    }
    if (sink && format)
        sink(context, format, args);
}

void Log::MirrorTextToInfoLog(const std::string& text)
{
    // Passed as an argument and not as the format, so a percent sign in the text is printed and
    // not read as a conversion.
    MirrorFormatted("%s", text.c_str());
}

void Log::MirrorFormatted(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    MirrorToInfoLog(format, args);
    va_end(args);
}

void Log::WriteInfoLogEntry(std::FILE* file, double uptimeSeconds, const char* format, va_list args)
{
    if (!file || !format)
        return;
    std::fprintf(file, "[%16.9f] ", uptimeSeconds);
    va_list copy;
    // vfprintf uses up the list it is given; working on a copy leaves the caller's list usable.
    va_copy(copy, args);
    std::vfprintf(file, format, copy);
    va_end(copy);
}

void Log::RegisterCommand(const std::string& name, const std::string& help, CommandCallback callback)
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Finds or creates the entry, so registering a name again, in whatever case, replaces its help
    // and callback.
    ConsoleCommand& command = state.commands[ToLower(name)];
    command.help = help;
    command.callback = std::move(callback);
}

std::vector<std::pair<std::string, std::string>> Log::ListCommands()
{
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    std::vector<std::pair<std::string, std::string>> list;
    list.reserve(state.commands.size());
    for (const auto& [name, command] : state.commands)
        list.emplace_back(name, command.help);
    return list;
}

void Log::SetWordSplitter(WordSplitter splitter)
{
    LogState& state = State();
    std::lock_guard lock(state.hookMutex);
    state.wordSplitter = std::move(splitter);
}

std::vector<std::string> Log::SplitCommandLine(const std::string& line)
{
    LogState& state = State();
    WordSplitter splitter;
    {
        std::lock_guard lock(state.hookMutex);
        // Copied so that the splitter runs without the lock, even if another thread replaces it
        // meanwhile.
        splitter = state.wordSplitter;
    }
    if (splitter)
        return splitter(line);
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    // Quotes have no meaning in this fallback: a line of say "a b" gives three words.
    while (in >> word)
        words.push_back(word);
    return words;
}

bool Log::ExecuteCommand(const std::string& line, std::string* errorText)
{
    if (errorText)
        errorText->clear();
    const std::vector<std::string> words = SplitCommandLine(line);
    // A blank line returns false with an empty error text, which tells it apart from an unknown
    // command.
    if (words.empty())
        return false;
    const std::string name = ToLower(words.front());
    const std::vector<std::string> arguments(words.begin() + 1, words.end());

    ConsoleCommand command;
    bool found = false;
    {
        LogState& state = State();
        std::lock_guard lock(state.mutex);
        auto it = state.commands.find(name);
        if (it != state.commands.end()) {
            // The copy lets the callback run without the log mutex; it may therefore write
            // records, list commands or even register its own name again.
            command = it->second;
            found = true;
        }
    }
    if (!found) {
        const std::string message = "Unknown command: " + name + " (try help)";
        Write(Level::Warning, "Console", message);
        if (errorText)
            *errorText = message;
        return false;
    }

    // Written before the call, so the records a command makes follow its own line in the log.
    Write(Level::Info, "Console", "> " + line);
    // A command registered without a callback counts as run and does nothing.
    if (!command.callback)
        return true;
    // A failing command must not take the console (or the main loop) down.
    try {
        command.callback(arguments);
    } catch (const std::exception& error) {
        const std::string message = "Console command '" + name + "' failed: " + error.what();
        Write(Level::Error, "Console", message);
        if (errorText)
            *errorText = message;
    } catch (...) {
        const std::string message = "Console command '" + name + "' failed with unknown exception";
        Write(Level::Error, "Console", message);
        if (errorText)
            *errorText = message;
    }
    // Also reached after a callback has thrown, so a caller that must know about failure has to
    // look at errorText as well.
    return true;
}

void Core::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list mirror;
    // The text is formatted twice and a va_list can be walked only once, so the copy must be made
    // before the first use; each list needs its own va_end.
    va_copy(mirror, args);
    Log::WriteLegacyFV("Engine", format, args);
    va_end(args);
    // The info log gets the caller's text as the record has it (escaped and
    // shortened), with the caller's own line end.
    std::string text = ShownText(FormatString(format, mirror), kLogMessageMaxBytes);
    va_end(mirror);
    // A null format counts as length 0, which keeps the index below from reading before the start.
    const std::size_t length = format ? std::strlen(format) : 0;
    // Looks at the format and not at the finished text, so a line feed that came in through an
    // argument adds no line end here.
    if (length > 0 && format[length - 1] == '\n')
        text += '\n';
    Log::MirrorTextToInfoLog(text);
}
