// What the list windows cost where a person notices: the bytes the terminal renderer writes
// when the highlight of a table browser moves one line, the records a one-line scroll reads
// from a million-record table, the bytes each page of the text viewer reads from a 2 GB file
// and the memory the viewer keeps meanwhile, and the CPU time of opening the viewer on that
// file and going to its end. Each session runs on a virtual clock; keys are fed at the
// moments the system waits for input, and each measurement is taken there, so it covers
// exactly the work one key caused.
//
// Counters (per benchmark):
//   BM_ViewerPaging        bytes_per_page_down/up (rchar of the process per page), read_calls
//                          per page, window_lines, window_bytes (what the shown lines hold),
//                          max_rss_mb (getrusage, peak reset before the session when the
//                          kernel allows it).
//   BM_ViewerOpenCtrlEnd   cpu_ms from the call to the frame after Ctrl+End, bytes_read.
//   BM_BrowserHighlightMove  bytes (renderer output for the frame after one Down), line_bytes
//                          (what a repaint of one window line costs), changed_rows/cells.
//   BM_BrowserScrollAtBottom lines_built (records turned into a line) and table_bytes for
//                          the first Down at the bottom line and per Down over many.
// A benchmark whose promise fails ends with an error saying so. Paging also checks where it
// arrived, so a file larger than 2 GB (--viewer_file_size=3G) shows whether line offsets past
// 2^31 survive. A line read examines up to 514 bytes whatever the line's length, so a page
// reads about (window lines + 1) x 514 bytes down and twice that up (back, then forward):
// the same at every place in every file.
// The viewer's file is written once to /tmp and removed at the end: --viewer_file_size=N
// (suffix K, M or G for powers of 1024; default 2G).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/keymap.h"
#include "console/terminal/renderer.h"
#include "extlib/library.h"
#include "pc/console.h"
#include "pc/machine.h"
#include "platform/lang/procedures.h"
#include "platform/lang/variables.h"
#include "platform/runtime/runtime.h"
#include "platform/tables/work_areas.h"
#include "session.h"
#include "support/quiet_console.h"
#include "ui/table_browser.h"
#include "ui/text_viewer.h"
#include "ui/toolkit.h"

