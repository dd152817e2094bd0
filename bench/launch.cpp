// launch ROUNDS PROGRAM FLOOR: times the warm start of two programs built with
// KALVENA_QUIT_AFTER_SHOW, from exec to their main window's first expose, launched in turn
// (one warm-up each, then ROUNDS rounds), each launch with a fresh settings folder. Prints the
// medians, the median of the per-round ratio PROGRAM/FLOOR, and the resident memory of each
// once its window is up.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct Launch {
    double ms;
    long long rssKb, hwmKb;
};

long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool launch(const char* program, Launch& out)
{
    char folder[] = "/tmp/kalvena-bench-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const long long start = nowNs();
    const pid_t child = fork();
    if (child == 0) {
        setenv("XDG_CONFIG_HOME", folder, 1);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string line;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        line.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::error_code ignored; // a folder left behind in /tmp does not spoil the timing
    std::filesystem::remove_all(folder, ignored);
    long long exposedNs = 0;
    if (std::sscanf(line.c_str(), "exposed %lld %lld %lld", &exposedNs, &out.rssKb, &out.hwmKb) != 3)
        return false;
    out.ms = static_cast<double>(exposedNs - start) / 1e6;
    return true;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ROUNDS PROGRAM FLOOR\n", argv[0]);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    Launch a{}, b{};
    if (!launch(argv[2], a) || !launch(argv[3], b)) { // warm-up
        std::fprintf(stderr, "a program did not report its first expose\n");
        return 1;
    }
    std::vector<double> msA, msB, ratio, rssA, rssB, hwmA, hwmB;
    for (int r = 0; r < rounds; ++r) {
        // Alternate which goes first, so that neither always follows the other.
        const bool aFirst = r % 2 == 0;
        if (!launch(argv[aFirst ? 2 : 3], aFirst ? a : b) || !launch(argv[aFirst ? 3 : 2], aFirst ? b : a))
            return 1;
        msA.push_back(a.ms);
        msB.push_back(b.ms);
        ratio.push_back(a.ms / b.ms);
        rssA.push_back(static_cast<double>(a.rssKb));
        rssB.push_back(static_cast<double>(b.rssKb));
        hwmA.push_back(static_cast<double>(a.hwmKb));
        hwmB.push_back(static_cast<double>(b.hwmKb));
    }
    std::printf("wall start-up, exec to first expose, %d rounds:\n", rounds);
    std::printf("  kalvena  median %.1f ms\n  floor    median %.1f ms\n", median(msA), median(msB));
    std::printf("  ratio kalvena/floor, median of rounds: %.3f\n", median(ratio));
    std::printf("resident memory once the window is up:\n");
    std::printf("  kalvena  VmRSS %.0f kB  VmHWM %.0f kB\n", median(rssA), median(hwmA));
    std::printf("  floor    VmRSS %.0f kB  VmHWM %.0f kB\n", median(rssB), median(hwmB));
    std::printf("  ratio VmRSS %.3f  VmHWM %.3f\n", median(rssA) / median(rssB), median(hwmA) / median(hwmB));
    return 0;
}
