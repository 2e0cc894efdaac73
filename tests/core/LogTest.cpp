// The log: record format, level and category rules of Core::Printf, the ring,
// the per-run file with its flushing, the echo switch and the info-log mirror.
#include "LogFixture.h"

#include "core/Core.h"
#include "core/TextUtil.h"

#include <algorithm>
#include <chrono>
#include <ctime>

using ombrixtest::LogFileTest;
using ombrixtest::ReadFile;
using ombrixtest::ScopedEnv;

namespace {

// Gives the newest record in the ring, or a default-constructed one when the ring is empty,
// because back() on an empty vector is undefined. A test that expected a record then fails on a
// comparison.
LogRecord LastRecord()
{
    const std::vector<LogRecord> records = Log::GetRecords();
    return records.empty() ? LogRecord {} : records.back();
}

// Formats a time as the log's file names carry it: local time, eight digits of date, a hyphen and
// six digits of time. That is 15 characters, so the 32-byte buffer leaves ample room for the
// terminating null.
std::string StampAt(std::time_t when)
{
    std::tm local {};
    localtime_r(&when, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return stamp;
}

// Collects what Core::Printf mirrors, as a Core with an open info log would.
struct MirrorCapture {
    // std::tmpfile gives an unnamed file that is deleted when closed, so a capture leaves nothing
    // on disk once its destructor has run.
    std::FILE* file { std::tmpfile() };
    ~MirrorCapture() { std::fclose(file); }
    // Returns everything mirrored so far. The stream was last used for writing, and C requires a
    // flush or a repositioning before it may be read; the rewind also makes the read start at the
    // first byte.
    std::string Text() const
    {
        std::fflush(file);
        std::rewind(file);
        std::string text;
        char buffer[256];
        std::size_t n;
        // Only the n bytes just read are appended, since the last block is usually shorter than
        // the buffer. A return of 0 ends the loop.
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        return text;
    }
    // Static, so it can be handed over as a plain function, with the capture itself coming back
    // through context. The fixed time of 1.5 seconds makes the prefix of each entry predictable
    // for the comparisons below.
    static void Sink(void* context, const char* format, va_list args)
    {
        Log::WriteInfoLogEntry(static_cast<MirrorCapture*>(context)->file, 1.5, format, args);
    }
};

} // namespace

// The seconds are right-aligned in nine characters with three decimals, so 1.5 is padded with four
// spaces. The source file and line are filled in here to show that they stay out of the text.
TEST(LogFormat, RecordLineHasTimeFrameLevelCategoryAndMessage)
{
    LogRecord record;
    record.seconds = 1.5;
    record.frame = 12;
    record.level = Log::Level::Info;
    record.category = "Engine";
    record.message = "Core constructed";
    record.file = "ignored.cpp";
    record.line = 99;
    EXPECT_EQ(Log::FormatRecord(record), "[    1.500] [F12] [Info] [Engine] Core constructed");

    // 12345.6789 rounds to 12345.679, which fills the nine characters exactly and needs no
    // padding. With an empty message the space after the category still remains.
    record.seconds = 12345.6789;
    record.frame = 0;
    record.level = Log::Level::Critical;
    record.category = "Console";
    record.message = "";
    EXPECT_EQ(Log::FormatRecord(record), "[12345.679] [F0] [Critical] [Console] ");
}

TEST(LogFormat, LevelNames)
{
    // The last two values lie outside the six named levels, 0 to 5, and must come out as "Info".
    const std::pair<int, const char*> cases[] = {
        { 0, "Trace" }, { 1, "Debug" }, { 2, "Info" }, { 3, "Warning" }, { 4, "Error" }, { 5, "Critical" },
        { 7, "Info" }, { -1, "Info" },
    };
    for (const auto& [value, name] : cases)
        EXPECT_STREQ(Log::LevelName(static_cast<Log::Level>(value)), name) << value;
}

TEST(LogClassification, PrintfDerivesLevelAndCategoryFromTheWords)
{
    struct Case {
        const char* text;
        Log::Level level;
        const char* category;
    };
    // The rows fix the precedence as well as the keywords. "(WW)" alone gives Warning, but
    // together with "failed" it gives Error; a "Rend" text counts as Textures or Shaders when it
    // names one of them, and as Renderer otherwise. "ERROR" inside a text is an error, while
    // "error:" as its very first word stays Info. The bytes in the last row are negative where
    // char is signed and must pass through the matching unchanged.
    const Case cases[] = {
        { "(WW) Rend::LoadImage() failed: a.png (no such file)\n", Log::Level::Error, "Textures" },
        { "Rend.ReloadTexture()\n", Log::Level::Info, "Textures" },
        { "Rend.ReloadShaders()\n", Log::Level::Info, "Shaders" },
        { "Rend.SetWireframe(1)\n", Log::Level::Info, "Renderer" },
        { "about to quit\n", Log::Level::Info, "UI" },
        { "build done", Log::Level::Info, "UI" },
        { "disk ERROR here", Log::Level::Error, "Engine" },
        { "error: at the very start", Log::Level::Info, "Engine" },
        { "<Error> OmbrixLinux Core.Init()", Log::Level::Error, "Engine" },
        { "(WW) something odd", Log::Level::Warning, "Engine" },
        { "using the fallback font", Log::Level::Warning, "Engine" },
        { "a Warning shown", Log::Level::Warning, "Engine" },
        { "Startup begin: renderer", Log::Level::Info, "Engine" },
        { "OpenGL 4.6 context", Log::Level::Info, "OpenGL" },
        { "GL_VERSION is old", Log::Level::Info, "OpenGL" },
        { "CoreSDL.Init()", Log::Level::Info, "Engine" },
        { "GLWindow::EventKey()", Log::Level::Info, "Engine" },
        { "Keyboard focus", Log::Level::Info, "Input" },
        { "Joystick.Joystick()", Log::Level::Info, "Input" },
        { "Varnel map loaded", Log::Level::Info, "Terrain" },
        { "audio device", Log::Level::Info, "Audio" },
        { "network up", Log::Level::Info, "Networking" },
        { "Tavrin global pan/zoom reset", Log::Level::Info, "UI" },
        { "vehicle count", Log::Level::Info, "Units" },
        { "plain words", Log::Level::Info, "Engine" },
        { "bytes \xC4\xD6 high", Log::Level::Info, "Engine" },
    };
    for (const Case& c : cases) {
        // The text goes in as an argument of "%s", so nothing in it can be read as a conversion.
        Core::Printf("%s", c.text);
        const LogRecord record = LastRecord();
        std::string expected = c.text;
        // The record drops trailing newlines, so the expected text has to lose them as well before
        // the two are compared.
        while (!expected.empty() && expected.back() == '\n')
            expected.pop_back();
        EXPECT_EQ(record.message, expected);
        EXPECT_EQ(record.level, c.level) << c.text;
        EXPECT_EQ(record.category, c.category) << c.text;
    }
}

// The second argument is only a fallback: "shader" still gives Shaders although "Lobby" was
// offered, and an empty fallback turns into "Engine".
TEST(LogClassification, DefaultCategoryAppliesWhenNoKeywordMatches)
{
    EXPECT_EQ(Log::ClassifyCategory("plain", "Lobby"), "Lobby");
    EXPECT_EQ(Log::ClassifyCategory("plain", ""), "Engine");
    EXPECT_EQ(Log::ClassifyCategory("shader", "Lobby"), "Shaders");
}

// Write records the caller's position without being given one, so its record names this source
// file, while the record from WriteF does not. An explicitly passed position replaces the
// caller's.
TEST(LogRecords, WriteStampsFrameCategoryAndSourcePosition)
{
    Log::SetFrame(0);
    Log::Write(Log::Level::Debug, "", "before the loop");
    LogRecord record = LastRecord();
    EXPECT_EQ(record.frame, 0u);
    EXPECT_EQ(record.category, "Engine");
    EXPECT_NE(record.file.find("LogTest.cpp"), std::string::npos);
    EXPECT_GT(record.line, 0u);
    EXPECT_FALSE(record.thread.empty());

    Log::SetFrame(41);
    Log::WriteF(Log::Level::Warning, "Lobby", "value=%d", 7);
    record = LastRecord();
    EXPECT_EQ(record.frame, 41u);
    EXPECT_EQ(record.message, "value=7");
    EXPECT_EQ(record.level, Log::Level::Warning);
    EXPECT_EQ(record.file.find("LogTest.cpp"), std::string::npos);

    Log::Write(Log::Level::Info, "X", "no position", std::source_location {});
    record = LastRecord();
    EXPECT_EQ(record.line, 0u);
    EXPECT_EQ(record.file, "");
    // The frame number belongs to the whole process, so it goes back to 0 for the tests that run
    // after this one.
    Log::SetFrame(0);
}

TEST(LogRecords, NullOrEmptyFormatStillWritesAnEmptyRecord)
{
    const std::uint64_t before = Log::NewestSequence();
    // Reading the pointer through volatile hides from the compiler that it is null, so the call
    // cannot be rejected or altered at compile time. The null format must still use up one
    // sequence number and leave an empty message.
    const char* volatile noFormat = nullptr;
    Log::WriteF(Log::Level::Info, "Engine", noFormat);
    EXPECT_EQ(LastRecord().sequence, before + 1);
    EXPECT_EQ(LastRecord().message, "");
}

// With S as the sequence of "first", 4096 records fill the ring as S to S+4095. One more pushes
// out S and leaves S+1 to S+4096. Clear empties the ring but not the counter, so the next record
// gets S+4097.
TEST_F(LogFileTest, RingKeeps4096RecordsAndSequenceSurvivesClear)
{
    Log::Start();
    Log::Clear();
    const std::uint64_t first = Log::NewestSequence() + 1;
    Log::Info("Test", "first");
    const std::uint64_t firstSequence = LastRecord().sequence;
    // The count starts at 1 because "first" already takes one slot: 1 + 4095 = 4096.
    for (int i = 1; i < 4096; ++i)
        Log::Info("Test", "filler");
    // An assertion that stops the test, because front() on the next line needs a ring that is not
    // empty.
    ASSERT_EQ(Log::GetRecords().size(), 4096u);
    EXPECT_EQ(Log::GetRecords().front().message, "first");

    Log::Info("Test", "overflow");
    const std::vector<LogRecord> records = Log::GetRecords();
    ASSERT_EQ(records.size(), 4096u);
    EXPECT_EQ(records.front().sequence, firstSequence + 1);
    EXPECT_EQ(records.back().sequence, firstSequence + 4096);
    EXPECT_GE(firstSequence, first);

    Log::Clear();
    EXPECT_TRUE(Log::GetRecords().empty());
    Log::Info("Test", "after clear");
    EXPECT_EQ(LastRecord().sequence, firstSequence + 4097);
}

TEST_F(LogFileTest, FileIsNamedByStartTimeAndFlushedEvery16Lines)
{
    // The second may change while Start runs, so the time is taken on both sides and the file name
    // may match either one.
    const std::time_t before = std::time(nullptr);
    Log::Start();
    const std::time_t after = std::time(nullptr);
    const std::filesystem::path path = Log::FilePath();
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(path.parent_path(), LogsDir());
    const std::string name = path.filename().string();
    EXPECT_TRUE(name == "tavrin-" + StampAt(before) + ".log" || name == "tavrin-" + StampAt(after) + ".log") << name;

    for (int i = 1; i <= 15; ++i)
        Log::Info("Test", "line " + std::to_string(i));
    // The file exists from Start on, but 15 lines are still held back; the sixteenth sends out the
    // whole batch, the first line included.
    EXPECT_EQ(ReadFile(path), "");
    Log::Info("Test", "line 16");
    std::string text = ReadFile(path);
    EXPECT_NE(text.find("[Info] [Test] line 1\n"), std::string::npos);
    EXPECT_NE(text.find("[Info] [Test] line 16\n"), std::string::npos);

    Log::Info("Test", "buffered");
    EXPECT_EQ(ReadFile(path).find("buffered"), std::string::npos);
    // This marker is written through at once and takes the waiting line with it, although only two
    // lines have gathered since the last flush.
    Log::Info("Engine", "Startup begin: now");
    text = ReadFile(path);
    EXPECT_NE(text.find("buffered\n"), std::string::npos);
    EXPECT_NE(text.find("Startup begin: now\n"), std::string::npos);

    // The count restarted with the marker: 15 more lines stay buffered.
    for (int i = 0; i < 15; ++i)
        Log::Info("Test", "again");
    EXPECT_EQ(ReadFile(path).find("again"), std::string::npos);
    Log::Flush();
    EXPECT_NE(ReadFile(path).find("again"), std::string::npos);

    // Shutdown ends the file only. Later records still enter the ring, which is why LastRecord
    // finds this one.
    Log::Shutdown();
    Log::Info("Test", "after shutdown");
    EXPECT_EQ(ReadFile(path).find("after shutdown"), std::string::npos);
    EXPECT_EQ(LastRecord().message, "after shutdown");
}

TEST_F(LogFileTest, WarningsAndErrorsReachTheFileAtOnceAndQuietLinesWithinASecond)
{
    Log::Start();
    const std::filesystem::path path = Log::FilePath();
    struct Case {
        Log::Level level;
        const char* message;
        bool atOnce;
    };
    const Case cases[] = {
        { Log::Level::Debug, "quiet debug", false },
        { Log::Level::Info, "quiet info", false },
        { Log::Level::Warning, "loud warning", true },
        { Log::Level::Error, "loud error", true },
        { Log::Level::Critical, "loud critical", true },
    };
    for (const Case& c : cases) {
        Log::Write(c.level, "Test", c.message);
        EXPECT_EQ(ReadFile(path).find(c.message) != std::string::npos, c.atOnce) << c.message;
        // Empties the buffer, so each case starts with no line waiting from the one before.
        Log::Flush();
    }

    // A quiet line waits for the next check that comes a second or more after
    // the last flush.
    const auto now = std::chrono::steady_clock::now();
    Log::Info("Test", "idle line");
    // The check time is passed in, so no sleep is needed. Five seconds before now lies ahead of
    // the last flush and is not due; 1.5 seconds after now is more than a second past it.
    Log::FlushIfDue(now - std::chrono::seconds(5));
    EXPECT_EQ(ReadFile(path).find("idle line"), std::string::npos);
    Log::FlushIfDue(now + std::chrono::milliseconds(1500));
    EXPECT_NE(ReadFile(path).find("idle line"), std::string::npos);
}

TEST_F(LogFileTest, RunsStartedInTheSameSecondNeverTruncateEachOther)
{
    // Occupy the names of this second and the next two, as runs started just
    // before would have.
    std::filesystem::create_directories(LogsDir());
    const std::time_t now = std::time(nullptr);
    std::vector<std::filesystem::path> taken;
    // Three names are taken because the clock may move on between reading it here and Start
    // choosing a name.
    for (int offset = 0; offset < 3; ++offset) {
        taken.push_back(LogsDir() / ("tavrin-" + StampAt(now + offset) + ".log"));
        ombrixtest::WriteFile(taken.back(), "earlier run\n");
    }

    Log::Start();
    Log::Info("Test", "this run");
    Log::Flush();
    const std::filesystem::path path = Log::FilePath();
    for (const auto& earlier : taken) {
        EXPECT_NE(path, earlier);
        EXPECT_EQ(ReadFile(earlier), "earlier run\n");
    }
    EXPECT_NE(ReadFile(path).find("this run"), std::string::npos);
    // The plain name is taken and no numbered file exists yet, so the first alternative, "-1",
    // must be chosen.
    EXPECT_NE(path.filename().string().find("-1.log"), std::string::npos) << path;
}

TEST_F(LogFileTest, UnopenableFolderKeepsRecordsInTheRing)
{
    // A plain file in the folder's place makes both creating the folder and opening a log inside
    // it fail, even for root. The log still counts as started.
    ombrixtest::WriteFile(LogsDir(), "a file where the folder should be");
    Log::Start();
    Log::Info("Test", "ring only");
    EXPECT_TRUE(Log::IsStarted());
    EXPECT_EQ(LastRecord().message, "ring only");
    EXPECT_EQ(ReadFile(LogsDir()), "a file where the folder should be");
}

TEST_F(LogFileTest, StandardOutputEchoFollowsTheEnvironment)
{
    const std::pair<std::optional<std::string>, bool> cases[] = {
        { "1", true }, { "ON", true }, { "True", true }, { "on", true },
        { "yes", false }, { "2", false }, { "", false }, { std::nullopt, false },
    };
    int n = 0;
    for (const auto& [value, echoed] : cases) {
        // The variable is set before Start, and Shutdown ends each round, so every case is a run
        // of its own under its own setting.
        ScopedEnv env("PELLAN_LOG_STDOUT", value);
        Log::Start();
        // The number makes each message unique, so a match can only come from the current round.
        const std::string message = "echo probe " + std::to_string(++n);
        testing::internal::CaptureStdout();
        Log::Info("Test", message);
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        Log::Shutdown();
        const bool found = out.find("[Info] [Test] " + message + "\n") != std::string::npos;
        EXPECT_EQ(found, echoed) << (value ? *value : "(unset)");
    }
}

TEST_F(LogFileTest, PrintfMirrorsTheRecordsTextIntoTheInfoLog)
{
    MirrorCapture capture;
    Log::SetInfoLogSink(&MirrorCapture::Sink, &capture);
    Core::Printf("(WW) Rend::LoadImage() failed: %s (%s)\n", "a.png", "missing");
    Core::Printf("no newline %d", 5);
    // The sink holds a pointer to the local capture, so it is detached while that still exists.
    // The next Printf then reaches the ring but not the capture.
    Log::SetInfoLogSink(nullptr, nullptr);
    Core::Printf("not mirrored\n");

    // The info log keeps the text's own ending: the first entry has its newline, the second ends
    // without one.
    EXPECT_EQ(capture.Text(),
        "[     1.500000000] (WW) Rend::LoadImage() failed: a.png (missing)\n"
        "[     1.500000000] no newline 5");
    EXPECT_EQ(LastRecord().message, "not mirrored");
}

// Every record passes the one sink, whichever entry point wrote it: a text
// from outside can neither start a line of its own (in the file, the echo or
// the info log) nor make one longer than a few hundred bytes.
TEST_F(LogFileTest, EveryRecordIsEscapedAndShortenedInFileEchoAndInfoLog)
{
    ScopedEnv echo("PELLAN_LOG_STDOUT", "1");
    Log::Start();
    MirrorCapture capture;
    Log::SetInfoLogSink(&MirrorCapture::Sink, &capture);
    // Holds what could disturb a log: a line break followed by an imitated prefix, a terminal
    // escape sequence, and the UTF-8 form of the control character U+009B.
    const std::string forged = "fake'\r\n[Ombrix] map viewer: loaded 'x\x1b[2J\xc2\x9b";
    const std::string huge(60000, 'n');
    testing::internal::CaptureStdout();
    Core::Printf("[Ombrix] map viewer: loaded '%s'\n", forged.c_str());
    Log::Info("Test", "name " + huge);
    // The length is given because the string would otherwise end at the null byte: 3 + 1 + 6 = 10
    // bytes.
    Log::Write(Log::Level::Warning, "Test", std::string("nul\0inside", 10));
    std::fflush(stdout);
    const std::string echoed = testing::internal::GetCapturedStdout();
    Log::Flush();

    const std::string escaped = "[Ombrix] map viewer: loaded 'fake'\\r\\n[Ombrix] map viewer: loaded 'x\\x1b[2J\\xc2\\x9b'";
    const std::vector<LogRecord> records = Log::GetRecords();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[records.size() - 3].message, escaped);
    // "name " and 60000 letters make the 60005 bytes named in the ending. The ending counts
    // towards the limit, so the shortened message is exactly as long as allowed.
    EXPECT_EQ(records[records.size() - 2].message.size(), kLogMessageMaxBytes);
    EXPECT_TRUE(records[records.size() - 2].message.ends_with("... (60005 bytes)"));
    EXPECT_EQ(records.back().message, "nul\\x00inside");

    // One line per record everywhere, none of them forged.
    const std::string file = ReadFile(Log::FilePath());
    for (const std::string& text : { file, echoed }) {
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text.substr(0, 200);
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
        EXPECT_NE(text.find(escaped), std::string::npos);
    }
    // Only the Printf text is here: the records from Info and Write go to the file and the echo
    // but are not mirrored.
    EXPECT_EQ(capture.Text(), "[     1.500000000] " + escaped + "\n");
}