namespace {

using namespace tessaro;
namespace term = tessaro::console::terminal;

// --- process counters ------------------------------------------------------------------------

// The process's read counters (/proc/self/io). Taking a sample is itself one read of the
// file's text; `own_bytes` is how long that text was, so that the next sample can leave it out.
struct IoSample {
    std::int64_t rchar = 0, syscr = 0, own_bytes = 0;
};

IoSample io_sample() {
    IoSample s;
    int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return s;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return s;
    buf[n] = '\0';
    s.own_bytes = n;
    if (const char* p = std::strstr(buf, "rchar:")) s.rchar = std::atoll(p + 6);
    if (const char* p = std::strstr(buf, "syscr:")) s.syscr = std::atoll(p + 6);
    return s;
}

// What was read between two samples, the second sample's own read left out.
struct IoDelta {
    std::int64_t bytes = 0, calls = 0;
};
IoDelta io_between(const IoSample& a, const IoSample& b) {
    return {b.rchar - a.rchar - a.own_bytes, b.syscr - a.syscr - 1};
}

double cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double max_rss_mb() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Resets the peak resident size (Linux: "5" to clear_refs), so that getrusage reports the
// peak of what follows rather than of earlier benchmarks. False when the kernel refuses.
bool reset_peak_rss() {
    int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
}

using bench::Session;
using bench::word_of;

// --- the viewer's big file -----------------------------------------------------------------------

std::uint64_t g_viewer_file_size = 2ull << 30;

// A block of lines of different lengths (one with a tab), repeated to the size asked for.
std::string line_block() {
    std::string block;
    for (int i = 0; i < 64; ++i) {
        block += "Line " + std::to_string(i) + " of a repeated block:";
        block += std::string(static_cast<std::size_t>(8 + (i * 13) % 61), 'a' + static_cast<char>(i % 26));
        if (i % 9 == 0) block += "\tafter a tab";
        block += '\n';
    }
    return block;
}

class BigFile {
public:
    static BigFile& get() {
        static BigFile f;
        return f;
    }
    const std::string& path() {
        if (!written_) write();
        return path_;
    }
    std::uint64_t size() const { return size_; }
    // The place of the file's last line in the repeated block (0..63).
    long last_line_index() {
        std::string b = line_block();
        std::string chunk;
        while (chunk.size() < (1u << 20)) chunk += b;
        const long per_chunk = static_cast<long>(chunk.size() / b.size()) * 64;
        std::string tail = chunk.substr(0, static_cast<std::size_t>(size_ % chunk.size()));
        long ends = static_cast<long>((size_ / chunk.size()) % 64) * per_chunk +
                    static_cast<long>(std::count(tail.begin(), tail.end(), '\n'));
        const bool ends_with_end = tail.empty() || tail.back() == '\n';
        return ((ends - (ends_with_end ? 1 : 0)) % 64 + 64) % 64;
    }
    // The file's last line (without its end), tabs expanded as the viewer expands them.
    std::string last_line() {
        std::string b = line_block();
        std::string chunk;
        while (chunk.size() < (1u << 20)) chunk += b;
        // The file is whole chunks and then the start of one.
        std::string tail = chunk.substr(0, static_cast<std::size_t>(size_ % chunk.size()));
        if (tail.empty()) tail = chunk;
        if (!tail.empty() && tail.back() == '\n') tail.pop_back();
        std::string line = tail.substr(tail.find_last_of('\n') + 1);
        std::string out;
        for (char c : line) {
            if (c == '\t') out.append(8 - out.size() % 8, ' ');
            else out += c;
        }
        return out;
    }
    double average_line() const { return average_line_; }
    void remove() {
        if (written_) ::unlink(path_.c_str());
        written_ = false;
    }

private:
    BigFile() : path_("/tmp/tessaro-viewer-" + std::to_string(::getpid()) + ".txt") {
        std::string b = line_block();
        average_line_ = static_cast<double>(b.size()) / 64.0;
    }
    void write() {
        std::string block = line_block();
        std::string chunk;
        while (chunk.size() < (1u << 20)) chunk += block;
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path_.c_str());
            std::exit(1);
        }
        std::uint64_t left = g_viewer_file_size;
        while (left > 0) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunk.size()));
            ssize_t w = ::write(fd, chunk.data(), n);
            if (w <= 0) {
                if (w < 0 && errno == EINTR) continue;
                std::perror(path_.c_str());
                ::close(fd);
                ::unlink(path_.c_str());
                std::exit(1);
            }
            left -= static_cast<std::uint64_t>(w);
        }
        ::close(fd);
        size_ = g_viewer_file_size;
        written_ = true;
    }
    std::string path_;
    bool written_ = false;
    std::uint64_t size_ = 0;
    double average_line_ = 0;
};

