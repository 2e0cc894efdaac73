// The program log: one process-wide, thread-safe ring of records, a per-run log
// file, optional standard-output echo, and the console command registry.
// Relies on the paths (for the logs folder) and on TextUtil for formatting.
#pragma once

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct LogRecord;

// A console command: the one-line help text and the callback that receives the
// argument words (the command name itself is not among them).
struct ConsoleCommand {
    std::string help;
    std::function<void(const std::vector<std::string>&)> callback;
};

// All functions are static over one state that lives from static
// initialisation to process exit; any thread may call them.
class Log {
public:
    enum class Level : std::int32_t {
        Trace = 0,
        Debug = 1,
        Info = 2,
        Warning = 3,
        Error = 4,
        Critical = 5,
    };

    // Opens this run's log file in the logs folder and sets the ring to 4096
    // records. Does nothing while already started.
    static void Start();

    // The sink every entry point ends in. An empty category becomes "Engine".
    // Pass std::source_location{} for a record without a source position.
    static void Write(Level level, std::string_view category, std::string_view message,
        const std::source_location& where = std::source_location::current());
    static void WriteF(Level level, std::string_view category, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void WriteFV(Level level, std::string_view category, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));
    // Formats, derives level and category from the words of the text, and
    // writes the record. The only caller is Core::Printf.
    static void WriteLegacyFV(std::string_view defaultCategory, const char* format, va_list args)
        __attribute__((format(printf, 2, 0)));
    static void Debug(std::string_view category, std::string_view message,
        const std::source_location& where = std::source_location::current());
    static void Info(std::string_view category, std::string_view message,
        const std::source_location& where = std::source_location::current());

    // The level and category Core::Printf derives from a message.
    static Level ClassifyLevel(std::string_view message);
    static std::string ClassifyCategory(std::string_view message, std::string_view defaultCategory);

    static std::string FormatRecord(const LogRecord& record);
    // "Info" for any value outside the enumeration.
    static const char* LevelName(Level level);

    static std::vector<LogRecord> GetRecords();
    // Removes every record; sequence numbers continue.
    static void Clear();
    // Published by the main loop at the start of every frame.
    static void SetFrame(std::uint64_t frame);
    static std::uint64_t Frame();
    static void Flush();
    // Flushes the log file when records wait and the last flush is a second
    // or more before `now`. The main loop calls it every frame.
    static void FlushIfDue(std::chrono::steady_clock::time_point now);
    // Flushes and closes the log file; the ring and the registry stay.
    static void Shutdown();
    static std::string FilePath();
    // True while this run's log file is open.
    static bool FileOpen();
    static bool IsStarted();

    // Runs the visitor on the ring (oldest first) while holding the log
    // mutex. The visitor must not call back into Log.
    static void VisitRecords(const std::function<void(const std::deque<LogRecord>&)>& visitor);
    // Sequence number of the newest record in the ring; 0 when it is empty.
    static std::uint64_t NewestSequence();

    // The Core's plain info log. Core::Printf hands the sink the text of the
    // record it wrote (escaped and shortened, followed by a line feed when the
    // caller's format ended with one), after the record is written and outside
    // the log mutex; the sink decides whether and where to write (the Core
    // attaches one while its info log is open). Null detaches.
    using InfoLogSink = void (*)(void* context, const char* format, va_list args);
    static void SetInfoLogSink(InfoLogSink sink, void* context);
    // Hands the text to the attached sink, if any.
    static void MirrorToInfoLog(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
    static void MirrorTextToInfoLog(const std::string& text);
    // One info-log entry: the prefix "[%16.9f] " with the uptime, then the
    // text. A sink normally ends in this.
    static void WriteInfoLogEntry(std::FILE* file, double uptimeSeconds, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));

    // Console command registry (names are stored lower-case).
    using CommandCallback = std::function<void(const std::vector<std::string>&)>;
    using WordSplitter = std::function<std::vector<std::string>(const std::string&)>;
    static void RegisterCommand(const std::string& name, const std::string& help, CommandCallback callback);
    // (name, help) pairs in ascending name order.
    static std::vector<std::pair<std::string, std::string>> ListCommands();
    // Runs one console line; true when a command was found and run. A callback
    // that throws is caught, logged and reported through errorText.
    static bool ExecuteCommand(const std::string& line, std::string* errorText = nullptr);
    // Registers the default commands when the registry is still empty.
    static void RegisterDefaultCommands();
    // The function that splits a console line into words. The application sets
    // the lobby's word splitter at start-up; until then blank-separated words.
    static void SetWordSplitter(WordSplitter splitter);
    static std::vector<std::string> SplitCommandLine(const std::string& line);

private:
    static void MirrorFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

struct LogRecord {
    std::uint64_t sequence { 0 };
    std::uint64_t frame { 0 };
    double seconds { 0.0 };
    Log::Level level { Log::Level::Info };
    std::string category;
    std::string message;
    std::string file;
    std::string function;
    std::uint32_t line { 0 };
    std::string thread;
};