// A host path as the emulated DOS names it (C: is /).
std::string dos_name(const std::string& host) {
    std::string s = "C:" + host;
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// --- the viewer -----------------------------------------------------------------------------------

// Paging through the big file: PgDn from the top, then PgUp back from the end. Each page
// must read about one window of lines and nothing may grow with the file.
void BM_ViewerPaging(benchmark::State& state) {
    const std::string name = dos_name(BigFile::get().path());
    const int pages = static_cast<int>(state.range(0));
    const long last_index = BigFile::get().last_line_index();
    const bool peak_reset = reset_peak_rss();
    IoDelta down_total, up_total;
    int window_lines = 0;
    double window_bytes = 0;
    std::string result;
    for (auto _ : state) {
        Session s("tessaro-lw");
        IoSample last{};
        std::int64_t down_bytes = 0, down_calls = 0, up_bytes = 0, up_calls = 0;
        auto mark = [&] { last = io_sample(); };
        auto add = [&last](std::int64_t& bytes, std::int64_t& calls) {
            return [&last, b = &bytes, c = &calls] {
                IoDelta d = io_between(last, io_sample());
                *b += d.bytes;
                *c += d.calls;
                last = io_sample();
            };
        };
        s.then_key(mark, "PgDn");
        for (int i = 1; i < pages; ++i) s.then_key(add(down_bytes, down_calls), "PgDn");
        // The end, then back a page at a time.
        s.then_key(add(down_bytes, down_calls), "Ctrl-End");
        s.then_key(mark, "PgUp");
        for (int i = 1; i < pages; ++i) s.then_key(add(up_bytes, up_calls), "PgUp");
        s.then_key(add(up_bytes, up_calls), "Enter");
        ui::Rect w{1, 1, 22, 78};
        result = ui::MX_VIEW(*s.tk, w, platform::Value(name));
        window_lines = w.bottom - w.top - 3;
        // The highlight stayed on the window's last line: the file's last line, then a
        // window of lines further up for each page.
        const long expected = ((last_index - static_cast<long>(pages) * window_lines) % 64 + 64) % 64;
        if (result.rfind("Line " + std::to_string(expected) + " of", 0) != 0) {
            state.SkipWithError(("paging up from the end came to the wrong line: " + result).c_str());
            break;
        }
        window_bytes = window_lines * BigFile::get().average_line();
        down_total.bytes += down_bytes;
        down_total.calls += down_calls;
        up_total.bytes += up_bytes;
        up_total.calls += up_calls;
        benchmark::DoNotOptimize(result);
    }
    const double n = static_cast<double>(state.iterations()) * pages;
    state.counters["bytes_per_page_down"] = static_cast<double>(down_total.bytes) / n;
    state.counters["bytes_per_page_up"] = static_cast<double>(up_total.bytes) / n;
    state.counters["read_calls_per_page_down"] = static_cast<double>(down_total.calls) / n;
    state.counters["read_calls_per_page_up"] = static_cast<double>(up_total.calls) / n;
    state.counters["window_lines"] = window_lines;
    state.counters["window_bytes"] = window_bytes;
    state.counters["file_mb"] = static_cast<double>(BigFile::get().size()) / (1 << 20);
    state.counters["max_rss_mb"] = max_rss_mb();
    state.counters["peak_reset"] = peak_reset ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * 2 * pages);
    if (max_rss_mb() >= 16.0) state.SkipWithError("the viewer's process grew to 16 MB resident or more");
}
BENCHMARK(BM_ViewerPaging)->Arg(200)->Iterations(3)->Unit(benchmark::kMillisecond);

// Opening the viewer on the big file and going to its end: CPU time from the call to the
// frame that shows the last lines.
void BM_ViewerOpenCtrlEnd(benchmark::State& state) {
    const std::string name = dos_name(BigFile::get().path());
    double cpu_total = 0, cpu_max = 0;
    std::int64_t bytes_total = 0;
    std::string last_line;
    for (auto _ : state) {
        Session s("tessaro-lw");
        double start = 0, end = 0;
        IoSample io_start{}, io_end{};
        s.key("Ctrl-End");
        s.then_key(
            [&] {
                end = cpu_seconds();
                io_end = io_sample();
            },
            "Enter");
        ui::Rect w{1, 1, 22, 78};
        io_start = io_sample();
        start = cpu_seconds();
        last_line = ui::MX_VIEW(*s.tk, w, platform::Value(name));
        double cpu = end - start;
        state.SetIterationTime(cpu);
        cpu_total += cpu;
        cpu_max = std::max(cpu_max, cpu);
        bytes_total += io_between(io_start, io_end).bytes;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu_total / n * 1e3;
    state.counters["cpu_ms_max"] = cpu_max * 1e3;
    state.counters["bytes_read"] = static_cast<double>(bytes_total) / n;
    if (cpu_max * 1e3 >= 50.0) state.SkipWithError("opening the viewer and Ctrl+End took 50 ms of CPU or more");
    if (last_line != BigFile::get().last_line()) state.SkipWithError(("the last line shown is not the file's: " + last_line).c_str());
}
BENCHMARK(BM_ViewerOpenCtrlEnd)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- the table browser ----------------------------------------------------------------------------

// A table of `records` records (NAME C30, MEMORY N4): created empty by the run time, its
// records then written straight into the file in the table layout, the count patched in.
void make_table(Session& s, const char* name, long records) {
    auto& t = s.runtime->tables();
    t.create(name, {{"NAME", 'C', 30, 0, 0}, {"MEMORY", 'N', 4, 0, 0}});
    const std::string file = std::string(name) + ".DBF";
    std::fstream f(s.dir / file, std::ios::in | std::ios::out | std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "%s: not created\n", file.c_str());
        std::abort();
    }
    unsigned char head[12];
    f.read(reinterpret_cast<char*>(head), sizeof head);
    const std::size_t header_length = head[8] | (head[9] << 8);
    f.seekp(static_cast<std::streamoff>(header_length));
    std::string buf;
    char rec[64];
    for (long i = 1; i <= records; ++i) {
        std::snprintf(rec, sizeof rec, " %-30s%4ld", ("Entry " + std::to_string(i)).c_str(), i % 640);
        buf.append(rec, 35);
        if (buf.size() >= (1u << 20)) {
            f.write(buf.data(), static_cast<std::streamsize>(buf.size()));
            buf.clear();
        }
    }
    buf += '\x1A';
    f.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    unsigned char count[4] = {static_cast<unsigned char>(records), static_cast<unsigned char>(records >> 8),
                              static_cast<unsigned char>(records >> 16), static_cast<unsigned char>(records >> 24)};
    f.seekp(4);
    f.write(reinterpret_cast<const char*>(count), 4);
    f.close();
    t.use(name);
}

// Cells of the screen that differ between two copies of video memory, and the rows they are on.
struct ScreenDiff {
    int cells = 0, rows = 0;
};
ScreenDiff diff(const std::vector<std::uint8_t>& a, const std::uint8_t* b, int rows) {
    ScreenDiff d;
    for (int r = 0; r < rows; ++r) {
        int here = 0;
        for (int c = 0; c < 80; ++c) {
            std::size_t k = static_cast<std::size_t>(r * 80 + c) * 2;
            if (a[k] != b[k] || a[k + 1] != b[k + 1]) ++here;
        }
        d.cells += here;
        d.rows += here > 0;
    }
    return d;
}

// One Down in the middle of a browser's lines: the highlight leaves one line for the next.
// The frame after it is compared with the frame before; the renderer should write about two
// window lines (and the record number in the status line).
void BM_BrowserHighlightMove(benchmark::State& state) {
    Session s("tessaro-lw");
    make_table(s, "MOVES", 200);
    std::vector<std::string> headings{"Description", "Memory"};
    std::vector<std::string> expressions{"name", "STR(memory)"};
    s.console->set_rendering(true);
    std::size_t bytes = 0, line_bytes = 0;
    ScreenDiff changed;
    ui::Rect w{4, 15, 20, 62};
    const int width = w.right - w.left - 1;
    std::vector<std::uint8_t> before, after;
    for (auto _ : state) {
        s.runtime->tables().go_top();
        s.then_key([&] { before.assign(s.video(), s.video() + 80 * 25 * 2); }, "Down");
        s.then_key(
            [&] {
                bytes = s.console->last_output().size();
                after.assign(s.video(), s.video() + 80 * 25 * 2);
                changed = diff(before, after.data(), 25);
            },
            "Esc");
        ui::Rect r = w;
        benchmark::DoNotOptimize(ui::MX_DBFVIEW(*s.tk, r, &headings, &expressions));
    }
    // For scale, what one window line costs: the frame after the move, then the highlighted
    // (second) line given the colours of the third.
    {
        term::Renderer renderer;
        renderer.set_color_mode(term::ColorMode::TrueColor);
        std::vector<std::uint8_t> mem = after;
        pc::ScreenSnapshot f = pc::screen_snapshot(s.machine->video, s.machine->mouse);
        f.rows = 25;
        f.cells = mem.data();
        std::string out;
        renderer.render(f, out);
        const int second = w.top + 3, third = w.top + 4;
        for (int c = w.left + 1; c <= w.left + width; ++c) {
            mem[static_cast<std::size_t>(second * 80 + c) * 2 + 1] = mem[static_cast<std::size_t>(third * 80 + c) * 2 + 1];
        }
        out.clear();
        renderer.render(f, out);
        line_bytes = out.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["line_bytes"] = static_cast<double>(line_bytes);
    state.counters["lines_worth"] = line_bytes ? static_cast<double>(bytes) / static_cast<double>(line_bytes) : 0;
    state.counters["changed_cells"] = changed.cells;
    state.counters["changed_rows"] = changed.rows;
    state.counters["window_width"] = width;
    // Two lines and the few cells of the record number in the status line.
    if (bytes > 2 * line_bytes + 40) state.SkipWithError("a highlight move wrote more than two lines' worth");
}
BENCHMARK(BM_BrowserHighlightMove)->Iterations(20);

// One Down at the bottom line of a browser over a million records: one record is read and
// turned into a line; the other lines move. Lines are counted through a column that calls a
// procedure once per line built; the table's bytes through the process's read counters (the
// table reads a page of neighbours at a time, so the figure over many Downs is the average).
void BM_BrowserScrollAtBottom(benchmark::State& state) {
    Session s("tessaro-lw");
    const long records = state.range(0);
    make_table(s, "MILLION", records);
    long built = 0;
    s.runtime->procedures().define("TALLY", [&built](std::span<const platform::Value>) {
        ++built;
        return platform::Value("");
    });
    std::vector<std::string> headings{"Description", "Memory"};
    std::vector<std::string> expressions{"name + TALLY()", "STR(memory)"};
    s.console->set_rendering(true);
    const int downs = 2000;
    double first_lines = 0, first_bytes = 0, first_calls = 0, first_frame = 0;
    double lines = 0, bytes = 0, calls = 0;
    ui::Rect w{4, 15, 20, 62};
    const int window_lines = w.bottom - w.top - 3;
    for (auto _ : state) {
        s.runtime->tables().go(records / 2);
        // To the bottom line first.
        for (int i = 1; i < window_lines; ++i) s.key("Down");
        long built_at = 0;
        IoSample io{};
        s.then_key(
            [&] {
                built_at = built;
                io = io_sample();
            },
            "Down");
        s.then_key(
            [&] {
                IoDelta d = io_between(io, io_sample());
                first_lines += static_cast<double>(built - built_at);
                first_bytes += static_cast<double>(d.bytes);
                first_calls += static_cast<double>(d.calls);
                first_frame += static_cast<double>(s.console->last_output().size());
                built_at = built;
                io = io_sample();
            },
            "Down");
        for (int i = 1; i < downs; ++i) s.key("Down");
        s.then_key(
            [&] {
                IoDelta d = io_between(io, io_sample());
                lines += static_cast<double>(built - built_at);
                bytes += static_cast<double>(d.bytes);
                calls += static_cast<double>(d.calls);
            },
            "Esc");
        ui::Rect r = w;
        benchmark::DoNotOptimize(ui::MX_DBFVIEW(*s.tk, r, &headings, &expressions));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_down_lines_built"] = first_lines / n;
    state.counters["first_down_table_bytes"] = first_bytes / n;
    state.counters["first_down_read_calls"] = first_calls / n;
    state.counters["first_down_frame_bytes"] = first_frame / n;
    state.counters["lines_built_per_down"] = lines / (n * downs);
    state.counters["table_bytes_per_down"] = bytes / (n * downs);
    state.counters["read_calls_per_down"] = calls / (n * downs);
    state.counters["record_bytes"] = 35;
    state.SetItemsProcessed(state.iterations() * (downs + 1));
    if (first_lines / n != 1 || lines / (n * downs) > 1.0)
        state.SkipWithError("a one-line scroll built more than one line");
}
BENCHMARK(BM_BrowserScrollAtBottom)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

// "--viewer_file_size=N" with an optional K, M or G (powers of 1024); 0 when malformed.
std::uint64_t parse_size(const char* text) {
    char* end = nullptr;
    double v = std::strtod(text, &end);
    if (end == text || v <= 0) return 0;
    double unit = 1;
    if (*end == 'K' || *end == 'k') unit = 1024.0, ++end;
    else if (*end == 'M' || *end == 'm') unit = 1024.0 * 1024, ++end;
    else if (*end == 'G' || *end == 'g') unit = 1024.0 * 1024 * 1024, ++end;
    if (*end != '\0') return 0;
    return static_cast<std::uint64_t>(v * unit);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string flag = "--viewer_file_size=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag.c_str(), flag.size()) == 0) {
            g_viewer_file_size = parse_size(argv[i] + flag.size());
            if (g_viewer_file_size < 4096) {
                std::fprintf(stderr, "%s: bad size (at least 4K; K, M or G)\n", argv[i]);
                return 1;
            }
            continue;
        }
        argv[kept++] = argv[i];
    }
    argc = kept;
    std::atexit([] { BigFile::get().remove(); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BigFile::get().remove();
    return 0;
}
